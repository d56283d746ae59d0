/*
 * Unit tests for token validation and the token files in the data folder. Pure checks cover the
 * allowed token characters, the length bounds for account and session tokens, and whitespace
 * trimming. File tests on a TestUmgebung cover trimming on read, rejection of bad content,
 * owner-only permissions on the folder and files, quiet deletion, and behaviour when no app data
 * folder exists.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "acp/acp_hilfe.hpp"
#include "acp/token.hpp"
#include "basis/datei.hpp"

namespace zn::test {
namespace {

namespace fs = std::filesystem;

// Returns the permission bits including setuid, setgid and sticky. If stat fails the expectation
// reports it and the zeroed struct yields 0.
unsigned modus(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// The prefix is followed by laenge - 3 filler characters, so with a three-character prefix such as
// zk_ the token is exactly laenge long.
std::string kontotoken(std::size_t laenge) { return std::string(kontotoken_praefix) + std::string(laenge - 3, 'K'); }

TEST(Token, Zeichen) {
  struct Fall {
    std::string text;
    bool gut;
  };
  // Only ASCII letters, digits, hyphen and underscore pass, and an empty string is accepted.
  const Fall faelle[] = {
      {"", true},          {"aZ09-_", true},   {"ab.cd", false},     {"ab+cd", false},
      {"ab=cd", false},    {"ab/cd", false},   {"ab cd", false},     {"ab\xc3\xa4" "cd", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(token_zeichen_pruefen(f.text), f.gut) << f.text;
}

// Account tokens must be 20 to 120 characters and carry the prefix; session tokens must be 30 to
// 80.
TEST(Token, Laengen) {
  EXPECT_FALSE(konto_token_gueltig(kontotoken(19)));
  EXPECT_TRUE(konto_token_gueltig(kontotoken(20)));
  EXPECT_TRUE(konto_token_gueltig(kontotoken(120)));
  EXPECT_FALSE(konto_token_gueltig(kontotoken(121)));
  EXPECT_FALSE(konto_token_gueltig(std::string(40, 'K')));
  EXPECT_FALSE(konto_token_gueltig(kontotoken(30) + "."));
  EXPECT_FALSE(sitzungstoken_gueltig(std::string(29, 's')));
  EXPECT_TRUE(sitzungstoken_gueltig(std::string(30, 's')));
  EXPECT_TRUE(sitzungstoken_gueltig(std::string(80, 's')));
  EXPECT_FALSE(sitzungstoken_gueltig(std::string(81, 's')));
}

TEST(Token, WeissraumAnBeidenEnden) {
  EXPECT_EQ(weissraum_trimmen("\t\r\n\v\f abc \r\n"), "abc");
  // U+0085, U+00A0, U+1680, U+2000, U+200A, U+2028, U+2029, U+202F, U+205F, U+3000
  const std::string unicode =
      "\xc2\x85\xc2\xa0\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\x9f\xe3\x80\x80";
  EXPECT_EQ(weissraum_trimmen(unicode + "a b" + unicode), "a b");
  // U+200B (zero width space) is no White_Space.
  EXPECT_EQ(weissraum_trimmen("\xe2\x80\x8b" "a"), "\xe2\x80\x8b" "a");
}

struct TokenDateien : ::testing::Test {
  TestUmgebung t{"http://127.0.0.1:1"};
  fs::path datei(const char* name) { return t.datenordner() / name; }
};

// A trailing CRLF is trimmed before the length check. A file with an invalid leading byte reads as
// absent but is not deleted.
TEST_F(TokenDateien, LesenTrimmtUndPrueft) {
  const std::string s30(30, 's');
  fs::create_directories(t.datenordner());
  ASSERT_TRUE(datei_schreiben(datei("sitzung.txt"), s30 + "\r\n"));
  EXPECT_EQ(sitzung_lesen(t.u), s30);
  ASSERT_TRUE(datei_schreiben(datei("sitzung.txt"), std::string(29, 's')));
  EXPECT_FALSE(sitzung_lesen(t.u));
  ASSERT_TRUE(datei_schreiben(datei("konto.txt"), "\xff" + kontotoken(40)));
  EXPECT_FALSE(konto_lesen(t.u));
  EXPECT_TRUE(fs::exists(datei("konto.txt")));  // a bad file stays
}

// Asking whether a session exists creates the data folder with mode 0700 and answers false.
TEST_F(TokenDateien, AngemeldetLegtDenOrdnerAnUndSagtNein) {
  ASSERT_FALSE(fs::exists(t.datenordner()));
  EXPECT_EQ(std::get<json>(befehl_angemeldet(Argumente{}, t.u).value()), json(false));
  EXPECT_TRUE(fs::is_directory(t.datenordner()));
  EXPECT_EQ(modus(t.datenordner()), 0700u);
}

// Writing narrows an existing 0755 folder to 0700 and an existing 0644 file to 0600.
TEST_F(TokenDateien, SchreibenNurFuerDenNutzer) {
  // The setup step may have made the folder with the usual mode, and an older file may
  // be readable by others: both are narrowed.
  fs::create_directories(t.datenordner());
  fs::permissions(t.datenordner(), fs::perms(0755));
  ASSERT_TRUE(datei_schreiben(datei("konto.txt"), "alt"));
  fs::permissions(datei("konto.txt"), fs::perms(0644));

  ASSERT_TRUE(konto_schreiben(t.u, kontotoken(40)));
  ASSERT_TRUE(sitzung_schreiben(t.u, std::string(40, 's')));
  EXPECT_EQ(modus(t.datenordner()), 0700u);
  EXPECT_EQ(modus(datei("konto.txt")), 0600u);
  EXPECT_EQ(modus(datei("sitzung.txt")), 0600u);
  EXPECT_EQ(datei_lesen(datei("konto.txt")).value(), kontotoken(40));  // the bare token
  EXPECT_EQ(std::get<json>(befehl_konto_da(Argumente{}, t.u).value()), json(true));
  EXPECT_EQ(std::get<json>(befehl_angemeldet(Argumente{}, t.u).value()), json(true));
}

// Deleting token files that do not exist must neither fail nor throw.
TEST_F(TokenDateien, LoeschenOhneDateiIstStill) {
  sitzung_datei_loeschen(t.u);
  konto_datei_loeschen(t.u);
  ASSERT_TRUE(konto_schreiben(t.u, kontotoken(40)));
  konto_datei_loeschen(t.u);
  EXPECT_FALSE(fs::exists(datei("konto.txt")));
}

// Without an app data folder there is no token path, so writing fails and reading returns nothing.
TEST_F(TokenDateien, OhneAnwendungsdatenKeinPfad) {
  t.plattform.appdaten.reset();
  EXPECT_FALSE(konto_pfad(t.u));
  EXPECT_FALSE(konto_schreiben(t.u, kontotoken(40)));
  EXPECT_FALSE(sitzung_lesen(t.u));
}

}  // namespace
}  // namespace zn::test
