// Reports through the bridge's real commands against the stand-in report endpoint.
#include <gtest/gtest.h>

#include <future>

#include "basis/datei.hpp"
#include "basis/utf8.hpp"
#include "hilfe/hilfe.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;

// Request path of the report endpoint on `standin`, used to make it fail or hang and to count the
// requests that reached it.
const std::string pfad = "/api/oeffentlich/welt/launcher/bericht";

// Counts code points, not bytes: every byte that is not a continuation byte (10xxxxxx) starts a
// character, so the two-byte "ä" counts as 1.
std::size_t zeichen(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

std::string mal(const std::string& s, int n) {
  std::string aus;
  for (int i = 0; i < n; ++i) aus += s;
  return aus;
}

// Key names in the order `items()` yields them, so the raw report's key order can be compared.
std::vector<std::string> schluessel(const geordnet& objekt) {
  std::vector<std::string> aus;
  for (const auto& [k, v] : objekt.items()) aus.push_back(k);
  return aus;
}

// `bruecke` is built from `standin.ursprung()`, so `standin` must be declared first; members are
// initialized in declaration order.
class BerichtDienstTest : public ::testing::Test {
 protected:
  json berichte() { return json::parse(test::http("GET", standin.ursprung() + "/_berichte").koerper); }
  std::string log() { return datei_lesen(bruecke.datenordner() / "launcher.log").value_or(""); }
  fs::path ausstehend() { return bruecke.datenordner() / "bericht-ausstehend.json"; }
  // Sends an error report with a fixed type, stack and language and returns the command's value,
  // which is true when the report was delivered.
  json fehler_melden(const std::string& phase = "ui", const std::string& nachricht = "kaputt") {
    return bruecke
        .aufrufen("bericht_fehler",
                  {{"phase", phase}, {"typ", "TypeError"}, {"nachricht", nachricht}, {"stack", "at x"}, {"sprache", "de"}})
        .wert;
  }

  // Makes the bridge mask /home/spieler paths as %USERPROFILE%; the old value comes back when the
  // fixture ends.
  test::Umgebungswert profil{"USERPROFILE", "/home/spieler"};
  test::Standin standin;
  test::Bruecke bruecke{standin.ursprung()};
};

TEST_F(BerichtDienstTest, ErrorReportSortedMaskedAndCutByCharacters) {
  const std::string typ = mal("\u00E4", 300);
  const std::string nachricht = "/home/spieler/a.txt\nzweite " + mal("\u00E9", 3000);
  const std::string stack = mal("\u00DF", 17000);
  const auto a = bruecke.aufrufen(
      "bericht_fehler", {{"phase", "UI"}, {"typ", typ}, {"nachricht", nachricht}, {"stack", stack}, {"sprache", "de_DE"}});
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert, true);

  const json liste = berichte();
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0]["inhaltstyp"], "application/json");
  EXPECT_EQ(liste[0]["user_agent"], "ZENARIS-Launcher/0.8.13");
  const geordnet roh = geordnet::parse(liste[0]["roh"].get<std::string>());
  // Keys arrive in alphabetical order at both levels.
  EXPECT_EQ(schluessel(roh), (std::vector<std::string>{"art", "fehler", "installation", "launcher", "log", "sprache",
                                                       "system", "zeit"}));
  EXPECT_EQ(schluessel(roh["fehler"]), (std::vector<std::string>{"nachricht", "phase", "stack", "typ"}));
  EXPECT_EQ(roh["art"], "fehler");
  EXPECT_EQ(roh["sprache"], "de_DE");
  EXPECT_EQ(roh["system"]["os"], "linux");
  // "UI" is not an exact phase, so it falls back to "ui".
  EXPECT_EQ(roh["fehler"]["phase"], "ui");
  // Limits count characters: the type goes from 300 to 200, the message to 2000 and the stack from
  // 17000 to 16000.
  EXPECT_EQ(roh["fehler"]["typ"], mal("\u00E4", 200));
  const std::string n = roh["fehler"]["nachricht"];
  EXPECT_EQ(zeichen(n), 2000u);
  EXPECT_TRUE(n.starts_with("%USERPROFILE%/a.txt\nzweite \u00E9")) << n.substr(0, 40);
  EXPECT_EQ(roh["fehler"]["stack"], mal("\u00DF", 16000));
  EXPECT_EQ(roh["installation"], datei_lesen(bruecke.datenordner() / "installation.txt").value());

  // The log line carries the message uncut, flattened and masked; the report carries the log.
  const std::string zeile = "Fehler [ui] " + typ + ": %USERPROFILE%/a.txt zweite " + mal("\u00E9", 3000) + "\n";
  // The log line keeps all 3000 é, unlike the report's message.
  EXPECT_NE(log().find(zeile), std::string::npos);
  EXPECT_NE(roh["log"].get<std::string>().find(zeile), std::string::npos);
  EXPECT_FALSE(fs::exists(ausstehend()));
}

