// What the Linux build does in place of the Windows facilities: the home folder as the
// profile path that masking hides, and the game's local data folder inside Steam's
// compatibility prefix.
#include <gtest/gtest.h>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"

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

}  // namespace
}  // namespace zn::test
