/*
 * Exercises the konto bridge command end to end. Most tests write token files into the bridge's
 * data folder and script the test server's reply for a path under basis with skript. They then
 * call the command through KontoTest::konto and inspect three things: the returned Antwort, the
 * requests that angekommen recorded, and which token files remain. Together the cases pin down the
 * exact method and path allowlist, which token each path sends, how status codes map to error
 * words and file deletions, and how tokens in replies are stored and hidden. They also check that
 * the Discord linking secret never reaches the page or the data folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "acp/acp_hilfe.hpp"
#include "acp/proxy.hpp"
#include "acp/token.hpp"

namespace zn::test {
namespace {

// Prefix the bridge puts before every konto path; recorded requests are looked up under basis +
// path.
const std::string basis = "/api/oeffentlich/konto";

struct KontoTest : BrueckenTest {
  // Leaves the daten key out entirely when no payload is given, so these calls reach the command
  // without page data.
  Antwort konto(const std::string& methode, const std::string& pfad, const json& daten = nullptr) {
    json args{{"methode", methode}, {"pfad", pfad}};
    if (!daten.is_null()) args["daten"] = daten;
    return b.aufrufen("konto", args);
  }
  // Writes both the account token and the session token, so every allowed path has the credential
  // it needs regardless of which one it sends.
  void beide_tokens() {
    ablegen("konto.txt", kontotoken);
    ablegen("sitzung.txt", sitzungstoken);
  }
  // Scripts the test server's next reply for that konto path with the given status and raw body
  // text, which need not be valid JSON.
  void skript(const std::string& pfad, int status, const std::string& koerper) {
    standin().steuern({{"pfad", basis + pfad}, {"status", status}, {"koerper", koerper}});
  }
};

// Only plain decimal seconds with at most one leading plus are read. Whitespace, a sign alone, a
// minus, a doubled plus and the HTTP-date form all yield nullopt. The edge rows are
// 18446744073709551615, which is exactly UINT64_MAX and is accepted, and one more, which overflows
// and is rejected.
TEST(KontoReinAbfrage, RetryAfter) {
  struct Fall {
    std::string wert;
    std::optional<std::uint64_t> sekunden;
  };
  const Fall faelle[] = {
      {"120", 120},
      {"+5", 5},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
      {"-5", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {" 5", std::nullopt},
      {"5 ", std::nullopt},
      {"++5", std::nullopt},
  };
  for (const auto& f : faelle) EXPECT_EQ(retry_after_lesen(f.wert), f.sekunden) << f.wert;
}

// The allowlist is an exact match: the method is case-sensitive, and the path must start with a
// slash, carry no trailing slash or query, and match in case. A known path with the wrong method,
// such as POST /ich, is refused too.
TEST_F(KontoTest, NurErlaubteMethodenUndPfade) {
  beide_tokens();
  const std::pair<const char*, const char*> abgelehnt[] = {
      {"POST", "/ich"}, {"get", "/ich"},  {"GET", "/ich/"},      {"GET", "/ich?x=1"}, {"GET", "/registrieren"},
      {"PUT", "/ich"},  {"GET", "ich"},   {"GET", "/ICH"},       {"GET", ""},         {"POST", "/vorab"},
  };
  for (const auto& [methode, pfad] : abgelehnt) {
    const Antwort a = konto(methode, pfad);
    EXPECT_FALSE(a.ok) << methode << " " << pfad;
    EXPECT_EQ(a.fehler, "pfad_nicht_erlaubt") << methode << " " << pfad;
  }
  // An empty path asks for every recorded request, so this asserts that no refused call went out
  // at all.
  EXPECT_TRUE(angekommen("").empty());
}

// /pflicht and /festlegen must send the session token. Every other allowed path sends the account
// token.
TEST_F(KontoTest, JederErlaubtePfadMitSeinemToken) {
  struct Fall {
    const char* methode;
    const char* pfad;
    bool sitzung;
  };
  const Fall faelle[] = {
      {"GET", "/ich", false},           {"GET", "/geraete", false},       {"GET", "/pflicht", true},
      {"POST", "/registrieren", false}, {"POST", "/bestaetigen", false},  {"POST", "/code_neu", false},
      {"POST", "/anmelden", false},     {"POST", "/vergessen", false},    {"POST", "/zuruecksetzen", false},
      {"POST", "/festlegen", true},     {"POST", "/geraet_weg", false},   {"POST", "/passwort", false},
      {"POST", "/loeschen", false},     {"POST", "/zweifaktor_start", false}, {"POST", "/zweifaktor_an", false},
      {"POST", "/zweifaktor_aus", false}, {"POST", "/abmelden", false},
  };
  for (const auto& f : faelle) {
    // The files are rewritten on every iteration because earlier cases may remove them. A 200 from
    // /loeschen, for example, deletes both files, as StatuswoerterUndDateiwirkungen shows.
    beide_tokens();
    const Antwort a = konto(f.methode, f.pfad);
    ASSERT_TRUE(a.ok) << f.pfad << ": " << a.fehler;
    // No server reply is scripted here, so only the shape of the pass-through status is checked,
    // not its value.
    EXPECT_TRUE(a.wert["status"].is_number_integer()) << f.pfad;
    const json p = angekommen(basis + f.pfad);
    ASSERT_EQ(p.size(), 1u) << f.pfad;
    EXPECT_EQ(p[0]["methode"], f.methode);
    EXPECT_TRUE(p[0]["query"].empty());
    EXPECT_EQ(p[0]["kopf"]["authorization"], "Bearer " + (f.sitzung ? sitzungstoken : kontotoken)) << f.pfad;
    EXPECT_EQ(p[0]["kopf"]["user-agent"], "ZENARIS-Launcher/0.8.13");
    // POST calls without page data send an empty JSON object with a JSON content type. GET calls
    // carry no body field at all.
    if (std::string(f.methode) == "POST") {
      EXPECT_EQ(p[0]["koerper"], "{}") << f.pfad;
      EXPECT_EQ(p[0]["kopf"]["content-type"], "application/json");
    } else {
      EXPECT_FALSE(p[0].contains("koerper")) << f.pfad;
    }
  }
}

// Goes through the raw HTTP invoke endpoint to see the serialized text: the daten keys come out
// sorted, the 201 status passes through unchanged, and warten is null when nothing asks to wait.
TEST_F(KontoTest, AntwortUnveraendertMitSortiertenSchluesseln) {
  ablegen("konto.txt", kontotoken);
  skript("/ich", 201, R"({"b":1,"a":[true]})");
  const auto roh = http("POST", b.ursprung() + "/invoke", R"({"name":"konto","args":{"methode":"GET","pfad":"/ich"}})");
  EXPECT_NE(roh.koerper.find(R"({"daten":{"a":[true],"b":1},"status":201,"warten":null})"), std::string::npos)
      << roh.koerper;
}

// No reply is scripted, so the server's own login answer is used. The bridge stores both tokens,
// removes the token field from what the page sees and replaces launcherToken with the boolean
// true.
TEST_F(KontoTest, AnmeldungSpeichertBeideTokensUndVerbirgtSie) {
  const Antwort a = konto("POST", "/anmelden",
                          {{"email", "demo@zenaris.test"}, {"passwort", "zenaris-demo-1"}, {"geraet", "Test"}});
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert["status"], 200);
  EXPECT_FALSE(a.wert["daten"].contains("token"));
  EXPECT_EQ(a.wert["daten"]["launcherToken"], true);
  EXPECT_EQ(a.wert["daten"]["konto"]["schritt"], "fertig");
  EXPECT_TRUE(b.aufrufen("konto_da").wert.get<bool>());
  EXPECT_TRUE(b.aufrufen("angemeldet").wert.get<bool>());
  // The stored account token is searched for in the full dumped answer, which proves it never
  // reaches the page.
  const std::string konto_token = datei_lesen(datei("konto.txt")).value();
  EXPECT_TRUE(konto_token.starts_with("zk_"));
  EXPECT_EQ(a.wert.dump().find(konto_token), std::string::npos);
  EXPECT_EQ(a.wert.dump().find(datei_lesen(datei("sitzung.txt")).value()), std::string::npos);
  // The account file is created with owner read and write permission only.
  struct stat st {};
  ASSERT_EQ(::stat(datei("konto.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The account token from a /bestaetigen reply is always stored and stripped from the page's view.
// The launcherToken value decides both the flag the page sees and whether a session file is
// written.
TEST_F(KontoTest, TokenUndLauncherTokenAusDerAntwort) {
  struct Fall {
    json launcher;           // value of launcherToken in the answer (absent: discarded)
    json erwartet;           // what the page sees
    bool sitzung_gespeichert;
  };
  // 40 characters lies inside the 30 to 80 session length that token_test checks. The 29-character
  // row falls just below it, and the dotted row fails the character check.
  const std::string gut(40, 'L');
  const Fall faelle[] = {
      {nullptr, false, false},
      {gut, true, true},
      {std::string(29, 'L'), false, false},
      {"bad.token.with.dots.aaaaaaaaaaaaaaaaa", false, false},
      {42, false, false},
  };
  for (const auto& f : faelle) {
    // Both files are removed first, so da("sitzung.txt") reflects only the current case.
    std::filesystem::remove(datei("sitzung.txt"));
    std::filesystem::remove(datei("konto.txt"));
    const json koerper{{"token", kontotoken}, {"launcherToken", f.launcher}, {"name", "Nova"}, {"n", {1}}};
    skript("/bestaetigen", 200, koerper.dump());
    const Antwort a = konto("POST", "/bestaetigen");
    ASSERT_TRUE(a.ok) << a.fehler;
    // A null launcherToken in the reply still shows up as false, while the unrelated keys pass
    // through untouched.
    EXPECT_EQ(a.wert["daten"], json({{"launcherToken", f.erwartet}, {"name", "Nova"}, {"n", {1}}})) << f.launcher;
    EXPECT_EQ(datei_lesen(datei("konto.txt")).value_or(""), kontotoken);
    EXPECT_EQ(da("sitzung.txt"), f.sitzung_gespeichert) << f.launcher;
  }
  // An invalid account token is dropped, not stored; without launcherToken nothing is added.
  std::filesystem::remove(datei("konto.txt"));
  // zk_short is too short to be a valid account token, so the bridge neither writes it nor shows
  // it. With no launcherToken key in the reply, no such key is added either.
  skript("/bestaetigen", 200, R"({"token":"zk_short","ok":true})");
  const Antwort a = konto("POST", "/bestaetigen");
  EXPECT_EQ(a.wert["daten"], json({{"ok", true}}));
  EXPECT_FALSE(da("konto.txt"));
}

// Maps a status and body to either an error word or a pass-through answer, together with its
// effect on the token files. A 401 on an account-token path removes konto.txt, while a 401 on a
// session-token path (/pflicht, /festlegen) keeps both files. A 404 whose body is not JSON, or is
// JSON null, becomes nicht_bereit, whereas a 404 carrying a JSON object passes through. A 500 from
// /abmelden still removes the account file, and a 200 from /loeschen removes both.
TEST_F(KontoTest, StatuswoerterUndDateiwirkungen) {
  struct Fall {
    const char* methode;
    const char* pfad;
    int status;
    std::string koerper;
    std::string fehler;  // empty: an answer with this status
    bool konto_bleibt;
    bool sitzung_bleibt;
  };
  const Fall faelle[] = {
      {"GET", "/ich", 401, R"({"ok":false})", "", false, true},
      {"GET", "/pflicht", 401, R"({"ok":false})", "", true, true},
      {"POST", "/festlegen", 401, "", "", true, true},
      {"POST", "/passwort", 401, "", "", false, true},
      {"GET", "/geraete", 404, "nicht da", "nicht_bereit", true, true},
      {"POST", "/abmelden", 404, "", "nicht_bereit", true, true},
      {"POST", "/abmelden", 404, "null", "nicht_bereit", true, true},
      {"GET", "/geraete", 404, R"({"ok":false})", "", true, true},
      {"POST", "/abmelden", 500, R"({"ok":false})", "", false, true},
      {"POST", "/loeschen", 200, R"({"ok":true})", "", false, false},
      {"POST", "/loeschen", 403, R"({"ok":false})", "", true, true},
      {"POST", "/anmelden", 429, R"({"fehler":"langsam"})", "", true, true},
      {"POST", "/anmelden", 500, "kaputt", "", true, true},
  };
  for (const auto& f : faelle) {
    beide_tokens();
    skript(f.pfad, f.status, f.koerper);
    const Antwort a = konto(f.methode, f.pfad);
    const std::string name = std::string(f.pfad) + " " + std::to_string(f.status) + " " + f.koerper;
    if (f.fehler.empty()) {
      ASSERT_TRUE(a.ok) << name << ": " << a.fehler;
      EXPECT_EQ(a.wert["status"], f.status) << name;
      // A body that does not parse, such as kaputt, is passed on as null.
      EXPECT_EQ(a.wert["daten"], json_lesen(f.koerper).value_or(nullptr)) << name;
      // Only the 429 row expects a waiting time, 7 seconds; all the others expect null.
      EXPECT_EQ(a.wert["warten"], f.status == 429 ? json(7) : json(nullptr)) << name;
    } else {
      EXPECT_EQ(a.fehler, f.fehler) << name;
    }
    EXPECT_EQ(da("konto.txt"), f.konto_bleibt) << name;
    EXPECT_EQ(da("sitzung.txt"), f.sitzung_bleibt) << name;
  }
}

// The address points at a local port the test expects to be unreachable. The failure is reported
// as offline and must not be mistaken for a logout, so the account file survives.
TEST(KontoOhneDienst, OfflineLoeschtNichts) {
  Bruecke b("http://127.0.0.1:9");
  std::filesystem::create_directories(b.datenordner());
  ASSERT_TRUE(datei_schreiben(b.datenordner() / "konto.txt", BrueckenTest::zufallstoken("zk_")));
  const Antwort a = b.aufrufen("konto", {{"methode", "POST"}, {"pfad", "/abmelden"}});
  EXPECT_EQ(a.fehler, "offline");
  EXPECT_TRUE(std::filesystem::exists(b.datenordner() / "konto.txt"));
}

// Walks the Discord link flow. A status call before any start is refused locally. Start opens one
// browser address carrying an id and keeps a secret inside the process. Each status call sends
// only that secret, browser approval turns the status reply into 200, and a 410 forgets the
// secret.
TEST_F(KontoTest, DiscordVerknuepfungBehaeltDasGeheimnisImProzess) {
  ablegen("konto.txt", kontotoken);
  EXPECT_EQ(konto("POST", "/discord_status").fehler, "kein_discord_start");
  EXPECT_TRUE(angekommen(basis + "/discord_status").empty());

  const Antwort start = konto("POST", "/discord_start");
  ASSERT_TRUE(start.ok) << start.fehler;
  EXPECT_EQ(start.wert["daten"], json({{"gueltig", 600}, {"ok", true}}));
  const auto offen = geoeffnet();
  ASSERT_EQ(offen.size(), 1u);
  EXPECT_TRUE(offen[0].starts_with(standin().ursprung() + "/konto/discord?id=")) << offen[0];
  // The start request itself goes out with an empty JSON object as its body.
  const json antwort_start = json::parse(angekommen(basis + "/discord_start").at(0).value("koerper", "{}"));
  EXPECT_EQ(antwort_start, json::object());

  // Whatever the page sends, only the secret goes out.
  const Antwort wartet = konto("POST", "/discord_status", {{"geheimnis", "vom-blatt"}, {"x", 1}});
  ASSERT_TRUE(wartet.ok) << wartet.fehler;
  EXPECT_EQ(wartet.wert["status"], 202);
  const json gesendet = json::parse(angekommen(basis + "/discord_status").at(0)["koerper"].get<std::string>());
  ASSERT_EQ(gesendet.size(), 1u);
  const std::string geheimnis = gesendet["geheimnis"];
  EXPECT_EQ(geheimnis.size(), 64u);
  // The secret must not appear in either answer handed back to the page.
  for (const Antwort& a : {start, wartet}) EXPECT_EQ(a.wert.dump().find(geheimnis), std::string::npos);

  // Approving in the browser links the account; the secret stays for later checks.
  const std::string id = offen[0].substr(offen[0].find("id=") + 3);
  EXPECT_EQ(http("POST", standin().ursprung() + "/konto/discord", "id=" + id, "application/x-www-form-urlencoded").status,
            200);
  const Antwort fertig = konto("POST", "/discord_status");
  ASSERT_TRUE(fertig.ok);
  EXPECT_EQ(fertig.wert["status"], 200);
  EXPECT_EQ(fertig.wert["daten"]["konto"]["discord"]["name"], "Nova");

  // 410 clears it.
  skript("/discord_status", 410, R"({"ok":false})");
  EXPECT_EQ(konto("POST", "/discord_status").wert["status"], 410);
  // After the 410 the secret is gone, so the next status call is refused before any request is
  // made.
  EXPECT_EQ(konto("POST", "/discord_status").fehler, "kein_discord_start");

  // Nothing of it in the launcher's files.
  for (const auto& e : std::filesystem::recursive_directory_iterator(b.datenordner())) {
    if (!e.is_regular_file()) continue;
    EXPECT_EQ(datei_lesen(e.path()).value().find(geheimnis), std::string::npos) << e.path();
  }
}

// The start reply's url must point either at the discord.com host or at the server's own
// /konto/discord path. A look-alike host or the bare origin is refused with Adresse nicht erlaubt,
// and a missing or non-string url gives keine Adresse. A reply that is not an object, such as an
// array, is returned to the page as-is: nothing is opened and no secret is kept.
TEST_F(KontoTest, DiscordStartPrueftDieAdresse) {
  ablegen("konto.txt", kontotoken);
  struct Fall {
    std::string koerper;
    std::string fehler;
    bool geoeffnet;
    bool geheimnis;
  };
  const std::string ursprung = standin().ursprung();
  const Fall faelle[] = {
      {R"({"url":"https://discord.com/oauth2/authorize?x=1","geheimnis":"g1"})", "", true, true},
      {R"({"url":")" + ursprung + R"(/konto/discord","geheimnis":"g2"})", "", true, true},
      {R"({"url":"https://discord.com.evil.example/","geheimnis":"g3"})", "Adresse nicht erlaubt", false, false},
      {R"({"url":")" + ursprung + R"(","geheimnis":"g4"})", "Adresse nicht erlaubt", false, false},
      {R"({"geheimnis":"g5"})", "keine Adresse", false, false},
      {R"({"url":7,"geheimnis":"g6"})", "keine Adresse", false, false},
      {R"([1,2])", "", false, false},
  };
  for (const auto& f : faelle) {
    // A fresh bridge per case, with its own opener file, ensures no secret from an earlier case is
    // still held when the status call checks for one.
    Bruecke frisch(standin().ursprung(), {"--oeffner", (oeffner / "frisch.txt").string()});
    std::filesystem::create_directories(frisch.datenordner());
    ASSERT_TRUE(datei_schreiben(frisch.datenordner() / "konto.txt", kontotoken));
    // Removing the opener file first means its existence afterwards shows whether this case opened
    // an address.
    std::filesystem::remove(oeffner / "frisch.txt");
    skript("/discord_start", 200, f.koerper);
    const Antwort a = frisch.aufrufen("konto", {{"methode", "POST"}, {"pfad", "/discord_start"}});
    if (f.fehler.empty()) {
      ASSERT_TRUE(a.ok) << f.koerper << ": " << a.fehler;
      if (!f.geoeffnet) {
        EXPECT_EQ(a.wert["daten"], json::parse(f.koerper));
      }
    } else {
      EXPECT_EQ(a.fehler, f.fehler) << f.koerper;
    }
    EXPECT_EQ(std::filesystem::exists(oeffner / "frisch.txt"), f.geoeffnet) << f.koerper;
    // A stored secret makes the status call go out; otherwise it is refused.
    skript("/discord_status", 202, R"({"ok":true})");
    const Antwort status = frisch.aufrufen("konto", {{"methode", "POST"}, {"pfad", "/discord_status"}});
    EXPECT_EQ(status.ok, f.geheimnis) << f.koerper << ": " << status.fehler;
    // Clears the server's recorded requests and scripted replies before the next case.
    standin().zuruecksetzen();
  }
}

// Calls befehl_konto directly on a TestUmgebung whose window records each action. Only a 200
// status reply restores and then focuses the window named main, and a 202 leaves it untouched.
TEST(KontoFenster, DiscordStatusHoltDasHauptfensterNachVorn) {
  static Standin standin;
  TestUmgebung t(standin.ursprung());
  ASSERT_TRUE(konto_schreiben(t.u, BrueckenTest::zufallstoken("zk_")));
  // Each call builds fresh Argumente with just the method and path, the same shape the page sends.
  auto konto = [&](const char* pfad) {
    Argumente a;
    a.setzen("methode", "POST");
    a.setzen("pfad", pfad);
    return befehl_konto(a, t.u);
  };
  ASSERT_TRUE(konto("/discord_start"));
  const std::string url = t.plattform.geoeffnet.at(0);
  ASSERT_TRUE(konto("/discord_status"));  // 202: nothing happens to the window
  EXPECT_TRUE(t.fenster.gesehen().empty());
  http("POST", standin.ursprung() + "/konto/discord", "id=" + url.substr(url.find("id=") + 3),
       "application/x-www-form-urlencoded");
  ASSERT_TRUE(konto("/discord_status"));
  EXPECT_EQ(t.fenster.gesehen(), (std::vector<std::string>{"wiederherstellen main", "fokussieren main"}));
  // Without a window the step is skipped.
  t.fenster.hat_fenster = false;
  ASSERT_TRUE(konto("/discord_status"));
  // With hat_fenster false the size stays at the two earlier entries, so no restore or focus was
  // attempted.
  EXPECT_EQ(t.fenster.gesehen().size(), 2u);
}

}  // namespace
}  // namespace zn::test