TEST_F(BerichtDienstTest, PhaseKeptOnlyWhenExact) {
  // Only the four exact lowercase phases besides "ui" are kept; "Spiel", "LOGIN", "other" and ""
  // fall back to "ui", which together with the real "ui" gives five [ui] lines.
  for (const std::string phase : {"ui", "login", "start", "spiel", "update", "Spiel", "LOGIN", "other", ""}) {
    fehler_melden(phase);
  }
  const std::string l = log();
  for (const std::string phase : {"login", "start", "spiel", "update"}) {
    EXPECT_NE(l.find(" Fehler [" + phase + "] TypeError: kaputt\n"), std::string::npos) << phase;
  }
  std::size_t ui = 0;
  // Counts matches by restarting the search one past each hit.
  for (auto pos = l.find("Fehler [ui]"); pos != std::string::npos; pos = l.find("Fehler [ui]", pos + 1)) ++ui;
  EXPECT_EQ(ui, 5u);
}

TEST_F(BerichtDienstTest, AtMostThreeErrorReportsCountedWhileOn) {
  // Switching off returns the new state and writes the berichte-aus marker; the two error reports
  // sent while off return false.
  EXPECT_EQ(bruecke.aufrufen("berichte_einstellen", {{"an", false}}).wert, false);
  EXPECT_EQ(datei_lesen(bruecke.datenordner() / "berichte-aus").value_or(""), "aus");
  EXPECT_EQ(bruecke.aufrufen("berichte_an").wert, false);
  EXPECT_EQ(fehler_melden(), false);
  EXPECT_EQ(fehler_melden(), false);
  EXPECT_EQ(bruecke.aufrufen("berichte_einstellen", {{"an", true}}).wert, true);
  EXPECT_EQ(bruecke.aufrufen("berichte_an").wert, true);

  // Six at once: exactly three are sent.
  std::vector<std::future<json>> laeufe;
  // Six concurrent calls race for the limit and exactly three win, so the two attempts made while
  // off did not count; the seventh call below is refused.
  for (int i = 0; i < 6; ++i) laeufe.push_back(std::async(std::launch::async, [&] { return fehler_melden(); }));
  int zugestellt = 0;
  for (auto& l : laeufe) zugestellt += l.get() == true;
  EXPECT_EQ(zugestellt, 3);
  EXPECT_EQ(fehler_melden(), false);
  EXPECT_EQ(berichte().size(), 3u);
  // The refused calls never reached the endpoint.
  EXPECT_EQ(standin.protokoll(pfad).size(), 3u);
  const std::string l = log();
  EXPECT_NE(l.find(" Berichte aus\n"), std::string::npos);
  EXPECT_NE(l.find(" Berichte an\n"), std::string::npos);
}

