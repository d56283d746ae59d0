/*
 * Exercises the game-start commands against a test environment whose platform records opened
 * addresses and started programs instead of acting on them. The SpielenTest fixture points that
 * platform's Steam folder at a temporary directory holding two manifests, ids 1841660 and 2189700,
 * so each fixture test begins with both installs findable. Arguments go through argumente_lesen
 * with the declared shape of the "spielen" command, as a real call would. The last test drives the
 * same command through the bridge on the real platform, with Steam found under XDG_DATA_HOME.
 */
#include "spiel/spiel_befehle.hpp"

#include <gtest/gtest.h>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "main/befehle.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;

// Reads a JSON object as arguments of the "spielen" command. Both the command lookup and the parse
// are dereferenced as they come, so only argument shapes the command accepts belong here; a target
// it rejects as an address is still a valid string argument.
Argumente argumente(const json& a) { return std::move(*argumente_lesen(*befehl_finden("spielen"), a)); }

class SpielenTest : public ::testing::Test {
 protected:
  // The Steam folder is set before the manifests are written, so every test sees both installs
  // unless it removes them.
  void SetUp() override {
    t.plattform.steam = steam.pfad();
    // The manifests carry only the appid and name lines, with no AppState block around them, and
    // the commands still find them.
    test::datei_anlegen(steam / "steamapps/appmanifest_1841660.acf", "\"appid\" \"1841660\"\n\"name\" \"nanos world\"\n");
    test::datei_anlegen(steam / "steamapps/appmanifest_2189700.acf",
              "\"appid\" \"2189700\"\n\"name\" \"nanos world Playtest\"\n");
  }

  // Shared environment: its platform records opened addresses, started programs and environment
  // values, and t.log() reads the launcher log back.
  test::Testumgebung t;
  test::TempOrdner steam;
};

TEST(ZielGueltig, Table) {
  const std::vector<std::pair<std::string, bool>> faelle{
      {"1.2.3.4:1024", true},      {"255.255.255.255:65535", true}, {"+1.0.0.0:+2000", true},
      {"10.0.0.1:1023", false},    {"10.0.0:7777", false},          {"10.0.0.1.5:7777", false},
      {"1000.0.0.1:7777", false},  {"0001.0.0.1:7777", false},      {"256.0.0.1:7777", false},
      {"10.0.0.1", false},         {"10.0.0.1:", false},            {"10.0.0.1:65536", false},
      {"+.0.0.1:7777", false},     {"-1.0.0.1:7777", false},        {"1..0.1:7777", false},
      {"", false},                 {"a.b.c.d:7777", false},         {"[::1]:7777", false},
  };
  for (const auto& [ziel, gueltig] : faelle) EXPECT_EQ(ziel_gueltig(ziel), gueltig) << ziel;
}

