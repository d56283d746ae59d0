/*
 * Tests reading the game's logs under LOCALAPPDATA: finding the folder, reading a file's tail with
 * broken UTF-8 replaced, judging whether the game runs, and building the crash list. The fixture
 * creates the log folder. Its log helper back-dates each file's write time, because both
 * nanos_offen and abstuerze judge files by age. nanos_offen looks at the newest file of any name.
 * abstuerze lists .log files newest first, each with a verdict, a cause, a masked excerpt and an
 * event id.
 */
#include "leistung/spiel_log.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "basis/datei.hpp"
#include "basis/utf8.hpp"
#include "hilfe/hilfe.hpp"
#include "plattform/fake.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;

class SpielLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    p.env["LOCALAPPDATA"] = lokal.pfad().string();
    logs = lokal / "NanosWorld/Saved/Logs";
    fs::create_directories(logs);
  }

  // Writes a log and sets its last write to `alter` seconds ago.
  fs::path log(const std::string& name, const std::string& inhalt, int alter) {
    const fs::path pfad = logs / name;
    EXPECT_TRUE(datei_schreiben(pfad, inhalt));
    // Set after writing, since the write itself would give the file the current time.
    fs::last_write_time(pfad, fs::file_time_type::clock::now() - std::chrono::seconds(alter));
    return pfad;
  }

  // Each line ends in its index, so an expected excerpt shows which lines it kept. For example,
  // zeilen(2) is "LogTemp: zeile 0\nLogTemp: zeile 1\n".
  static std::string zeilen(int anzahl, const std::string& text = "LogTemp: zeile") {
    std::string s;
    for (int i = 0; i < anzahl; ++i) s += text + " " + std::to_string(i) + "\n";
    return s;
  }

  test::TempOrdner lokal;
  fs::path logs;
  plattform::FakePlattform p;
};

// Without LOCALAPPDATA there is no folder and no running game. The crash list reports ordner false
// and an empty session array.
TEST_F(SpielLogTest, FolderFromLocalAppData) {
  EXPECT_EQ(spiel_log_ordner(p), lokal.pfad() / "NanosWorld" / "Saved" / "Logs");
  plattform::FakePlattform ohne;
  EXPECT_EQ(spiel_log_ordner(ohne), std::nullopt);
  EXPECT_FALSE(nanos_offen(ohne));
  EXPECT_EQ(abstuerze(ohne), (json{{"ordner", false}, {"sitzungen", json::array()}}));
}

// The last 2 bytes of "abc", a two-byte ä and "z" begin in the middle of ä. The lone trailing byte
// becomes U+FFFD. A missing file reads as empty.
TEST_F(SpielLogTest, TailReadCutsBytesAndReplacesBrokenCharacters) {
  const fs::path pfad = logs / "x.log";
  ASSERT_TRUE(datei_schreiben(pfad, "abc\xC3\xA4z"));
  EXPECT_EQ(datei_ende_lesen(pfad, 2), "\uFFFDz");
  EXPECT_EQ(datei_ende_lesen(pfad, 100), "abc\u00E4z");
  EXPECT_EQ(datei_ende_lesen(logs / "fehlt.log", 100), "");
}

TEST_F(SpielLogTest, RunningCheckByAgeAndCleanEnd) {
  plattform::FakePlattform ohne_ordner;
  ohne_ordner.env["LOCALAPPDATA"] = (lokal / "fehlt").string();
  EXPECT_FALSE(nanos_offen(ohne_ordner));
  EXPECT_FALSE(nanos_offen(p));  // empty folder

  // An old log with an exit marker does not matter once a younger file is the newest.
  log("alt.log", "LogExit: Exiting\n", 500);
  log("NanosWorld.log", zeilen(50), 10);
  EXPECT_TRUE(nanos_offen(p));

  // The marker within the last 400 lines: ended.
  log("NanosWorld.log", "Log file closed\n" + zeilen(399), 10);
  EXPECT_FALSE(nanos_offen(p));
  // Just outside them: still running.
  log("NanosWorld.log", "Log file closed\n" + zeilen(400), 10);
  EXPECT_TRUE(nanos_offen(p));

  // 119 s still counts as running and 120 s does not, so the age limit lies between them.
  log("NanosWorld.log", zeilen(5), 119);
  EXPECT_TRUE(nanos_offen(p));
  log("NanosWorld.log", zeilen(5), 120);
  EXPECT_FALSE(nanos_offen(p));

  // The newest entry of any name counts, even one that is not a log.
  log("NanosWorld.log", zeilen(5), 200);
  // An empty .dmp written 5 s ago becomes the newest entry. With an exit marker in it, the game
  // counts as ended.
  log("absturz.dmp", "", 5);
  EXPECT_TRUE(nanos_offen(p));
  log("absturz.dmp", "LogExit: Preparing to exit\n", 5);
  EXPECT_FALSE(nanos_offen(p));
}

