#include <gtest/gtest.h>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "laufzeit/konfiguration.hpp"
#include "plattform/fake.hpp"
#include "vorab/einstellung.hpp"
#include "vorab/ordner.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;

std::string app_manifest(const std::vector<std::string>& installdirs, const std::string& id = "1841660",
                         const std::string& name = "nanos world") {
  std::string m = "\"AppState\"\r\n{\r\n\t\"appid\"\t\t\"" + id + "\"\r\n\t\"name\"\t\t\"" + name + "\"\r\n";
  for (const auto& d : installdirs) m += "\t\"installdir\"\t\t\"" + d + "\"\r\n";
  return m + "}\r\n";
}

struct Ziel {
  Ziel() {
    p.appdaten = daten.pfad();
    p.steam = steam.pfad();
    konfig.kennung = "zn.test";
    test::datei_anlegen(steam / "steamapps/libraryfolders.vdf",
              "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.pfad().string() +
                  "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + zweite.pfad().string() + "\"\n\t}\n}\n");
  }
  std::optional<fs::path> finden() { return assets_ordner_finden(p, konfig); }

  test::TempOrdner daten, steam, zweite;
  plattform::FakePlattform p;
  Konfiguration konfig;
};

TEST(VorabZiel, SteamInstallMitServerOrdner) {
  Ziel z;
  EXPECT_EQ(z.finden(), std::nullopt);  // no install at all
  // The playtest ranks before the game; only the game's install has a "Server" folder
  // (without "Assets" in it), the playtest's only an "Assets" folder.
  test::datei_anlegen(z.steam / "steamapps/appmanifest_2189700.acf",
            app_manifest({"nanos world playtest"}, "2189700", "nanos world PlayTest"));
  test::datei_anlegen(z.zweite / "steamapps/appmanifest_1841660.acf", app_manifest({"nanos world"}));
  fs::create_directories(z.zweite / "steamapps/common/nanos world/Server");
  fs::create_directories(z.steam / "steamapps/common/nanos world playtest/Assets");
  EXPECT_EQ(z.finden(), z.zweite / "steamapps/common/nanos world/Server/Assets");
  // Both have one: the earlier candidate wins.
  fs::create_directories(z.steam / "steamapps/common/nanos world playtest/Server");
  EXPECT_EQ(z.finden(), z.steam / "steamapps/common/nanos world playtest/Server/Assets");
}

TEST(VorabZiel, NurDieErsteInstalldirZeile) {
  Ziel z;
  test::datei_anlegen(z.steam / "steamapps/appmanifest_1841660.acf", app_manifest({"alt", "nanos world"}));
  fs::create_directories(z.steam / "steamapps/common/nanos world/Server");
  EXPECT_EQ(z.finden(), std::nullopt);
}

TEST(VorabZiel, GewaehlterOrtNurMitElternordner) {
  Ziel z;
  test::datei_anlegen(z.steam / "steamapps/appmanifest_1841660.acf", app_manifest({"nanos world"}));
  fs::create_directories(z.steam / "steamapps/common/nanos world/Server");
  Einstellung e;
  e.ort = (z.daten / "eigen" / "Assets").string();
  ASSERT_TRUE(einstellung_speichern(z.p, z.konfig, e));
  EXPECT_EQ(z.finden(), z.steam / "steamapps/common/nanos world/Server/Assets");  // parent missing
  fs::create_directories(z.daten / "eigen");
  EXPECT_EQ(z.finden(), z.daten / "eigen" / "Assets");  // the folder itself need not exist
}

// Bytes of the app manifest that are not UTF-8 are replaced, not refused: the value
// names the folder with U+FFFD in their place.
TEST(VorabZiel, InstalldirOhneUtf8WirdErsetzt) {
  Ziel z;
  test::datei_anlegen(z.steam / "steamapps/appmanifest_1841660.acf", app_manifest({"nanos w\xe9rld"}));
  fs::create_directories(z.steam / "steamapps/common/nanos w\uFFFDrld/Server");
  EXPECT_EQ(z.finden(), z.steam / "steamapps/common/nanos w\uFFFDrld/Server/Assets");
}

TEST(VorabZiel, VorabOrdnerUndPakete) {
  Ziel z;
  const auto v = vorab_ordner(z.p, z.konfig);
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ(*v, z.daten / "zn.test" / "vorab");
  EXPECT_TRUE(fs::is_directory(*v / "stand"));
  z.p.appdaten.reset();
  EXPECT_FALSE(vorab_ordner(z.p, z.konfig));
  EXPECT_EQ(einstellung_laden(z.p, z.konfig), Einstellung{});
  EXPECT_FALSE(einstellung_speichern(z.p, z.konfig, Einstellung{}));
}

// The game's packages lie in the game's own local data, as its logs do: LOCALAPPDATA
// where set, else the compatibility prefix of the Steam install; never the launcher's
// data folder.
TEST(VorabZiel, PaketeImLokalenOrdnerDesSpiels) {
  Ziel z;
  EXPECT_EQ(packages_ordner(z.p), std::nullopt);  // no game, no LOCALAPPDATA
  test::datei_anlegen(z.zweite / "steamapps/appmanifest_1841660.acf", app_manifest({"nanos world"}));
  EXPECT_EQ(packages_ordner(z.p), std::nullopt);  // an install without a prefix
  const fs::path prefix = z.zweite / "steamapps/compatdata/1841660/pfx/drive_c/users/steamuser/AppData/Local";
  fs::create_directories(prefix);
  EXPECT_EQ(packages_ordner(z.p), prefix / "NanosWorld" / "Saved" / "Packages");
  z.p.env["LOCALAPPDATA"] = (z.daten / "lokal").string();
  EXPECT_EQ(packages_ordner(z.p), z.daten / "lokal" / "NanosWorld" / "Saved" / "Packages");
}

}  // namespace
}  // namespace zn
