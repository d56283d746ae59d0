/*
 * Tests Steam discovery: steam_pfad picks the install folder from a fake platform, vdf_wert takes
 * one quoted value from a manifest or library line, and steam_kandidaten_finden reads
 * libraryfolders.vdf, scans each library's steamapps manifests and ranks the nanos world installs.
 * The SteamTest fixture resets the data folder and points it at a temporary directory, so
 * launcher.log can be read back, and sets the fake platform's Steam folder. TearDown resets the
 * data folder again so no later test inherits it.
 */
#include "spiel/steam.hpp"

#include <gtest/gtest.h>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "laufzeit/datenordner.hpp"
#include "plattform/fake.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;
using plattform::Registrywurzel;

// Builds an AppState manifest; an empty name leaves the name line out, and installdir is always
// "nanos world".
std::string manifest(std::uint32_t id, const std::string& name) {
  std::string m = "\"AppState\"\n{\n\t\"appid\"\t\t\"" + std::to_string(id) + "\"\n";
  if (!name.empty()) m += "\t\"name\"\t\t\"" + name + "\"\n";
  m += "\t\"installdir\"\t\t\"nanos world\"\n}\n";
  return m;
}

class SteamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::datenordner_zuruecksetzen();
    datenordner_setzen(daten.pfad());
    p.steam = steam.pfad();
  }
  void TearDown() override { test::datenordner_zuruecksetzen(); }

  // Empty string when nothing has been logged yet.
  std::string log() { return datei_lesen(daten / "launcher.log").value_or(""); }

  // Writes libraryfolders.vdf with one numbered block per path, "0", "1" and so on, using CRLF
  // line ends inside the blocks, so the parser has to cope with a '\r' after each value.
  void bibliotheken(const std::vector<fs::path>& pfade) {
    std::string vdf = "\"libraryfolders\"\n{\n";
    for (std::size_t i = 0; i < pfade.size(); ++i) {
      vdf += "\t\"" + std::to_string(i) + "\"\r\n\t{\r\n\t\t\"path\"\t\t\"" + pfade[i].string() + "\"\r\n\t}\r\n";
    }
    test::datei_anlegen(steam / "steamapps/libraryfolders.vdf", vdf + "}\n");
  }

  test::TempOrdner daten, steam, zweite;
  plattform::FakePlattform p;
};

// Each source set later wins over the earlier ones: nothing gives nullopt, then the platform's
// Steam folder, then the 32-bit-view InstallPath under the local machine, then SteamPath under the
// current user. Registry values have slashes turned into backslashes, for example
// "D:/Spiele/Steam" into "D:\Spiele\Steam".
TEST(SteamPfad, RegistryValuesWithSlashConversionAndFallbacks) {
  plattform::FakePlattform p;
  EXPECT_EQ(steam_pfad(p), std::nullopt);

  p.steam = "/home/spieler/.steam/root";
  EXPECT_EQ(steam_pfad(p), fs::path("/home/spieler/.steam/root"));

  p.registry[{Registrywurzel::lokale_maschine, "SOFTWARE\\WOW6432Node\\Valve\\Steam\\InstallPath"}] =
      "D:/Spiele/Steam";
  EXPECT_EQ(steam_pfad(p)->string(), "D:\\Spiele\\Steam");

  p.registry[{Registrywurzel::aktueller_benutzer, "Software\\Valve\\Steam\\SteamPath"}] =
      "c:/program files (x86)/steam";
  EXPECT_EQ(steam_pfad(p)->string(), "c:\\program files (x86)\\steam");
}