TEST_F(SpielLogTest, RunningCheckReadsOnlyTheLast64KiB) {
  // A marker more than 64 KiB before the end is out of sight, however few lines follow.
  log("NanosWorld.log", "LogExit: Exiting\n" + std::string(70000, 'x') + "\n", 10);
  EXPECT_TRUE(nanos_offen(p));
}

// Each crash line maps to a cause and a German text. A GPU line wins over "out of memory" on the
// same line. Lower-case "assertion failed" and a bare "out of memory" warning are not crashes.
// Such a file, written 1 s ago, stays "laeuft" with an empty cause and text.
TEST_F(SpielLogTest, CrashListCategoriesSeverityAndOrder) {
  struct Fall {
    std::string zeile;
    std::string ergebnis, grund, text;
  };
  const std::vector<Fall> faelle{
      {"LogD3D: dxgi_error_device_hung", "absturz", "gpu", "Grafikkarte/Treiber ist abgestürzt"},
      {"Error: GPU crashed, out of memory", "absturz", "gpu", "Grafikkarte/Treiber ist abgestürzt"},
      {"Fatal: Ran out of video memory", "absturz", "speicher", "Arbeits- oder Grafikspeicher war voll"},
      {"Assertion failed: x != null", "absturz", "programm", "Programmfehler im Spiel"},
      {"LogCore: assertion failed: x", "laeuft", "", ""},
      {"ERROR: Unhandled Exception", "absturz", "programm", "Programmfehler im Spiel"},
      {"LogWindows: Critical === CRITICAL ERROR ===", "absturz", "programm", "Programmfehler im Spiel"},
      {"LogMemory: out of memory (warning)", "laeuft", "", ""},
  };
  for (const auto& f : faelle) {
    log("NanosWorld.log", zeilen(3) + f.zeile + "\n" + zeilen(3), 1);
    const json a = abstuerze(p);
    ASSERT_EQ(a["sitzungen"].size(), 1u);
    const json& s = a["sitzungen"][0];
    EXPECT_EQ(s["ergebnis"], f.ergebnis) << f.zeile;
    EXPECT_EQ(s["grund"], f.grund) << f.zeile;
    EXPECT_EQ(s["text"], f.text) << f.zeile;
  }
}

// The newest young file is "laeuft" and an exit marker means "sauber". A crash line wins over a
// later marker, and an older file without a marker is "unsauber". The ".LOG" extension counts
// regardless of case, while "d.log.txt" is skipped. Ages 30, 35, 40 and 50 s give the order e, a,
// b, c.
TEST_F(SpielLogTest, CrashListVerdictsByAgeAndPosition) {
  log("a.log", zeilen(3) + "LogExit: Exiting\n", 35);                         // clean
  log("b.LOG", zeilen(3) + "Fatal error: boom\nLog file closed\n", 40);       // crash despite the marker
  log("c.log", zeilen(3), 50);                                                // not newest, no marker
  log("d.log.txt", zeilen(3), 1);                                             // not a game log
  log("e.log", zeilen(3), 30);                                                // newest, young
  json a = abstuerze(p);
  EXPECT_TRUE(a["ordner"]);
  ASSERT_EQ(a["sitzungen"].size(), 4u);
  std::vector<std::string> dateien, ergebnisse;
  for (const auto& s : a["sitzungen"]) {
    dateien.push_back(s["datei"]);
    ergebnisse.push_back(s["ergebnis"]);
  }
  EXPECT_EQ(dateien, (std::vector<std::string>{"e.log", "a.log", "b.LOG", "c.log"}));
  EXPECT_EQ(ergebnisse, (std::vector<std::string>{"laeuft", "sauber", "absturz", "unsauber"}));
  const json& unsauber = a["sitzungen"][3];
  EXPECT_EQ(unsauber["grund"], "unsauber");
  EXPECT_EQ(unsauber["text"], "Ohne Abschluss beendet (eingefroren, Task-Manager oder Absturz ohne Meldung)");
  // An unclean session's excerpt is its lines without the final newline. The clean session has an
  // empty excerpt.
  EXPECT_EQ(unsauber["auszug"], "LogTemp: zeile 0\nLogTemp: zeile 1\nLogTemp: zeile 2");
  EXPECT_EQ(a["sitzungen"][1]["auszug"], "");
  EXPECT_EQ(a["sitzungen"][0]["grund"], "");
  EXPECT_EQ(a["sitzungen"][0]["groesse"], fs::file_size(logs / "e.log"));

  // The newest one grown old: unclean.
  log("e.log", zeilen(3), 200);
  a = abstuerze(p);
  EXPECT_EQ(a["sitzungen"][0]["datei"], "a.log");
  EXPECT_EQ(a["sitzungen"][3]["datei"], "e.log");
  EXPECT_EQ(a["sitzungen"][3]["ergebnis"], "unsauber");
}

