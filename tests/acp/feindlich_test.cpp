// Hostile answers from the services, through the bridge: whatever a server sends, the
// launcher answers and lives on.
#include <gtest/gtest.h>

#include "acp/acp_hilfe.hpp"
#include "basis/json.hpp"

namespace zn::test {
namespace {

const std::string portal = "/api/oeffentlich/launcher";
const std::string konto = "/api/oeffentlich/konto";

// A hundred thousand nested arrays: valid JSON, 200 KB.
std::string tief_verschachtelt() { return std::string(100000, '[') + std::string(100000, ']'); }

struct FeindlichTest : BrueckenTest {
  void skript(const std::string& pfad, const json& regel) {
    json r = regel;
    r["pfad"] = pfad;
    standin().steuern(r);
  }
  // The bridge still serves commands.
  void lebt_noch() {
    const Antwort a = b.aufrufen("faehigkeiten");
    ASSERT_TRUE(a.ok) << a.fehler;
    EXPECT_EQ(a.wert, (json{{"acp", true}}));
  }
};

TEST(JsonTiefe, ZaehltKlammernAusserhalbVonTexten) {
  EXPECT_EQ(json_tiefe("1"), 0u);
  EXPECT_EQ(json_tiefe("[[{}],{\"a\":[1]}]"), 3u);
  EXPECT_EQ(json_tiefe("[\"[[[[\"]"), 1u);
  EXPECT_EQ(json_tiefe("[\"\\\"[[[\"]"), 1u);  // an escaped quote does not end the text
  EXPECT_EQ(json_tiefe("[\"\\\\\",[[1]]]"), 3u);  // an escaped backslash does not escape the quote
  // Reading: exactly the bound is accepted, one level more is refused.
  const std::size_t n = json_hoechste_tiefe;
  EXPECT_TRUE(json_lesen(std::string(n, '[') + std::string(n, ']')).has_value());
  const auto zu_tief = json_lesen(std::string(n + 1, '[') + std::string(n + 1, ']'));
  ASSERT_FALSE(zu_tief.has_value());
  EXPECT_NE(zu_tief.error().find("verschachtelt"), std::string::npos);
  EXPECT_FALSE(json_lesen(tief_verschachtelt()).has_value());
}

TEST_F(FeindlichTest, TiefVerschachteltesJsonIstKeinJson) {
  ablegen("sitzung.txt", sitzungstoken);
  ablegen("konto.txt", kontotoken);
  const std::string tief = tief_verschachtelt();

  // The proxies answer with `daten` null, as for any body that is not JSON.
  skript(portal + "/regeln", {{"status", 200}, {"koerper", tief}});
  Antwort a = b.aufrufen("sternwacht", {{"methode", "GET"}, {"pfad", "/regeln"}});
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert, (json{{"status", 200}, {"daten", nullptr}}));

  skript(konto + "/ich", {{"status", 200}, {"koerper", tief}});
  a = b.aufrufen("konto", {{"methode", "GET"}, {"pfad", "/ich"}});
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert, (json{{"status", 200}, {"daten", nullptr}, {"warten", nullptr}}));

  // The status document and the acp answers fail as answers that are not JSON do.
  skript("/api/status.json", {{"status", 200}, {"koerper", tief}});
  a = b.aufrufen("status");
  ASSERT_FALSE(a.ok);
  EXPECT_NE(a.fehler.find("kein JSON"), std::string::npos) << a.fehler;

  skript("/api/launcher/news", {{"status", 200}, {"koerper", tief}});
  a = b.aufrufen("news");
  ASSERT_FALSE(a.ok);
  EXPECT_NE(a.fehler.find("kein JSON"), std::string::npos) << a.fehler;

  skript("/api/launcher/tickets", {{"status", 200}, {"koerper", tief}});
  a = b.aufrufen("tickets");
  ASSERT_FALSE(a.ok);
  EXPECT_NE(a.fehler.find("kein JSON"), std::string::npos) << a.fehler;

  lebt_noch();
}

// "offline" is for no answer at all: a body that breaks off after the head, or outgrows
// the size limit, is an answer whose body is not JSON.
TEST_F(FeindlichTest, AbgebrochenerOderZuGrosserKoerperIstEineAntwort) {
  ablegen("sitzung.txt", sitzungstoken);
  ablegen("konto.txt", kontotoken);
  const std::string regeln = json{{"regeln", std::vector<std::string>(200, "Kein Metagaming im Orden.")}}.dump();
  skript(portal + "/regeln", {{"status", 200}, {"koerper", regeln}, {"abbrechen", true}});
  Antwort a = b.aufrufen("sternwacht", {{"methode", "GET"}, {"pfad", "/regeln"}});
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert, (json{{"status", 200}, {"daten", nullptr}}));

  skript(konto + "/ich", {{"status", 200}, {"koerper", regeln}, {"abbrechen", true}});
  a = b.aufrufen("konto", {{"methode", "GET"}, {"pfad", "/ich"}});
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert, (json{{"status", 200}, {"daten", nullptr}, {"warten", nullptr}}));

  // 64 MiB is the most any answer may carry. (Plain bytes: the stand-in serves them without
  // reading them as JSON first.) Under the sanitizers moving 64 MiB through the stand-in and
  // the bridge outlasts the account client's 10 s limit, so only the plain build sends it.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const std::string riesig((64u << 20) + 16, 'x');
  skript(portal + "/online", {{"status", 200}, {"koerper", riesig}});
  a = b.aufrufen("sternwacht", {{"methode", "GET"}, {"pfad", "/online"}});
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert, (json{{"status", 200}, {"daten", nullptr}}));
#endif

  lebt_noch();
}

// What goes over the wire: the status query carries no header of ours but the user
// agent; a POST without a body carries no content type; the search text is form-encoded.
TEST_F(FeindlichTest, DrahtDetails) {
  ablegen("sitzung.txt", sitzungstoken);
  ASSERT_TRUE(b.aufrufen("status").ok);
  json p = angekommen("/api/status.json");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_FALSE(p[0]["kopf"].contains("accept-encoding")) << p[0]["kopf"].dump();
  EXPECT_FALSE(p[0]["kopf"].contains("accept")) << p[0]["kopf"].dump();
  EXPECT_EQ(p[0]["kopf"]["user-agent"], "ZENARIS-Launcher/0.8.13");

  (void)b.aufrufen("ich", {{"pruefen", true}});
  p = angekommen("/api/launcher/pruefen");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]["methode"], "POST");
  EXPECT_FALSE(p[0]["kopf"].contains("content-type")) << p[0]["kopf"].dump();

  (void)b.aufrufen("sternwacht", {{"methode", "GET"}, {"pfad", "/freunde/suche"}, {"q", "Nova Stern*~ä/+"}});
  p = angekommen(portal + "/freunde/suche");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]["ziel"], portal + "/freunde/suche?q=Nova+Stern*%7E%C3%A4%2F%2B");
  EXPECT_EQ(p[0]["query"]["q"], "Nova Stern*~ä/+");
}

}  // namespace
}  // namespace zn::test
