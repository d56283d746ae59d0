// The HTTP client against the stand-in: what it sends and how it reads answers.
#include <gtest/gtest.h>

#include "hilfe/hilfe.hpp"
#include "netz/http.hpp"

namespace zn::netz {
namespace {

class Http : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new test::Standin(); }
  static void TearDownTestSuite() { delete standin_; }
  void SetUp() override { standin_->zuruecksetzen(); }
  static test::Standin* standin_;
};
test::Standin* Http::standin_ = nullptr;

// A client with a 10 s total limit. kennung_setzen supplies the user-agent checked below.
Client kunde() {
  Client c;
  c.gesamt = std::chrono::seconds(10);
  return kennung_setzen(c);
}

TEST_F(Http, SendetKennungTokenQueryRangeUndJsonKoerper) {
  Anfrage a;
  a.methode = "POST";
  a.url = standin_->ursprung() + "/api/status.json";
  // Space, &, = and a non-ASCII letter must arrive decoded as the same strings, which checks the
  // encoding round trip.
  a.query = {{"q", "a b&c=d"}, {"mit", "ü"}};
  a.bearer = "geheim";
  // An open-ended range from byte 1234: "bytes=1234-".
  a.range_ab = 1234;
  a.json_koerper({{"x", 1}});
  auto antwort = senden(kunde(), a);
  ASSERT_TRUE(antwort.has_value()) << antwort.error();
  const auto log = standin_->protokoll("/api/status.json");
  ASSERT_EQ(log.size(), 1u);
  const auto& e = log[0];
  EXPECT_EQ(e["methode"], "POST");
  EXPECT_EQ(e["query"]["q"], "a b&c=d");
  EXPECT_EQ(e["query"]["mit"], "ü");
  EXPECT_EQ(e["kopf"]["user-agent"], "ZENARIS-Launcher/0.8.13");
  EXPECT_EQ(e["kopf"]["authorization"], "Bearer geheim");
  EXPECT_EQ(e["kopf"]["range"], "bytes=1234-");
  EXPECT_EQ(e["kopf"]["content-type"], "application/json");
}

TEST_F(Http, LiestStatusKoerperUndKopfzeilen) {
  standin_->steuern({{"pfad", "/x"}, {"status", 429}, {"koerper", "{\"a\":1}"}});
  Anfrage a;
  a.url = standin_->ursprung() + "/x";
  auto antwort = senden(kunde(), a);
  ASSERT_TRUE(antwort.has_value());
  EXPECT_EQ(antwort->status, 429);
  EXPECT_EQ(antwort->koerper, "{\"a\":1}");
  EXPECT_EQ(antwort->kopf_wert("Retry-After").value_or(""), "7");
  EXPECT_EQ(antwort->kopf_wert("RETRY-AFTER").value_or(""), "7");
  EXPECT_FALSE(antwort->kopf_wert("x-gibts-nicht").has_value());
}

TEST_F(Http, KeineAntwortIstEinFehlerMitText) {
  Anfrage a;
  // Port 1 on loopback has no listener. The error text must name host and port.
  a.url = "http://127.0.0.1:1/nichts";
  auto antwort = senden(kunde(), a);
  ASSERT_FALSE(antwort.has_value());
  EXPECT_NE(antwort.error().find("127.0.0.1:1"), std::string::npos) << antwort.error();
}

TEST_F(Http, DieGrenzeEinerAnfrageErsetztDieDesClients) {
  standin_->steuern({{"pfad", "/langsam"}, {"verzoegerung_ms", 1500}});
  Anfrage a;
  a.url = standin_->ursprung() + "/langsam";
  a.gesamt = std::chrono::milliseconds(300);
  auto antwort = senden(kunde(), a);
  ASSERT_FALSE(antwort.has_value());
  EXPECT_NE(antwort.error().find("Timeout"), std::string::npos) << antwort.error();
}

TEST_F(Http, AbgebrochenerKoerperIstEinFehler) {
  standin_->steuern({{"pfad", "/api/status.json"}, {"abbrechen", true}});
  Anfrage a;
  a.url = standin_->ursprung() + "/api/status.json";
  auto antwort = senden(kunde(), a);
  EXPECT_FALSE(antwort.has_value());
}

TEST_F(Http, StreamenLiefertStueckeUndLaesstSichAnhalten) {
  Sitzung sitzung;
  Anfrage a;
  a.url = standin_->ursprung() + "/api/status.json";
  std::string gesammelt;
  int status_im_kopf = 0;
  // The head callback sees the status before any body. Chunks go to the sink, so the returned
  // answer's body stays empty.
  auto antwort = sitzung.streamen(
      kunde(), a, [&](const HttpAntwort& k) { status_im_kopf = k.status; return true; },
      [&](std::string_view s) { gesammelt.append(s); return true; });
  ASSERT_TRUE(antwort.has_value());
  EXPECT_EQ(status_im_kopf, 200);
  EXPECT_TRUE(json::parse(gesammelt).contains("zenaris"));
  EXPECT_TRUE(antwort->koerper.empty());

  // Declining the body after the head is not an error, and the session stays usable.
  standin_->steuern({{"pfad", "/api/status.json"}, {"status", 503}, {"koerper", "weg"}});
  bool senke_gerufen = false;
  // Returning false for 503 declines the body: the result is still a success carrying the status,
  // and the sink is never called.
  auto abgelehnt = sitzung.streamen(
      kunde(), a, [](const HttpAntwort& k) { return k.status == 200; },
      [&](std::string_view) { senke_gerufen = true; return true; });
  ASSERT_TRUE(abgelehnt.has_value()) << abgelehnt.error();
  EXPECT_EQ(abgelehnt->status, 503);
  EXPECT_FALSE(senke_gerufen);
  // The same session must still work after a declined body.
  EXPECT_TRUE(sitzung.senden(kunde(), a).has_value());
}

TEST(HttpText, Statuszeilen) {
  EXPECT_EQ(status_text(404), "Not Found");
  EXPECT_EQ(status_text(503), "Service Unavailable");
  EXPECT_EQ(status_text(418), "I'm a teapot");
  // Codes without a known reason phrase give this placeholder, while 418 has its own.
  EXPECT_EQ(status_text(299), "<unknown status code>");
}

}  // namespace
}  // namespace zn::netz