TEST_F(SpielenTest, StartsThePreferredInstallWithTheConnectArgument) {
  const std::string eingebaut = t.konfig.spielserver;
  const std::vector<std::pair<json, std::string>> faelle{
      {json{{"ziel", "10.1.2.3:1024"}}, "10.1.2.3:1024"},
      {json{{"ziel", "10.1.2.3:1023"}}, eingebaut},
      {json{{"ziel", "10.1.2:7777"}}, eingebaut},
      {json{{"ziel", ""}}, eingebaut},
      {json{{"ziel", nullptr}}, eingebaut},
      {json::object(), eingebaut},
  };
  for (const auto& [args, adresse] : faelle) {
    // Cleared per case, so the size check counts only the address this call opened.
    t.plattform.geoeffnet.clear();
    auto a = befehl_spielen(argumente(args), t.umgebung);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(std::get<json>(*a), 2189700u);
    ASSERT_EQ(t.plattform.geoeffnet.size(), 1u);
    EXPECT_EQ(t.plattform.geoeffnet[0], "steam://rungameid/2189700//+connect " + adresse) << args.dump();
  }
  // The candidate line lists installs in rank order, joined by " | ", each as name, id, an
  // optional [Playtest] mark, an en dash and the manifest path.
  const std::string log = t.log();
  EXPECT_NE(log.find(" Spielstart-Kandidaten: nanos world Playtest (2189700) [Playtest] \u2013 " +
                     (steam / "steamapps/appmanifest_2189700.acf").string() + " | nanos world (1841660) \u2013 " +
                     (steam / "steamapps/appmanifest_1841660.acf").string() + "\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(" Spielstart: nanos world Playtest (2189700)\n"), std::string::npos);
  EXPECT_NE(log.find(" Spielstart: verbinde mit 10.1.2.3:1024\n"), std::string::npos);
}

// The three failures run in this order on purpose: each step takes more away, first only the
// opener, then the manifests, then the Steam folder itself. An opener failure comes back with the
// "steam_start: " prefix, while discovery failures are bare codes.
TEST_F(SpielenTest, FailuresOfDiscoveryAndOpener) {
  t.plattform.oeffnen_ergebnis = fehler("kein Programm für steam:");
  auto a = befehl_spielen(argumente(json::object()), t.umgebung);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "steam_start: kein Programm für steam:");
  EXPECT_NE(t.log().find(" Spielstart fehlgeschlagen: kein Programm für steam:\n"), std::string::npos);

  // The opener still fails here, yet the error is "kein_nanos": the missing install is reported
  // before any opening is tried.
  fs::remove_all(steam / "steamapps");
  a = befehl_spielen(argumente(json::object()), t.umgebung);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "kein_nanos");
  EXPECT_NE(t.log().find(" Spielstart-Kandidaten: keine\n"), std::string::npos);

  // With no Steam folder at all the result is "kein_steam" and the log names that, rather than
  // listing no candidates.
  t.plattform.steam.reset();
  a = befehl_spielen(argumente(json::object()), t.umgebung);
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error(), "kein_steam");
  EXPECT_NE(t.log().find(" Spielstart: Steam nicht gefunden\n"), std::string::npos);
}

// The helper is started only when its exe exists under LOCALAPPDATA, no zustand.json says it runs,
// "mitspiel" is exactly boolean true, and at least one of "boost" or "sprache" is true. The string
// "ja" for "mitspiel" does not count.
TEST_F(SpielenTest, StartsTheHelperOnlyWhenAskedAndNotRunning) {
  test::TempOrdner lokal;
  t.plattform.env["LOCALAPPDATA"] = lokal.pfad().string();
  const fs::path exe = lokal / "Programs/ZENARIS-Helfer/zenaris-helfer.exe";
  const fs::path ordner = lokal / "ZENARIS-Helfer";
  struct Fall {
    bool installiert, laeuft;
    json einstellungen;
    bool gestartet;
  };
  const std::vector<Fall> faelle{
      {true, false, {{"mitspiel", true}, {"boost", true}}, true},
      {true, false, {{"mitspiel", true}, {"sprache", true}}, true},
      {true, false, {{"mitspiel", true}, {"boost", false}, {"sprache", false}}, false},
      {true, false, {{"mitspiel", "ja"}, {"boost", true}}, false},
      {true, false, {{"boost", true}}, false},
      {true, true, {{"mitspiel", true}, {"boost", true}}, false},
      {false, false, {{"mitspiel", true}, {"boost", true}}, false},
  };
  for (const auto& f : faelle) {
    // Both folders are emptied per case, so an exe or zustand.json from the previous case cannot
    // decide this one.
    fs::remove_all(lokal.pfad() / "Programs");
    fs::remove_all(ordner);
    if (f.installiert) test::datei_anlegen(exe, "");
    test::datei_anlegen(ordner / "einstellungen.json", f.einstellungen.dump());
    // Only the presence of zustand.json is tested; its content "{}" is enough to count as running.
    if (f.laeuft) test::datei_anlegen(ordner / "zustand.json", "{}");
    t.plattform.gestartet.clear();
    // The game start succeeds in every case, whether or not the helper is started.
    ASSERT_TRUE(befehl_spielen(argumente(json::object()), t.umgebung));
    EXPECT_EQ(t.plattform.gestartet.size(), f.gestartet ? 1u : 0u) << f.einstellungen.dump();
    // Guarded so a wrong count does not also index an empty vector.
    if (f.gestartet && !t.plattform.gestartet.empty()) {
      // The helper is started with its exe path as the only element of the command line.
      EXPECT_EQ(t.plattform.gestartet[0], std::vector<std::string>{exe.string()});
    }
  }
  // A failing helper start does not stop the game.
  test::datei_anlegen(exe, "");
  test::datei_anlegen(ordner / "einstellungen.json", json{{"mitspiel", true}, {"boost", true}}.dump());
  fs::remove(ordner / "zustand.json");
  // With the helper start failing, the command still succeeds and still opens the game once.
  t.plattform.start_ergebnis = fehler("Exec format error");
  t.plattform.geoeffnet.clear();
  EXPECT_TRUE(befehl_spielen(argumente(json::object()), t.umgebung));
  EXPECT_EQ(t.plattform.geoeffnet.size(), 1u);
}

