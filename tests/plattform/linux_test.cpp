// What the Linux build does in place of the Windows facilities: the home folder as the
// profile path that masking hides, and the game's local data folder (its logs and its
// packages) inside Steam's compatibility prefix.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "inhalt.hpp"

namespace zn::test {
namespace {

namespace fs = std::filesystem;

const std::string manifest = "\"AppState\"\n{\n\t\"appid\"\t\t\"1841660\"\n\t\"name\"\t\t\"nanos world\"\n}\n";

// A home folder with a Steam client holding the game, and no Windows variables.
struct LinuxHeim : ::testing::Test {
  TempOrdner heim;
  Umgebungswert home{"HOME", heim.pfad().string()};
  Umgebungswert profil{"USERPROFILE", std::nullopt};
  Umgebungswert lokal{"LOCALAPPDATA", std::nullopt};
  Umgebungswert xdg{"XDG_DATA_HOME", (heim / ".local/share").string()};
  fs::path steamapps() const { return heim / ".local/share/Steam/steamapps"; }
  void SetUp() override { datei_anlegen(steamapps() / "appmanifest_1841660.acf", manifest); }
};

TEST_F(LinuxHeim, DerHeimordnerWirdInLogUndBerichtMaskiert) {
  Standin standin;
  TempOrdner oeffner;
  Bruecke b(standin.ursprung(), {"--oeffner", (oeffner / "geoeffnet.txt").string()});
  ASSERT_TRUE(b.aufrufen("nanos_pruefen").ok);
  const auto a = b.aufrufen("bericht_fehler", {{"phase", "ui"},
                                               {"typ", "TypeError"},
                                               {"nachricht", heim.pfad().string() + "/kaputt.txt"},
                                               {"stack", "at x"},
                                               {"sprache", "de"}});
  ASSERT_TRUE(a.ok) << a.fehler;

  const std::string log = datei_lesen(b.datenordner() / "launcher.log").value_or("");
  EXPECT_NE(log.find("Steam-Bibliotheken: %USERPROFILE%/.local/share/Steam"), std::string::npos) << log;
  EXPECT_EQ(log.find(heim.pfad().string()), std::string::npos) << log;

  const json berichte = json::parse(http("GET", standin.ursprung() + "/_berichte").koerper);
  ASSERT_EQ(berichte.size(), 1u);
  const std::string roh = berichte[0]["roh"];
  EXPECT_EQ(roh.find(heim.pfad().string()), std::string::npos) << roh;
  EXPECT_EQ(json::parse(roh)["fehler"]["nachricht"], "%USERPROFILE%/kaputt.txt");
}

TEST_F(LinuxHeim, DasSpielImKompatibilitaetsprefixLaeuft) {
  const fs::path lokal = steamapps() / "compatdata/1841660/pfx/drive_c/users/steamuser/AppData/Local";
  datei_anlegen(lokal / "NanosWorld/Saved/Logs/NanosWorld.log", "LogInit: Display: Spiel gestartet\n");
  Standin standin;
  TempOrdner oeffner;
  Bruecke b(standin.ursprung(), {"--oeffner", (oeffner / "geoeffnet.txt").string()});

  Antwort a = b.aufrufen("nanos_offen");
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert, true);
  a = b.aufrufen("vorab_start", {{"tief", false}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.fehler, "nanos");
  a = b.aufrufen("abstuerze");
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert["ordner"], true);
  ASSERT_EQ(a.wert["sitzungen"].size(), 1u);
  EXPECT_EQ(a.wert["sitzungen"][0]["ergebnis"], "laeuft");

  // The game has ended: its log says so.
  datei_anlegen(lokal / "NanosWorld/Saved/Logs/NanosWorld.log", "LogInit: Display: Spiel gestartet\nLog file closed\n");
  EXPECT_EQ(b.aufrufen("nanos_offen").wert, false);
}

// A game package of the pre-download lands in the game's local data inside the prefix,
// where the game run through Proton reads it, and the status counts it there. Without
// the prefix the game has no packages folder and the package is left out.
TEST_F(LinuxHeim, PaketeLandenImKompatibilitaetsprefix) {
  Standin standin;
  TempOrdner oeffner;
  Bruecke b(standin.ursprung(), {"--oeffner", (oeffner / "geoeffnet.txt").string()});
  datei_anlegen(b.datenordner() / "sitzung.txt", std::string(32, 's'));
  inhalt::Plan plan{5, {inhalt::pack_plan("karte", {1000}), inhalt::pack_plan("figuren", {2000, 3000})}};
  plan.packs[1].paket = true;
  ASSERT_EQ(http("POST", standin.ursprung() + "/_steuerung/vorab", json{{"plan", inhalt::plan_json(plan)}}.dump()).status,
            200);
  const fs::path ziel = heim / "spiel/Server/Assets";
  fs::create_directories(ziel.parent_path());
  ASSERT_TRUE(b.aufrufen("vorab_ort", {{"ort", ziel.string()}}).ok);

  Antwort stand = b.aufrufen("vorab_stand");
  ASSERT_TRUE(stand.ok) << stand.fehler;
  EXPECT_EQ(stand.wert["packs_fehlen"], 1) << stand.wert.dump();

  const fs::path lokal = steamapps() / "compatdata/1841660/pfx/drive_c/users/steamuser/AppData/Local";
  fs::create_directories(lokal);
  stand = b.aufrufen("vorab_stand");
  EXPECT_EQ(stand.wert["packs_fehlen"], 2) << stand.wert.dump();

  ASSERT_TRUE(b.aufrufen("vorab_start", {{"tief", false}}).ok);
  const auto frist = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stand = b.aufrufen("vorab_stand");
  } while (stand.wert.value("laeuft", true) && std::chrono::steady_clock::now() < frist);
  ASSERT_EQ(stand.wert["letzte"]["phase"], "fertig") << stand.wert.dump();
  EXPECT_EQ(stand.wert["packs_fehlen"], 0) << stand.wert.dump();

  const fs::path pakete = lokal / "NanosWorld/Saved/Packages";
  for (std::size_t i = 0; i < plan.packs[1].groessen.size(); ++i) {
    const fs::path datei = pakete / "figuren" / inhalt::datei_pfad(plan.packs[1], i);
    EXPECT_EQ(datei_lesen(datei).value_or(""), inhalt::datei_bytes(plan.saat, plan.packs[1], i)) << datei;
  }
  EXPECT_TRUE(fs::is_directory(ziel / "karte"));
  EXPECT_FALSE(fs::exists(b.daten() / "NanosWorld"));
  EXPECT_FALSE(fs::exists(heim / ".local/share/NanosWorld"));
}

}  // namespace
}  // namespace zn::test
