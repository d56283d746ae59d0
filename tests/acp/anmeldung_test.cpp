#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <future>

#include "acp/acp_hilfe.hpp"
#include "acp/anmeldung.hpp"
#include "acp/token.hpp"

namespace zn::test {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

const std::string poll_pfad = "/api/launcher/anmeldung";

// A clock that moves only when the sign-in sleeps: each sleep advances it by `schritt`.
struct SprungUhr {
  explicit SprungUhr(milliseconds s) : schritt(s) {}
  std::atomic<std::int64_t> ms{1'000'000};
  milliseconds schritt;
  // `now` reads `ms`; the sleep ignores the duration it is asked for and adds `schritt`, so each
  // wait step costs exactly one step of simulated time.
  Anmeldeuhr uhr() {
    return {[this] { return std::chrono::steady_clock::time_point(milliseconds(ms.load())); },
            [this](milliseconds) { ms += schritt.count(); }};
  }
};

struct AnmeldungTest : ::testing::Test {
  static Standin& standin() {
    static Standin s;
    return s;
  }
  void SetUp() override {
    standin().zuruecksetzen();
    // Clears the pending sign-in that would otherwise carry over from the previous test.
    anmeldung_zuruecksetzen();
  }
  // The challenge of the last page the launcher opened.
  std::string challenge() {
    // The lock guards `geoeffnet`, which the launcher appends to when it opens a page.
    std::lock_guard lock(t.plattform.sperre);
    const std::string& url = t.plattform.geoeffnet.back();
    // Everything after "code=" is taken (5 is its length), so the challenge must be the URL's last
    // parameter.
    return url.substr(url.find("code=") + 5);
  }
  // Posting the form is what the player's approval on the browser page does.
  void bestaetigen(const std::string& code) {
    ASSERT_EQ(http("POST", standin().ursprung() + "/launcher/anmelden", "code=" + code,
                   "application/x-www-form-urlencoded")
                  .status,
              200);
  }
  std::size_t polls() { return standin().protokoll(poll_pfad).size(); }

