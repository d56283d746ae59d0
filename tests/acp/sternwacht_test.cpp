/*
 * Exercises the sternwacht bridge command, which forwards page calls to paths under
 * launcher_basis. Page data flows through SternwachtTest::sternwacht, and the query helper reads
 * back what the server received. Pure tests cover the two query filters; fixture tests cover the
 * allowlist, use of the session token, which public paths work without a session, and how statuses
 * turn into error words or file deletions. Later tests drive real flows against the test server: a
 * long poll for chat messages, idempotent ticket creation, friend requests, coin top-ups and a
 * whitelist draft. Unlike konto, successful answers here carry only daten and status, with no
 * warten key.
 */
#include <gtest/gtest.h>

#include <future>

#include "acp/acp_hilfe.hpp"
#include "acp/proxy.hpp"

namespace zn::test {
namespace {

// Prefix the bridge puts before every sternwacht path; recorded requests are looked up under
// launcher_basis + path.
const std::string launcher_basis = "/api/oeffentlich/launcher";

struct SternwachtTest : BrueckenTest {
  // daten is always sent, even as null, while q is added only when given; q is the raw query or
  // search text that the bridge filters.
  Antwort sternwacht(const std::string& methode, const std::string& pfad, const json& daten = nullptr,
                     const json& q = nullptr) {
    json args{{"methode", methode}, {"pfad", pfad}, {"daten", daten}};
    if (!q.is_null()) args["q"] = q;
    return b.aufrufen("sternwacht", args);
  }
  void skript(const std::string& pfad, int status, const std::string& koerper) {
    standin().steuern({{"pfad", launcher_basis + pfad}, {"status", status}, {"koerper", koerper}});
  }
  // The query of the one request that reached `pfad`.
  json query(const std::string& pfad) {
    const json p = angekommen(launcher_basis + pfad);
    EXPECT_EQ(p.size(), 1u);
    return p.empty() ? json() : p.back()["query"];
  }
};

// A query pair passes only if the key is exactly mit, vor or seit in lower case and the value is 1
// to 22 ASCII digits. seit with 22 digits is kept, one more digit is rejected, and empty values,
// signs, extra equals signs and non-ASCII digits are rejected too.
TEST(SternwachtRein, AbfrageFiltern) {
  using Paar = std::optional<std::pair<std::string, std::string>>;
  const std::pair<std::string, Paar> faelle[] = {
      {"mit=123", Paar{{"mit", "123"}}},
      {"vor=1", Paar{{"vor", "1"}}},
      {"seit=1234567890123456789012", Paar{{"seit", "1234567890123456789012"}}},
      {"seit=12345678901234567890123", std::nullopt},
      {"seit=", std::nullopt},
      {"x=1", std::nullopt},
      {"Mit=1", std::nullopt},
      {"vor=abc", std::nullopt},
      {"mit=1=2", std::nullopt},
      {"mit=-1", std::nullopt},
      {"mit", std::nullopt},
      {"", std::nullopt},
      {"mit=\xd9\xa1", std::nullopt},  // an Arabic-Indic digit is no ASCII digit
  };
  for (const auto& [stueck, paar] : faelle) EXPECT_EQ(abfrage_filtern(stueck), paar) << stueck;
}

TEST(SternwachtRein, SucheFiltern) {
  // Text is cut to 64 characters.
  EXPECT_EQ(suche_filtern(std::string(100, 'a')), std::string(64, 'a'));
  // The literal is split after each hex escape because an escape would otherwise swallow the
  // following hex letter, as \x7fe would. DEL, C0 controls and the C1 characters U+0085 and U+009F
  // are removed.
  EXPECT_EQ(suche_filtern("ab\acd\x7f" "e\xc2\x85" "f\xc2\x9f" "g\n"), "abcdefg");
  // The cut counts characters, not bytes; U+00A0 is no control character.
  std::string umlaute;
  for (int i = 0; i < 70; ++i) umlaute += "\xc3\xa4";
  // 70 two-byte characters are 140 bytes; keeping 64 characters keeps 128 bytes, never a partial
  // character.
  EXPECT_EQ(suche_filtern(umlaute), umlaute.substr(0, 128));
  EXPECT_EQ(suche_filtern("\xc2\xa0x"), "\xc2\xa0x");
  EXPECT_EQ(suche_filtern("\x01\x02"), "");
}

// Matching is exact and relative to launcher_basis. The same path written with its full prefix, a
// trailing slash, a query, a different case or the wrong method is refused, and nothing reaches
// the server.
TEST_F(SternwachtTest, NurErlaubteMethodenUndPfade) {
  ablegen("sitzung.txt", sitzungstoken);
  const std::pair<const char*, const char*> abgelehnt[] = {
      {"POST", "/regeln"}, {"get", "/vorab"},         {"GET", "/vorab/"},  {"GET", "/vorab?x=1"},
      {"GET", "/chat/senden"}, {"DELETE", "/freunde"}, {"GET", "/api/oeffentlich/launcher/vorab"},
      {"POST", "/Aufladen"}, {"GET", ""},
  };
  for (const auto& [methode, pfad] : abgelehnt) {
    EXPECT_EQ(sternwacht(methode, pfad).fehler, "pfad_nicht_erlaubt") << methode << " " << pfad;
  }
  EXPECT_TRUE(angekommen("").empty());
}

// Every allowed GET and POST path sends the session token and the launcher user agent. POSTs
// without page data send an empty JSON object.
TEST_F(SternwachtTest, JederErlaubtePfadMitDemSitzungstoken) {
  const char* gets[] = {"/test/ich", "/whitelist", "/rueckholung", "/regeln", "/charaktere", "/online",
                        "/online/gruppe", "/events", "/freunde", "/freunde/suche", "/freunde/blockiert",
                        "/bekannte", "/muenzen", "/tickets", "/vorab", "/chats", "/chat"};
  const char* posts[] = {"/spielstart", "/test/einlass", "/chat/senden", "/chat/gelesen", "/chat/melden",
                         "/whitelist", "/whitelist/entwurf", "/whitelist/zurueckziehen", "/rueckholung/widerruf",
                         "/puls", "/freunde/anfrage", "/freunde/annehmen", "/freunde/ablehnen",
                         "/freunde/entfernen", "/freunde/blockieren", "/freunde/entblocken",
                         "/freunde/einstellungen", "/bekannte/anfrage", "/aufladen", "/muenzen/bezahlt",
                         "/tickets/neu", "/tickets/antwort", "/tickets/oeffnen", "/tickets/gelesen"};
  ablegen("sitzung.txt", sitzungstoken);
  // Checks the most recent request for the path, then resets the server so the next path starts
  // from an empty record.
  auto pruefen = [&](const std::string& methode, const std::string& pfad) {
    const json p = angekommen(launcher_basis + pfad);
    ASSERT_FALSE(p.empty()) << pfad;
    EXPECT_EQ(p.back()["methode"], methode) << pfad;
    EXPECT_EQ(p.back()["kopf"]["authorization"], "Bearer " + sitzungstoken) << pfad;
    EXPECT_EQ(p.back()["kopf"]["user-agent"], "ZENARIS-Launcher/0.8.13");
    standin().zuruecksetzen();
  };
  for (const char* pfad : gets) {
    // The pre-download index belongs to its own service: any answer will do here.
    skript(pfad, 200, R"({"ok":true})");
    const Antwort a = sternwacht("GET", pfad);
    ASSERT_TRUE(a.ok) << pfad << ": " << a.fehler;
    // Exact equality also proves the answer holds nothing but daten and status.
    EXPECT_EQ(a.wert, json({{"daten", {{"ok", true}}}, {"status", 200}})) << pfad;
    pruefen("GET", pfad);
  }
  for (const char* pfad : posts) {
    const Antwort a = sternwacht("POST", pfad);
    ASSERT_TRUE(a.ok) << pfad << ": " << a.fehler;
    EXPECT_FALSE(a.wert.contains("warten"));
    const json p = angekommen(launcher_basis + pfad);
    ASSERT_EQ(p.size(), 1u) << pfad;
    EXPECT_EQ(p[0]["koerper"], "{}") << pfad;
    EXPECT_EQ(p[0]["kopf"]["content-type"], "application/json") << pfad;
    pruefen("POST", pfad);
  }
}

// Without a session file only /regeln, /online and /events go out, and they go out without an
// authorization header. Other paths fail with not_logged_in before any request is made, and no
// session file is created as a side effect.
TEST_F(SternwachtTest, OhneSitzungNurOeffentlichePfade) {
  EXPECT_EQ(sternwacht("GET", "/freunde").fehler, "not_logged_in");
  EXPECT_EQ(sternwacht("POST", "/puls").fehler, "not_logged_in");
  EXPECT_TRUE(angekommen("").empty());
  for (const char* pfad : {"/regeln", "/online", "/events"}) {
    const Antwort a = sternwacht("GET", pfad);
    ASSERT_TRUE(a.ok) << pfad << ": " << a.fehler;
    EXPECT_EQ(a.wert["status"], 200);
    EXPECT_EQ(a.wert["daten"]["ok"], true);
    EXPECT_FALSE(angekommen(launcher_basis + pfad).at(0)["kopf"].contains("authorization")) << pfad;
  }
  EXPECT_FALSE(da("sitzung.txt"));
}

// A 401 always yields not_logged_in, but the session file is removed only when the path needs the
// session, so a public path such as /regeln keeps it. A 429 becomes gedrosselt here, unlike konto,
// which passes 429 through with warten. The 404 rule matches konto: a non-JSON or null body gives
// nicht_bereit. Other statuses pass through with the parsed body, or null when the body does not
// parse.
TEST_F(SternwachtTest, StatuswoerterUndDateiwirkungen) {
  struct Fall {
    const char* methode;
    const char* pfad;
    int status;
    std::string koerper;
    std::string fehler;  // empty: an answer
    bool sitzung_bleibt;
  };
  const Fall faelle[] = {
      {"GET", "/freunde", 401, R"({"ok":false})", "not_logged_in", false},
      {"GET", "/regeln", 401, R"({"ok":false})", "not_logged_in", true},
      {"POST", "/puls", 429, R"({"ok":false})", "gedrosselt", true},
      {"GET", "/vorab", 404, "nicht da", "nicht_bereit", true},
      {"GET", "/vorab", 404, "null", "nicht_bereit", true},
      {"GET", "/vorab", 404, R"({"ok":false})", "", true},
      {"GET", "/vorab", 503, "kaputt", "", true},
      {"POST", "/aufladen", 500, R"([1])", "", true},
      {"POST", "/aufladen", 409, R"({"fehler":"steam"})", "", true},
  };
  for (const auto& f : faelle) {
    ablegen("sitzung.txt", sitzungstoken);
    skript(f.pfad, f.status, f.koerper);
    const Antwort a = sternwacht(f.methode, f.pfad);
    const std::string name = std::string(f.pfad) + " " + std::to_string(f.status) + " " + f.koerper;
    if (f.fehler.empty()) {
      ASSERT_TRUE(a.ok) << name << ": " << a.fehler;
      EXPECT_EQ(a.wert, json({{"daten", json_lesen(f.koerper).value_or(nullptr)}, {"status", f.status}})) << name;
    } else {
      EXPECT_EQ(a.fehler, f.fehler) << name;
    }
    EXPECT_EQ(da("sitzung.txt"), f.sitzung_bleibt) << name;
  }
}

// An unreachable server gives offline and leaves the session file alone.
TEST(SternwachtOhneDienst, Offline) {
  Bruecke b("http://127.0.0.1:9");
  std::filesystem::create_directories(b.datenordner());
  ASSERT_TRUE(datei_schreiben(b.datenordner() / "sitzung.txt", std::string(40, 's')));
  EXPECT_EQ(b.aufrufen("sternwacht", {{"methode", "GET"}, {"pfad", "/vorab"}}).fehler, "offline");
  EXPECT_TRUE(std::filesystem::exists(b.datenordner() / "sitzung.txt"));
}

// The q text for /freunde/suche goes through the same filter as suche_filtern: 100 characters
// become 64, a bell character is dropped, and text made only of control characters is still sent
// as an empty q.
TEST_F(SternwachtTest, SuchtextWirdGefiltert) {
  ablegen("sitzung.txt", sitzungstoken);
  ASSERT_TRUE(sternwacht("GET", "/freunde/suche", nullptr, std::string(100, 'o')).ok);
  EXPECT_EQ(query("/freunde/suche"), json({{"q", std::string(64, 'o')}}));
  standin().zuruecksetzen();
  const Antwort a = sternwacht("GET", "/freunde/suche", nullptr, "Or\aion");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(query("/freunde/suche"), json({{"q", "Orion"}}));
  EXPECT_EQ(a.wert["daten"]["treffer"].at(0)["name"], "Orion");
  standin().zuruecksetzen();
  ASSERT_TRUE(sternwacht("GET", "/freunde/suche", nullptr, "\x01").ok);
  EXPECT_EQ(query("/freunde/suche"), json({{"q", ""}}));
  standin().zuruecksetzen();
  // Other paths ignore q.
  ASSERT_TRUE(sternwacht("GET", "/freunde", nullptr, "mit=1").ok);
  EXPECT_EQ(query("/freunde"), json::object());
}

TEST_F(SternwachtTest, ChatAbfrageNurErlaubtePaare) {
  ablegen("sitzung.txt", sitzungstoken);
  // Of the four pairs only mit=123 is valid and forwarded. The server then answers 403, which
  // passes through as a status rather than an error.
  const Antwort a = sternwacht("GET", "/chat", nullptr, "mit=123&x=1&vor=abc&seit=");
  EXPECT_EQ(a.wert["status"], 403);  // 123 is nobody's friend
  const json p = angekommen(launcher_basis + "/chat");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]["query"], json({{"mit", "123"}}));
  standin().zuruecksetzen();