// Ten clean logs aged 1000 to 1090 s. Only the eight youngest, s0 to s7, are listed, newest first.
TEST_F(SpielLogTest, OnlyTheEightNewestNewestFirst) {
  for (int i = 0; i < 10; ++i) log("s" + std::to_string(i) + ".log", "LogExit: Exiting\n", 1000 + i * 10);
  const json a = abstuerze(p);
  ASSERT_EQ(a["sitzungen"].size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(a["sitzungen"][i]["datei"], "s" + std::to_string(i) + ".log");
  // Even the oldest listed file is judged by its marker, so age alone does not make it unclean.
  EXPECT_EQ(abstuerze(p)["sitzungen"][7]["ergebnis"], "sauber");
}

TEST_F(SpielLogTest, ExcerptAroundTheCrashLineMasked) {
  test::Umgebungswert profil("USERPROFILE", "/home/spieler");
  // Line 5 is the crash line: the excerpt holds lines 0 to 44.
  std::string text = zeilen(5, "LogInit /home/spieler/x");
  text += "LogD3D: DEVICE_REMOVED\n" + zeilen(60);
  log("NanosWorld.log", text, 1);
  const json s = abstuerze(p)["sitzungen"][0];
  EXPECT_EQ(s["ergebnis"], "absturz");
  const std::string auszug = s["auszug"];
  EXPECT_EQ(zeilen_teilen(auszug).size(), 45u);
  EXPECT_TRUE(auszug.starts_with("LogInit %USERPROFILE%/x 0\n")) << auszug;
  EXPECT_TRUE(auszug.ends_with("\nLogTemp: zeile 38")) << auszug;
}

TEST_F(SpielLogTest, EventIds) {
  const std::string id = "0123456789ABCDEFabcdef0123456789";
  struct Fall {
    std::string text;
    json ereignis;
  };
  // The event id is a run of exactly 32 hex digits, in lower case, on a line containing "event" in
  // any case. A 33-digit run and a line without "event" give null. A 31-digit run is passed over
  // for the later 32-digit one. The earliest matching line in the file wins.
  const std::vector<Fall> faelle{
      {"Fatal error\nCrash Event " + id + "\n", "0123456789abcdefabcdef0123456789"},
      {"EVENT id: " + id + "F\n", nullptr},                         // a run of 33 digits
      {"id " + id + "\n", nullptr},                                 // no "event" on the line
      {"event x" + id.substr(0, 31) + " y " + id + "\n", "0123456789abcdefabcdef0123456789"},
      {"LogEvent: " + id + "\nEvent: " + std::string(32, 'a') + "\n", "0123456789abcdefabcdef0123456789"},
  };
  for (const auto& f : faelle) {
    log("NanosWorld.log", f.text, 1);
    EXPECT_EQ(abstuerze(p)["sitzungen"][0]["ereignis"], f.ereignis) << f.text;
  }
}

TEST_F(SpielLogTest, ExcerptIsCutTo12000Characters) {
  // 41 lines of 400 "ä": far beyond 12000 characters.
  std::string lang;
  // Each line is 402 characters: 400 x's, one ä and a newline. 12000 characters therefore cover 29
  // whole lines plus 342 x's of the 30th, before its ä.
  for (int i = 0; i < 41; ++i) lang += std::string(400, 'x') + "\u00E4\n";
  log("alt.log", lang, 1000);
  // neu.log is written so that alt.log is no longer the newest. It is then judged unclean and
  // given an excerpt.
  log("neu.log", "", 1);
  const std::string auszug = abstuerze(p)["sitzungen"][1]["auszug"];
  EXPECT_EQ(auszug.size(), 12000u + 29u);  // 29 "ä" of two bytes among the 12000 characters
}

}  // namespace
}  // namespace zn
