// The launcher log: 200 lines, masking, flattening, repair of odd files, concurrency.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "basis/datei.hpp"
#include "basis/utf8.hpp"
#include "bericht/log.hpp"
#include "hilfe/hilfe.hpp"
#include "laufzeit/datenordner.hpp"

namespace zn {
namespace {

// Each test gets a fresh temporary data folder and starts with USERPROFILE unset, so paths are
// masked only where a test sets it.
class Log : public ::testing::Test {
 protected:
  void SetUp() override {
    test::datenordner_zuruecksetzen();
    ASSERT_TRUE(datenordner_setzen(ordner_.pfad()));
    ::unsetenv("USERPROFILE");
  }
  void TearDown() override {
    test::datenordner_zuruecksetzen();
    ::unsetenv("USERPROFILE");
  }
  // "<fehlt>" tells a missing file apart from an empty one.
  std::string inhalt() { return datei_lesen(ordner_.pfad() / "launcher.log").value_or("<fehlt>"); }
  std::vector<std::string> zeilen() {
    std::vector<std::string> z;
    std::istringstream s(inhalt());
    for (std::string l; std::getline(s, l);) z.push_back(l);
    return z;
  }
  // The line without its time text.
  static std::string ohne_zeit(const std::string& zeile) {
    // Lines start with "@" and the Unix seconds, then one space; everything after that space is
    // the message.
    EXPECT_EQ(zeile.front(), '@');
    return zeile.substr(zeile.find(' ') + 1);
  }
  test::TempOrdner ordner_;
};

// With no data folder set, writing is skipped and reading gives an empty string.
TEST_F(Log, OhneDatenordnerPassiertNichts) {
  test::datenordner_zuruecksetzen();
  log_schreiben("hallo");
  EXPECT_FALSE(std::filesystem::exists(ordner_.pfad() / "launcher.log"));
  EXPECT_EQ(log_lesen(), "");
}

TEST_F(Log, ZeileHatZeittextUndEndetMitZeilenvorschub) {
  log_schreiben("Start");
  const std::string text = inhalt();
  ASSERT_TRUE(text.ends_with(" Start\n")) << text;
  // The seconds between "@" and the first space must lie within five of now.
  const long sekunden = std::stol(text.substr(1, text.find(' ') - 1));
  EXPECT_NEAR(sekunden, std::time(nullptr), 5);
  EXPECT_EQ(unix_zeit_text().front(), '@');
}

TEST_F(Log, BehaeltGenauDieLetztenZweihundertZeilen) {
  for (int i = 0; i < 201; ++i) log_schreiben("Zeile " + std::to_string(i));
  const auto z = zeilen();
  ASSERT_EQ(z.size(), 200u);
  EXPECT_EQ(ohne_zeit(z.front()), "Zeile 1");
  EXPECT_EQ(ohne_zeit(z.back()), "Zeile 200");
  EXPECT_TRUE(inhalt().ends_with("\n"));
}

TEST_F(Log, NachrichtenWerdenGeglaettet) {
  struct Fall {
    std::string nachricht;
    std::string zeile;
  };
  // Each line feed becomes a space while carriage returns stay, so "\r\n" turns into "\r " and two
  // line feeds into two spaces; an empty message still makes a line.
  const std::vector<Fall> faelle = {
      {"zwei\nWorte", "zwei Worte"},
      {"mit\r\nCR", "mit\r CR"},
      {"", ""},
      {"\n\n", "  "},
  };
  for (const auto& f : faelle) {
    // Removed on each round so the file holds only the one new line.
    std::filesystem::remove(ordner_.pfad() / "launcher.log");
    log_schreiben(f.nachricht);
    const std::string text = inhalt();
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << f.nachricht;
    EXPECT_EQ(text.substr(text.find(' ') + 1), f.zeile + "\n");
  }
}

TEST_F(Log, AlteCrLfZeilenWerdenMitLfNeuGeschrieben) {
  // Old CRLF lines are rewritten with LF only when the next line is added.
  ASSERT_TRUE(datei_schreiben(ordner_.pfad() / "launcher.log", "@1 eins\r\n@2 zwei\r\n"));
  log_schreiben("drei");
  const auto text = inhalt();
  EXPECT_TRUE(text.starts_with("@1 eins\n@2 zwei\n@")) << text;
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST_F(Log, UngueltigesUtf8WirdRepariertNichtVerworfen) {
  // Earlier lines survive a log that is not UTF-8; each ill-formed byte becomes U+FFFD.
  ASSERT_TRUE(datei_schreiben(ordner_.pfad() / "launcher.log", "@1 eins\n@2 kaputt \xff\xfe\n"));
  EXPECT_EQ(log_lesen(), "@1 eins\n@2 kaputt \uFFFD\uFFFD\n");
  // The lone byte 0xE9 in the new message is repaired as well.
  log_schreiben("neu \xe9");
  const auto z = zeilen();
  ASSERT_EQ(z.size(), 3u);
  EXPECT_EQ(z[0], "@1 eins");
  EXPECT_EQ(z[1], "@2 kaputt \uFFFD\uFFFD");
  EXPECT_EQ(ohne_zeit(z[2]), "neu \uFFFD");
  EXPECT_TRUE(utf8_gueltig(inhalt()));
}

TEST_F(Log, ProfilpfadWirdMaskiertAberNurGenau) {
  ::setenv("USERPROFILE", "C:\\Users\\Jana", 1);
  // Only an exact, case-sensitive match with the same separators is masked, and the match need not
  // end at a path boundary, as the doubled last segment shows.
  log_schreiben("Datei C:\\Users\\Jana\\a.txt und C:\\Users\\Jana");
  log_schreiben("andere Formen: c:\\users\\jana C:/Users/Jana");
  const auto z = zeilen();
  EXPECT_EQ(ohne_zeit(z[0]), "Datei %USERPROFILE%\\a.txt und %USERPROFILE%");
  EXPECT_EQ(ohne_zeit(z[1]), "andere Formen: c:\\users\\jana C:/Users/Jana");
  EXPECT_EQ(anonymisieren("xx C:\\Users\\JanaJana"), "xx %USERPROFILE%Jana");

  ::setenv("USERPROFILE", "", 1);
  // An empty or unset USERPROFILE masks nothing.
  EXPECT_EQ(anonymisieren("C:\\Users\\Jana"), "C:\\Users\\Jana");
  ::unsetenv("USERPROFILE");
  EXPECT_EQ(anonymisieren("C:\\Users\\Jana"), "C:\\Users\\Jana");
}

TEST_F(Log, LesenMaskiertUndKapptAnEinerZeichengrenze) {
  // 70000 bytes of two-byte characters, the cut lands inside one of them.
  std::string text = "@1 ";
  while (text.size() < 70000) text += "ä";
  text += "\n";
  ASSERT_TRUE(datei_schreiben(ordner_.pfad() / "launcher.log", text));
  const std::string ende = log_lesen();
  // log_lesen keeps at most the last 60000 bytes; when that cut falls inside a two-byte "ä", the
  // stray byte is dropped, so 59999 is allowed too.
  EXPECT_LE(ende.size(), 60000u);
  EXPECT_GE(ende.size(), 59999u);
  EXPECT_TRUE(utf8_gueltig(ende));
  EXPECT_TRUE(text.ends_with(ende));

  ::setenv("USERPROFILE", "/home/jana", 1);
  ASSERT_TRUE(datei_schreiben(ordner_.pfad() / "launcher.log", "@1 /home/jana/x\n"));
  // Reading masks as well, even lines written before the profile was set.
  EXPECT_EQ(log_lesen(), "@1 %USERPROFILE%/x\n");
}

TEST_F(Log, GleichzeitigeSchreiberVerlierenKeineZeile) {
  std::vector<std::thread> threads;
  // Eight threads of 20 lines give 160 distinct lines, under the 200-line cap, so any lost or
  // merged line shows.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) log_schreiben("t" + std::to_string(t) + " z" + std::to_string(i));
    });
  }
  for (auto& t : threads) t.join();
  const auto z = zeilen();
  ASSERT_EQ(z.size(), 160u);
  std::set<std::string> gesehen;
  for (const auto& l : z) gesehen.insert(ohne_zeit(l));
  EXPECT_EQ(gesehen.size(), 160u);
}

TEST_F(Log, SchreibfehlerBleibenStill) {
  // A data folder that is set but missing: nothing is written, nothing fails.
  test::datenordner_zuruecksetzen();
  // This path does not exist: writing fails silently and reading gives an empty string.
  ASSERT_TRUE(datenordner_setzen(ordner_.pfad() / "gibt" / "es" / "nicht"));
  log_schreiben("ins Leere");
  EXPECT_EQ(log_lesen(), "");
}

}  // namespace
}  // namespace zn