  // When no pair survives, the request goes out with an empty query instead of being refused.
  ASSERT_TRUE(sternwacht("GET", "/chat", nullptr, "mit=x1&seit=12345678901234567890123").ok);
  EXPECT_EQ(query("/chat"), json::object());
  standin().zuruecksetzen();

  // Both pairs pass, in their order; the answer is the thread.
  const Antwort faden = sternwacht("GET", "/chat", nullptr, "vor=3&mit=1");
  ASSERT_TRUE(faden.ok);
  EXPECT_EQ(query("/chat"), json({{"mit", "1"}, {"vor", "3"}}));
}

// The poll starts after the newest message id seen in this thread and in the chat list, so only a
// message sent during this test counts as new.
TEST_F(SternwachtTest, LangesWartenBisZurNeuenNachricht) {
  ablegen("sitzung.txt", sitzungstoken);
  const Antwort chats = sternwacht("GET", "/chat", nullptr, "mit=1001");
  ASSERT_EQ(chats.wert["status"], 200);
  std::int64_t seit = 0;
  for (const auto& n : chats.wert["daten"]["nachrichten"]) seit = std::max<std::int64_t>(seit, n["id"]);
  // Messages of other tests may exist: start after the newest of all.
  const Antwort liste = sternwacht("GET", "/chats");
  for (const auto& c : liste.wert["daten"]["chats"]) seit = std::max<std::int64_t>(seit, c["letzte"]["id"]);

  // The long poll runs on another thread because it blocks until the server has something new.
  auto warten = std::async(std::launch::async, [&] {
    return sternwacht("GET", "/chat/warten", nullptr, "seit=" + std::to_string(seit) + "&gast=1");
  });
  // Once the poll is in, post a message.
  while (angekommen(launcher_basis + "/chat/warten").empty()) std::this_thread::yield();
  const Antwort gesendet = sternwacht("POST", "/chat/senden", {{"mit", "1001"}, {"text", "Bin unterwegs."}});
  ASSERT_EQ(gesendet.wert["status"], 200);
  const Antwort neu = warten.get();
  ASSERT_TRUE(neu.ok) << neu.fehler;
  ASSERT_EQ(neu.wert["daten"]["neu"].size(), 1u);
  EXPECT_EQ(neu.wert["daten"]["neu"][0]["text"], "Bin unterwegs.");
  // gast=1 is not one of the allowed keys, so only seit reaches the server.
  EXPECT_EQ(query("/chat/warten"), json({{"seit", std::to_string(seit)}}));
  // And the thread shows it later.
  const Antwort faden = sternwacht("GET", "/chat", nullptr, "mit=1001");
  EXPECT_EQ(faden.wert["daten"]["nachrichten"].back()["text"], "Bin unterwegs.");
}