// The key must be the first token and match exactly, including case and length ("pathx" is not
// "path"), and a quoted value must follow. Doubled backslashes become one, so six in the line give
// three. Inner quotes are kept, so the value runs to the last quote; trailing blanks after it are
// ignored, and an unclosed or missing value gives nullopt.
TEST(VdfWert, Table) {
  struct Fall {
    std::string zeile, schluessel;
    std::optional<std::string> wert;
  };
  const std::vector<Fall> faelle{
      {"\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"  ", "path", "C:\\Program Files (x86)\\Steam"},
      {"\"installdir\" \"nanos world\"", "installdir", "nanos world"},
      {"\"name\"\t\"\"", "name", ""},
      {"\"name\"\t\"a \"quoted\" b\"", "name", "a \"quoted\" b"},
      {"\"name\"\t\"offen", "name", std::nullopt},
      {"\"name\"", "name", std::nullopt},
      {"\"Name\"\t\"x\"", "name", std::nullopt},
      {"x \"name\"\t\"x\"", "name", std::nullopt},
      {"\"appid\"\t\"\\\\\\\\\\\\\"", "appid", "\\\\\\"},
      {"\"pathx\"\t\"y\"", "path", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(vdf_wert(f.zeile, f.schluessel), f.wert) << f.zeile;
}

// Libraries are listed as Steam folder, second folder, then Steam folder again. Refused: "Server"
// and "Dedicated" names, the upper-case file name APPMANIFEST_3.ACF, id 1936830 despite its
// matching name, Half-Life and id 0. Kept: 2189700 as a Playtest though its name is empty, so the
// flag does not come from the name alone; 777, whose "PlayTest" spelling still counts; and 888,
// "nanosworld extra", which is no Playtest.
TEST_F(SteamTest, CandidatesRankDuplicatesNamesAndRefusals) {
  bibliotheken({steam.pfad(), zweite.pfad(), steam.pfad()});
  test::datei_anlegen(steam / "steamapps/appmanifest_1841660.acf", manifest(1841660, "nanos world"));
  test::datei_anlegen(steam / "steamapps/appmanifest_1.acf", manifest(1, "NANOS WORLD\u2122 Server"));
  test::datei_anlegen(steam / "steamapps/appmanifest_2.acf", manifest(2, "Nanos World Dedicated"));
  test::datei_anlegen(steam / "steamapps/APPMANIFEST_3.ACF", manifest(3, "nanos world"));
  test::datei_anlegen(steam / "steamapps/appmanifest_1936830.acf", manifest(1936830, "nanos world"));
  test::datei_anlegen(steam / "steamapps/appmanifest_4.acf", manifest(4, "Half-Life"));
  test::datei_anlegen(steam / "steamapps/appmanifest_0.acf", manifest(0, "nanos world"));
  test::datei_anlegen(zweite / "steamapps/appmanifest_777.acf", manifest(777, "Nanos\u00AE World\u2122 PlayTest"));
  test::datei_anlegen(zweite / "steamapps/appmanifest_888.acf", manifest(888, "nanosworld extra"));
  test::datei_anlegen(zweite / "steamapps/appmanifest_2189700.acf",
            "\"AppState\"\n{\n\t\"appid\"\t\"2189700\"\n\t\"name\"\t\"\"\n}\n");
  // The same id in a later library: the first install found wins.
  test::datei_anlegen(zweite / "steamapps/appmanifest_1841660.acf", manifest(1841660, "nanos world (zweite)"));

  const auto k = steam_kandidaten_finden(p);
  ASSERT_EQ(k.size(), 4u);
  EXPECT_EQ(k[0].id, 2189700u);
  EXPECT_EQ(k[0].name, "");
  EXPECT_TRUE(k[0].playtest);
  EXPECT_EQ(k[1].id, 777u);
  EXPECT_EQ(k[1].name, "Nanos\u00AE World\u2122 PlayTest");
  EXPECT_TRUE(k[1].playtest);
  EXPECT_EQ(k[2].id, 888u);
  EXPECT_FALSE(k[2].playtest);
  EXPECT_EQ(k[3].id, 1841660u);
  EXPECT_EQ(k[3].name, "nanos world");
  // 1841660 comes from the Steam folder, the first library scanned, not from the second folder's
  // copy.
  EXPECT_EQ(k[3].ort, steam.pfad() / "steamapps/appmanifest_1841660.acf");
  for (const auto& c : k) EXPECT_TRUE(c.manifest);

  // The repeated third library still appears in the log, yet its manifests are not counted twice.
  EXPECT_NE(log().find("Steam-Bibliotheken: " + steam.pfad().string() + " | " + zweite.pfad().string() + " | " +
                       steam.pfad().string() + "\n"),
            std::string::npos)
      << log();
}

// Here the repeat directly follows the Steam folder; it is logged once, without its trailing
// separator, and yields one candidate.
TEST_F(SteamTest, LibraryEqualToThePreviousOneIsScannedOnce) {
  // The Steam folder written again, with a trailing separator.
  bibliotheken({steam.pfad().string() + "/", zweite.pfad()});
  test::datei_anlegen(steam / "steamapps/appmanifest_1841660.acf", manifest(1841660, "nanos world"));
  EXPECT_EQ(steam_kandidaten_finden(p).size(), 1u);
  EXPECT_NE(log().find("Steam-Bibliotheken: " + steam.pfad().string() + " | " + zweite.pfad().string() + "\n"),
            std::string::npos)
      << log();
}

// In appmanifest_9 the appid lines say "5" then "+9" and the last wins, with the '+' accepted,
// giving 9. The empty first name line is passed over and the next one is taken; "später" after it
// is ignored. The byte 0xFF becomes U+FFFD. appmanifest_10 is refused because "1841660x" has
// trailing characters.
TEST_F(SteamTest, FirstNameLineAndLastAppidWinAndBrokenBytesAreReplaced) {
  test::datei_anlegen(steam / "steamapps/appmanifest_9.acf",
            "\"appid\" \"5\"\n\"name\" \"\"\n\"name\" \"nanos world \xff Test\"\n\"name\" \"später\"\n"
            "\"appid\" \"+9\"\n");
  test::datei_anlegen(steam / "steamapps/appmanifest_10.acf", "\"appid\" \"1841660x\"\n\"name\" \"nanos world\"\n");
  const auto k = steam_kandidaten_finden(p);
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ(k[0].id, 9u);
  EXPECT_EQ(k[0].name, "nanos world \uFFFD Test");
}

// Without a Steam folder nothing is written to the log at all, not even a line saying so.
TEST_F(SteamTest, NoSteamFolderGivesNothingAndLogsNothing) {
  p.steam.reset();
  EXPECT_TRUE(steam_kandidaten_finden(p).empty());
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace zn