TEST_F(BerichtDienstTest, FailedReportPendingAndDeliveredOnceByTheNextStart) {
  // Every request to the report path now gets status 500, so the error report fails and is kept as
  // pending.
  standin.steuern({{"pfad", pfad}, {"status", 500}});
  EXPECT_EQ(fehler_melden(), false);
  const std::string offen = datei_lesen(ausstehend()).value();
  EXPECT_EQ(json::parse(offen)["art"], "fehler");

  // While reports are off the pending report stays.
  bruecke.aufrufen("berichte_einstellen", {{"an", false}});
  // While reports are off, bericht_start sends nothing and returns false.
  EXPECT_EQ(bruecke.aufrufen("bericht_start", {{"sprache", "de"}}).wert, false);
  EXPECT_TRUE(fs::exists(ausstehend()));
  bruecke.aufrufen("berichte_einstellen", {{"an", true}});

  // The pending report goes first and unchanged, then the start report; its language keeps only
  // letters, digits and hyphens, so "de-DE;q=0.9_x" becomes "de-DEq09x".
  EXPECT_EQ(bruecke.aufrufen("bericht_start", {{"sprache", "de-DE;q=0.9_x"}}).wert, true);
  EXPECT_FALSE(fs::exists(ausstehend()));
  json liste = berichte();
  ASSERT_EQ(liste.size(), 2u);
  EXPECT_EQ(liste[0]["roh"], offen);
  const json start = json::parse(liste[1]["roh"].get<std::string>());
  EXPECT_EQ(start["art"], "start");
  EXPECT_EQ(start["sprache"], "de-DEq09x");
  EXPECT_FALSE(start.contains("fehler"));
  EXPECT_FALSE(start.contains("log"));

  // A second start sends only a new start report, so the pending one was delivered once.
  EXPECT_EQ(bruecke.aufrufen("bericht_start", {{"sprache", "de"}}).wert, true);
  liste = berichte();
  ASSERT_EQ(liste.size(), 3u);
  EXPECT_EQ(json::parse(liste[2]["roh"].get<std::string>())["art"], "start");
  EXPECT_NE(log().find(" Start 0.8.13 (f5238a7)\n"), std::string::npos);
}

TEST_F(BerichtDienstTest, UnparsablePendingDroppedAndUndeliveredStartLogged) {
  // A pending file that is not JSON is removed unsent, and the failed start report is logged with
  // its status 500.
  ASSERT_TRUE(datei_schreiben(ausstehend(), "{kein json"));
  standin.steuern({{"pfad", pfad}, {"status", 500}});
  EXPECT_EQ(bruecke.aufrufen("bericht_start", {{"sprache", "de"}}).wert, false);
  EXPECT_FALSE(fs::exists(ausstehend()));
  EXPECT_EQ(standin.protokoll(pfad).size(), 1u);  // only the start report
  EXPECT_NE(log().find(" Start-Bericht nicht zugestellt (500)\n"), std::string::npos);
}

TEST_F(BerichtDienstTest, NoAnswerWithinTheTimeLimitIsStatusZero) {
  // With a hanging endpoint the request runs into the client's time limit, which is logged as
  // status 0.
  standin.steuern({{"pfad", pfad}, {"haengen", true}});
  EXPECT_EQ(bruecke.aufrufen("bericht_start", {{"sprache", "de"}}).wert, false);
  EXPECT_NE(log().find(" Start-Bericht nicht zugestellt (0)\n"), std::string::npos);
  standin.zuruecksetzen();
}

TEST_F(BerichtDienstTest, GameCrashReportSwitch) {
  const fs::path marker = bruecke.datenordner() / "spielberichte-an";
  // A null `an` only reads the switch, just as calling it with no arguments does, and logs
  // nothing; on writes the marker "an", off removes it, and each change logs a line.
  EXPECT_EQ(bruecke.aufrufen("spielberichte", {{"an", nullptr}}).wert, false);
  EXPECT_EQ(bruecke.aufrufen("spielberichte").wert, false);
  EXPECT_EQ(log().find("Spiel-Absturzberichte"), std::string::npos);
  EXPECT_EQ(bruecke.aufrufen("spielberichte", {{"an", true}}).wert, true);
  EXPECT_EQ(datei_lesen(marker).value_or(""), "an");
  EXPECT_EQ(bruecke.aufrufen("spielberichte").wert, true);
  EXPECT_EQ(bruecke.aufrufen("spielberichte", {{"an", false}}).wert, false);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_NE(log().find(" Spiel-Absturzberichte: automatisch an\n"), std::string::npos);
  EXPECT_NE(log().find(" Spiel-Absturzberichte: automatisch aus\n"), std::string::npos);
}

}  // namespace
}  // namespace zn