  TestUmgebung t{standin().ursprung()};
  const Anmeldeuhr echt = echte_anmeldeuhr();
};

TEST(AnmeldungRein, Sha256UndHex) {
  // "abc" is the standard SHA-256 test vector; `hex_klein` writes two lower-case digits per byte,
  // including for zero bytes.
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex_klein(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
}

TEST_F(AnmeldungTest, OhneStartKeineAnmeldung) {
  // Waiting without a start fails at once and never polls.
  EXPECT_EQ(anmeldung_abwarten(t.u, echt, 1ms).error(), "keine_anmeldung");
  EXPECT_EQ(polls(), 0u);
}

TEST_F(AnmeldungTest, StartOeffnetDieSeiteMitDerChallenge) {
  const auto kurz = anmeldung_starten(t.u, echt);
  ASSERT_TRUE(kurz) << kurz.error();
  const std::string code = challenge();
  ASSERT_EQ(code.size(), 64u);
  EXPECT_EQ(code.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(*kurz, code.substr(0, 6));
  EXPECT_EQ(t.plattform.geoeffnet.back(), standin().ursprung() + "/launcher/anmelden?code=" + code);

  // The browser page shows the short code and lets the player approve it.
  const auto seite = http("GET", t.plattform.geoeffnet.back());
  EXPECT_EQ(seite.status, 200);
  EXPECT_NE(seite.koerper.find(*kurz), std::string::npos);
  // The page carries the full challenge as the value of the form field `code`.
  EXPECT_NE(seite.koerper.find("name=\"code\" value=\"" + code + "\""), std::string::npos);

  // Two starts never share a secret.
  ASSERT_TRUE(anmeldung_starten(t.u, echt));
  EXPECT_NE(challenge(), code);
}

TEST_F(AnmeldungTest, BestaetigtSpeichertDieSitzung) {
  ASSERT_TRUE(anmeldung_starten(t.u, echt));
  const std::string code = challenge();
  bestaetigen(code);
  // The last argument is the pause between polls, kept short here.
  const auto r = anmeldung_abwarten(t.u, echt, 5ms);
  ASSERT_TRUE(r) << r.error();
  const auto token = sitzung_lesen(t.u);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->size(), 48u);
  // A successful sign-in brings the window `main` forward: restore first, then focus.
  EXPECT_EQ(t.fenster.gesehen(), (std::vector<std::string>{"wiederherstellen main", "fokussieren main"}));
  // The poll sent the secret, whose digest is the code; the record is gone afterwards.
  const json p = standin().protokoll(poll_pfad);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_FALSE(p[0]["kopf"].contains("authorization"));
  const json koerper = json::parse(p[0]["koerper"].get<std::string>());
  ASSERT_EQ(koerper.size(), 1u);
  EXPECT_EQ(sha256_hex(koerper["geheimnis"].get<std::string>()), code);
  // After success the pending record is gone, so another wait finds nothing.
  EXPECT_EQ(anmeldung_abwarten(t.u, echt, 1ms).error(), "keine_anmeldung");
}

TEST_F(AnmeldungTest, ZeitlimitNachSechshundertSekunden) {
  // Sleeps of 100 s: polls at 100 … 700 s; 600 s exactly still polls.
  // Sleeps of 150 s: polls at 150 … 750 s.
  const std::pair<milliseconds, std::size_t> faelle[] = {{100s, 7}, {150s, 5}, {601s, 1}};
  for (const auto& [schritt, erwartet] : faelle) {
    standin().zuruecksetzen();
    SprungUhr uhr(schritt);
    ASSERT_TRUE(anmeldung_starten(t.u, uhr.uhr()));
    EXPECT_EQ(anmeldung_abwarten(t.u, uhr.uhr(), 0ms).error(), "zeitlimit") << schritt.count();
    EXPECT_EQ(polls(), erwartet) << schritt.count();
  }
  // The record stays: a later wait ends at once.
  standin().zuruecksetzen();
  SprungUhr spaet(1s);
  // The sign-in starts at time 0 and the clock jumps 601 s before waiting, so the wait ends with
  // "zeitlimit" without a single poll.
  spaet.ms = 0;
  ASSERT_TRUE(anmeldung_starten(t.u, spaet.uhr()));
  spaet.ms += 601'000;
  EXPECT_EQ(anmeldung_abwarten(t.u, spaet.uhr(), 0ms).error(), "zeitlimit");
  EXPECT_EQ(polls(), 0u);
}

TEST_F(AnmeldungTest, OhneAntwortWirdWeitergefragt) {
  TestUmgebung tot("http://127.0.0.1:9");
  SprungUhr uhr(100s);
  ASSERT_TRUE(anmeldung_starten(tot.u, uhr.uhr()));
  EXPECT_EQ(anmeldung_abwarten(tot.u, uhr.uhr(), 0ms).error(), "zeitlimit");
  // Failed connections do not end the wait: seven 100 s sleeps pass before the deadline stops it.
  EXPECT_EQ(uhr.ms.load(), 1'000'000 + 700'000);  // seven tries, not one
}

TEST_F(AnmeldungTest, NeuerStartLoestDenWartendenAb) {
  ASSERT_TRUE(anmeldung_starten(t.u, echt));
  auto warten = std::async(std::launch::async, [&] { return anmeldung_abwarten(t.u, echt, 20ms); });
  while (polls() == 0) std::this_thread::yield();
  ASSERT_TRUE(anmeldung_starten(t.u, echt));
  const auto ende = warten.get();
  ASSERT_FALSE(ende);
  EXPECT_EQ(ende.error(), "abgeloest");
  // The newer sign-in goes through.
  bestaetigen(challenge());
  EXPECT_TRUE(anmeldung_abwarten(t.u, echt, 1ms));
}

TEST_F(AnmeldungTest, AntwortenDesDienstes) {
  struct Fall {
    int status;
    std::string koerper;
    std::string fehler;
  };
  // Tokens of 29 or 81 characters, one with a '.', a number, or an array body all give
  // "kein_token"; a 30-character token is accepted at the end. 410 means the challenge expired and
  // 404 "nicht_bereit".
  const Fall faelle[] = {
      {410, R"({"ok":false})", "abgelaufen"},
      {404, "", "nicht_bereit"},
      {500, "", "Status 500"},
      {401, "", "Status 401"},
      {200, R"({"token":")" + std::string(29, 't') + R"("})", "kein_token"},
      {200, R"({"token":")" + std::string(81, 't') + R"("})", "kein_token"},
      {200, R"({"token":")" + std::string(35, 't') + R"(."})", "kein_token"},
      {200, R"({"token":42})", "kein_token"},
      {200, R"(["x"])", "kein_token"},
      // A body that is not JSON: the error names the address, never the body.
      {200, R"({"token":"abcdefghijklmnopqrstuvwxyz0123456789)", "Antwort von " + standin().ursprung() + poll_pfad +
                                                                  " ist kein JSON"},
  };
  // One start serves every case, since none of these failures removes the record.
  ASSERT_TRUE(anmeldung_starten(t.u, echt));
  for (const auto& f : faelle) {
    standin().steuern({{"pfad", poll_pfad}, {"status", f.status}, {"koerper", f.koerper}});
    const auto r = anmeldung_abwarten(t.u, echt, 1ms);
    ASSERT_FALSE(r) << f.koerper;
    EXPECT_EQ(r.error(), f.fehler) << f.status << " " << f.koerper;
    EXPECT_FALSE(sitzung_lesen(t.u));
  }
  // 202 and no answer poll again; the record survived every failure above.
  standin().steuern({{"pfad", poll_pfad}, {"status", 202}, {"koerper", "{}"}, {"anzahl", 2}});
  standin().steuern({{"pfad", poll_pfad}, {"abbrechen", true}, {"status", 200}, {"koerper", R"({"token":"xxxxxxxxxx"})"}});
  standin().steuern({{"pfad", poll_pfad}, {"status", 200}, {"koerper", R"({"token":")" + std::string(30, 't') + R"("})"}});
  const auto r = anmeldung_abwarten(t.u, echt, 1ms);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(sitzung_lesen(t.u), std::string(30, 't'));
}

TEST_F(AnmeldungTest, BrowserFehlerBehaeltDieAeltereAnmeldung) {
  ASSERT_TRUE(anmeldung_starten(t.u, echt));
  const std::string alt = challenge();
  // If the browser cannot be opened, the error comes back and the earlier challenge stays valid.
  t.plattform.oeffnen_ergebnis = std::unexpected<std::string>("kein Browser");
  EXPECT_EQ(anmeldung_starten(t.u, echt).error(), "kein Browser");
  bestaetigen(alt);
  EXPECT_TRUE(anmeldung_abwarten(t.u, echt, 1ms));
}

TEST_F(AnmeldungTest, SeiteEscaptDenCode) {
  // The `code` decodes to a script tag; the page refuses it with 400 and shows it only
  // HTML-escaped.
  const auto seite = http("GET", standin().ursprung() + "/launcher/anmelden?code=%3Cscript%3Ealert(1)%3C%2Fscript%3E");
  EXPECT_EQ(seite.status, 400);
  EXPECT_EQ(seite.koerper.find("<script>"), std::string::npos);
  EXPECT_NE(seite.koerper.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
}

// The whole sign-in through the bridge, with the real two-second poll.
struct AnmeldungDurchDieBruecke : BrueckenTest {};

TEST_F(AnmeldungDurchDieBruecke, VonStartBisSitzungOhneSpurDesTokens) {
  EXPECT_EQ(b.aufrufen("anmelden_warten").fehler, "keine_anmeldung");
  const Antwort start = b.aufrufen("anmelden_start");
  ASSERT_TRUE(start.ok) << start.fehler;
  const auto offen = geoeffnet();
  ASSERT_EQ(offen.size(), 1u);
  const std::string code = offen[0].substr(offen[0].find("code=") + 5);
  EXPECT_EQ(start.wert, code.substr(0, 6));

  // The wait runs on its own thread, and the approval is posted only after the first poll arrived,
  // so it lands during the wait.
  auto warten = std::async(std::launch::async, [&] { return b.aufrufen("anmelden_warten"); });
  while (angekommen(poll_pfad).empty()) std::this_thread::yield();
  EXPECT_EQ(http("GET", offen[0]).status, 200);
  EXPECT_EQ(http("POST", standin().ursprung() + "/launcher/anmelden", "code=" + code,
                 "application/x-www-form-urlencoded")
                .status,
            200);
  const Antwort ende = warten.get();
  ASSERT_TRUE(ende.ok) << ende.fehler;
  EXPECT_TRUE(ende.wert.is_null());
  EXPECT_TRUE(b.aufrufen("angemeldet").wert.get<bool>());

  struct stat st {};
  ASSERT_EQ(::stat(datei("sitzung.txt").c_str(), &st), 0);
  // The session file must be readable only by its owner (0600), and the data folder accessible
  // only to its owner (0700).
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(b.datenordner().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A command that works with the session, and a line in the log.
  ASSERT_TRUE(b.aufrufen("tickets").ok);
  // The shell request leaves an entry in the log, so the scan below has log content to search.
  http("POST", b.ursprung() + "/_huelle", R"({"op":"window:minimize"})");
  const std::string token = datei_lesen(datei("sitzung.txt")).value();
  const json polls = angekommen(poll_pfad);
  const std::string geheimnis = json::parse(polls.back()["koerper"].get<std::string>())["geheimnis"];
  ASSERT_EQ(token.size(), 48u);
  ASSERT_EQ(geheimnis.size(), 64u);

  ASSERT_TRUE(std::filesystem::exists(datei("launcher.log")));
  std::size_t gelesen = 0;
  // Every regular file in the data folder except "sitzung.txt" is scanned for the token and the
  // secret; at least one file, the log, must have been read.
  for (const auto& e : std::filesystem::recursive_directory_iterator(b.datenordner())) {
    if (!e.is_regular_file() || e.path().filename() == "sitzung.txt") continue;
    const std::string inhalt = datei_lesen(e.path()).value();
    EXPECT_EQ(inhalt.find(token), std::string::npos) << e.path();
    EXPECT_EQ(inhalt.find(geheimnis), std::string::npos) << e.path();
    ++gelesen;
  }
  EXPECT_GE(gelesen, 1u);
  // Opened pages carry only the challenge, never the secret, and no command answer contains the
  // token.
  for (const std::string& zeile : geoeffnet()) EXPECT_EQ(zeile.find(geheimnis), std::string::npos);
  for (const Antwort& a : {start, ende}) EXPECT_EQ(a.wert.dump().find(token), std::string::npos);
}

}  // namespace
}  // namespace zn::test