// befehl_nanos_pruefen returns a variant, hence std::visit to dump it. The first entry is the
// Playtest with its id, name, playtest flag, manifest flag and its path as "ort".
TEST_F(SpielenTest, InstallListStoreAndInstallPages) {
  auto liste = befehl_nanos_pruefen(Argumente{}, t.umgebung);
  ASSERT_TRUE(liste);
  const std::string ort = (steam / "steamapps/appmanifest_2189700.acf").string();
  const std::string text = std::visit([](const auto& w) { return w.dump(); }, *liste);
  // The path is compared through json(ort).dump() so any separators are escaped the same way the
  // list escapes them.
  EXPECT_TRUE(text.starts_with("[{\"id\":2189700,\"name\":\"nanos world Playtest\",\"playtest\":true,"
                               "\"manifest\":true,\"ort\":" + json(ort).dump() + "},{\"id\":1841660,"))
      << text;

  ASSERT_TRUE(befehl_nanos_store(Argumente{}, t.umgebung));
  ASSERT_TRUE(befehl_nanos_installieren(Argumente{}, t.umgebung));
  // The store page is opened for 1841660, while the install page uses the preferred Playtest id
  // 2189700.
  EXPECT_EQ(t.plattform.geoeffnet, (std::vector<std::string>{"steam://store/1841660", "steam://install/2189700"}));
  t.plattform.oeffnen_ergebnis = fehler("xdg-open: No such file or directory");
  auto a = befehl_nanos_store(Argumente{}, t.umgebung);
  ASSERT_FALSE(a);
  // Unlike "spielen", the store command passes the opener's error through without a prefix.
  EXPECT_EQ(a.error(), "xdg-open: No such file or directory");
}

// The bridge on the real Linux platform: Steam found in the XDG data home, the launch
// address handed to the opener (recorded in a file instead of opening it).
TEST(SpielenBruecke, SteamFromTheDataHomeAndTheOpener) {
  test::TempOrdner xdg;
  {
    // XDG_DATA_HOME points at a still empty folder; if a Steam folder is found anyway, it comes
    // from elsewhere on this machine and would replace the one written below, so the test is
    // skipped. The inner scope restores the variable before it is set again.
    test::Umgebungswert leer("XDG_DATA_HOME", xdg.pfad().string());
    if (plattform::system().steam_client_ordner()) GTEST_SKIP() << "a real Steam client is installed here";
  }
  test::datei_anlegen(xdg / "Steam/steamapps/appmanifest_1841660.acf", "\"appid\" \"1841660\"\n\"name\" \"nanos world\"\n");
  const fs::path oeffner = xdg / "geoeffnet.txt";
  test::Umgebungswert daten_heim("XDG_DATA_HOME", xdg.pfad().string());
  test::Standin standin;
  // The bridge writes opened addresses to this file, one per line, rather than starting the
  // system's opener.
  test::Bruecke bruecke(standin.ursprung(), {"--oeffner", oeffner.string()});

  const auto liste = bruecke.aufrufen("nanos_pruefen");
  ASSERT_TRUE(liste.ok) << liste.fehler;
  // Only the one manifest written under the data home is listed.
  ASSERT_EQ(liste.wert.size(), 1u);
  EXPECT_EQ(liste.wert[0]["ort"], (xdg / "Steam/steamapps/appmanifest_1841660.acf").string());

  const auto a = bruecke.aufrufen("spielen", {{"ziel", "192.168.0.10:7777"}});
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert, 1841660);
  // The file holds the launch address with the valid target appended and a trailing newline.
  EXPECT_EQ(datei_lesen(oeffner).value_or(""), "steam://rungameid/1841660//+connect 192.168.0.10:7777\n");
}

}  // namespace
}  // namespace zn
