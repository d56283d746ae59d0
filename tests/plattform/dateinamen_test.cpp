// Folder and file names that are not UTF-8 (a Latin-1 byte): the commands that list
// them answer, and the launcher log keeps every line.
#include <gtest/gtest.h>

#include "basis/datei.hpp"
#include "basis/utf8.hpp"
#include "hilfe/hilfe.hpp"

namespace zn::test {
namespace {

TEST(Dateinamen, PfadTextErsetztUngueltigeBytes) {
  EXPECT_EQ(pfad_text("/tmp/Spi\xe9le/a.log"), "/tmp/Spi\uFFFDle/a.log");
  EXPECT_EQ(pfad_text("/tmp/Sp\xc3\xa9le"), "/tmp/Sp\xc3\xa9le");
}

TEST(Dateinamen, LatinEinsInSteamUndSpielordnern) {
  TempOrdner wurzel;
  // A Steam client below a folder with a Latin-1 name, holding the game.
  const auto xdg = wurzel / "Daten\xe9";
  datei_anlegen(xdg / "Steam/steamapps/appmanifest_1841660.acf",
                "\"AppState\"\n{\n\t\"appid\"\t\t\"1841660\"\n\t\"name\"\t\t\"nanos world\"\n}\n");
  // A game log named in Latin-1.
  const auto lokal = wurzel / "Lokal\xe9";
  datei_anlegen(lokal / "NanosWorld/Saved/Logs/Sitzung\xe4.log", "LogInit: Start\nLog file closed\n");
  Umgebungswert daten_heim("XDG_DATA_HOME", xdg.string());
  Umgebungswert lokale_daten("LOCALAPPDATA", lokal.string());
  Standin standin;
  TempOrdner oeffner;
  Bruecke b(standin.ursprung(), {"--oeffner", (oeffner / "geoeffnet.txt").string()});

  Antwort a = b.aufrufen("nanos_pruefen");
  ASSERT_TRUE(a.ok) << a.fehler;
  ASSERT_EQ(a.wert.size(), 1u);
  EXPECT_EQ(a.wert[0]["id"], 1841660);
  EXPECT_EQ(a.wert[0]["ort"], pfad_text(xdg / "Steam/steamapps/appmanifest_1841660.acf"));
  EXPECT_NE(a.wert[0]["ort"].get<std::string>().find("Daten\uFFFD"), std::string::npos);

  a = b.aufrufen("abstuerze");
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert["ordner"], true);
  ASSERT_EQ(a.wert["sitzungen"].size(), 1u);
  EXPECT_EQ(a.wert["sitzungen"][0]["datei"], "Sitzung\uFFFD.log");
  EXPECT_EQ(a.wert["sitzungen"][0]["ergebnis"], "sauber");

  // The game start logs the path of the library too; every line stays in the log.
  a = b.aufrufen("spielen");
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert, 1841660);
  const auto log = datei_lesen(b.datenordner() / "launcher.log");
  ASSERT_TRUE(log.has_value());
  EXPECT_TRUE(utf8_gueltig(*log));
  const auto zeilen = zeilen_teilen(*log);
  std::size_t bibliotheken = 0;
  for (auto z : zeilen) bibliotheken += z.find("Steam-Bibliotheken: ") != std::string_view::npos;
  EXPECT_EQ(bibliotheken, 2u) << *log;  // one from nanos_pruefen, one from spielen
  EXPECT_NE(log->find("Daten\uFFFD"), std::string::npos);
}

}  // namespace
}  // namespace zn::test