// Runs several write-then-read flows against the test server. The kennung makes ticket creation
// idempotent, and a friend request shows up as outgoing. Coins are credited only after
// /muenzen/bezahlt is called, even once the payment is settled at the server. A saved whitelist
// draft is read back.
TEST_F(SternwachtTest, GepostetesErscheintSpaeter) {
  ablegen("sitzung.txt", sitzungstoken);
  const json ticket{{"kategorie", "zn-technisch"}, {"betreff", "Absturz beim Laden"}, {"text", "Seit heute."},
                    {"kennung", zufallstoken("k-")}, {"bild", nullptr}};
  const Antwort neu = sternwacht("POST", "/tickets/neu", ticket);
  ASSERT_EQ(neu.wert["status"], 200);
  const std::string id = neu.wert["daten"]["id"];
  // The same request key again delivers nothing twice.
  EXPECT_EQ(sternwacht("POST", "/tickets/neu", ticket).wert["daten"]["id"], id);
  const json tickets = sternwacht("GET", "/tickets").wert["daten"]["tickets"];
  EXPECT_EQ(std::count_if(tickets.begin(), tickets.end(), [&](const json& t) { return t["id"] == id; }), 1);
  EXPECT_EQ(tickets.at(0)["titel"], "Absturz beim Laden");

  ASSERT_EQ(sternwacht("POST", "/freunde/anfrage", {{"id", "4001"}}).wert["daten"]["status"], "gesendet");
  const json freunde = sternwacht("GET", "/freunde").wert["daten"];
  EXPECT_TRUE(std::any_of(freunde["ausgehend"].begin(), freunde["ausgehend"].end(),
                          [](const json& a) { return a["id"] == "4001"; }));

  // A top-up paid at the provider raises the balance once the launcher asks for it (the
  // provider's own notice is held back here). Without Steam there is no checkout.
  EXPECT_EQ(sternwacht("POST", "/aufladen", {{"paket", 102}}).wert["status"], 409);
  ASSERT_EQ(http("POST", standin().ursprung() + "/launcher/steam", "id=").status, 200);
  const json muenzen = sternwacht("GET", "/muenzen").wert["daten"];
  const std::int64_t vorher = muenzen["stand"];
  // A top-up of package 102 adds 1100 coins. If the first-top-up bonus is still unused it adds
  // another 220, so the balance rises by 1320; otherwise it rises by 1100.
  const std::int64_t erstes = muenzen["konto"]["erstes"] ? 0 : 220;  // 20 % of the first top-up
  const Antwort kasse = sternwacht("POST", "/aufladen", {{"paket", 102}});
  ASSERT_EQ(kasse.wert["status"], 200);
  EXPECT_TRUE(kasse.wert["daten"]["url"].get<std::string>().starts_with("https://"));
  const json kassen = json::parse(http("GET", standin().ursprung() + "/_kasse/liste").koerper);
  ASSERT_FALSE(kassen.empty());
  EXPECT_EQ(kassen.back()["zustand"], "offen");
  ASSERT_EQ(http("POST", standin().ursprung() + "/_kasse/bezahlen",
                 json{{"kasse", kassen.back()["id"]}, {"melden", false}}.dump()).status, 204);
  EXPECT_EQ(sternwacht("GET", "/muenzen").wert["daten"]["stand"], vorher);
  ASSERT_EQ(sternwacht("POST", "/muenzen/bezahlt").wert["status"], 200);
  EXPECT_EQ(sternwacht("GET", "/muenzen").wert["daten"]["stand"], vorher + 1100 + erstes);
  EXPECT_EQ(sternwacht("GET", "/muenzen").wert["daten"]["konto"]["erstes"], true);

  const Antwort entwurf = sternwacht("POST", "/whitelist/entwurf", {{"antworten", {{"figur", "Kira"}}}});
  ASSERT_EQ(entwurf.wert["status"], 200);
  EXPECT_EQ(sternwacht("GET", "/whitelist").wert["daten"]["entwurf"]["antworten"]["figur"], "Kira");
}

}  // namespace
}  // namespace zn::test
