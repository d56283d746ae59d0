#include <gtest/gtest.h>

#include "acp/acp.hpp"
#include "acp/acp_hilfe.hpp"

namespace zn::test {
namespace {

struct AcpTest : BrueckenTest {
  // The path is given without its prefix, so "/news" scripts the answer on "/api/launcher/news".
  void skript(const std::string& pfad, int status, const std::string& koerper) {
    standin().steuern({{"pfad", "/api/launcher" + pfad}, {"status", status}, {"koerper", koerper}});
  }
};

TEST_F(AcpTest, NewsOhneAnmeldungUndIhreStatus) {
  const Antwort a = b.aufrufen("news");
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert["news"].at(0)["art"], "update");
  EXPECT_FALSE(angekommen("/api/launcher/news").at(0)["kopf"].contains("authorization"));

  // Each case is status, body and expected error. News goes out without a session, so a 401 here
  // is only "Status 401" and not the "not_logged_in" that a 401 on a session command gives.
  const std::tuple<int, std::string, std::string> faelle[] = {
      {401, R"({"ok":false})", "Status 401"},
      {404, R"({"ok":false})", "nicht_bereit"},
      {500, "", "Status 500"},
      {302, "", "Status 302"},
  };
  for (const auto& [status, koerper, fehler] : faelle) {
    skript("/news", status, koerper);
    EXPECT_EQ(b.aufrufen("news").fehler, fehler) << status;
  }
  // A 200 whose body does not parse fails with an error that contains "kein JSON".
  skript("/news", 200, "kein json");
  const Antwort kaputt = b.aufrufen("news");
  EXPECT_FALSE(kaputt.ok);
  EXPECT_NE(kaputt.fehler.find("kein JSON"), std::string::npos) << kaputt.fehler;
}

TEST_F(AcpTest, AnfragenBrauchenDieSitzung) {
  // Without "sitzung.txt" these commands fail before any request is made, which the empty protocol
  // on the next check confirms.
  for (const char* name : {"tickets", "steam_verknuepfen"}) EXPECT_EQ(b.aufrufen(name).fehler, "not_logged_in");
  EXPECT_EQ(b.aufrufen("ich", {{"pruefen", true}}).fehler, "not_logged_in");
  EXPECT_TRUE(angekommen("").empty());

  ablegen("sitzung.txt", sitzungstoken);
  const Antwort tickets = b.aufrufen("tickets");
  ASSERT_TRUE(tickets.ok) << tickets.fehler;
  EXPECT_EQ(tickets.wert["tickets"].at(0)["status"], "erledigt");
  const Antwort me = b.aufrufen("ich", {{"pruefen", false}});
  // `pruefen` false asks GET "/me", `pruefen` true sends POST "/pruefen"; both must give the same
  // answer.
  const Antwort pruefen = b.aufrufen("ich", {{"pruefen", true}});
  ASSERT_TRUE(me.ok && pruefen.ok);
  EXPECT_EQ(me.wert["discord"]["name"], "Nova");
  EXPECT_EQ(pruefen.wert, me.wert);
  const std::tuple<std::string, std::string> wege[] = {
      {"/api/launcher/tickets", "GET"}, {"/api/launcher/me", "GET"}, {"/api/launcher/pruefen", "POST"}};
  for (const auto& [pfad, methode] : wege) {
    const json p = angekommen(pfad);
    ASSERT_EQ(p.size(), 1u) << pfad;
    EXPECT_EQ(p[0]["methode"], methode);
    EXPECT_EQ(p[0]["kopf"]["authorization"], "Bearer " + sitzungstoken);
    EXPECT_FALSE(p[0].contains("koerper")) << pfad;  // no body, for POST as well
  }
  // The argument `pruefen` is required; `rfind(..., 0) == 0` checks that the error starts with
  // this text.
  EXPECT_EQ(b.aufrufen("ich").fehler.rfind("invalid args `pruefen` for command `ich`", 0), 0u);
}

TEST_F(AcpTest, StatuswoerterUndSitzungsdatei) {
  struct Fall {
    int status;
    std::string koerper;
    std::string fehler;
    bool sitzung_bleibt;
  };
  // Only a 401 removes the session file; a 404 means "nicht_bereit" with or without a body, and
  // other failures name their status.
  const Fall faelle[] = {
      {401, R"({"ok":false})", "not_logged_in", false},
      {404, R"({"ok":false})", "nicht_bereit", true},
      {404, "", "nicht_bereit", true},
      {403, R"({"ok":false})", "Status 403", true},
      {503, "", "Status 503", true},
  };
  for (const auto& f : faelle) {
    // The file is written again in every round because the 401 case deletes it.
    ablegen("sitzung.txt", sitzungstoken);
    skript("/tickets", f.status, f.koerper);
    EXPECT_EQ(b.aufrufen("tickets").fehler, f.fehler) << f.status;
    EXPECT_EQ(da("sitzung.txt"), f.sitzung_bleibt) << f.status;
  }
  // Any 2xx answer with a JSON body, even an array, is passed on unchanged.
  skript("/tickets", 201, R"([1,"zwei"])");
  const Antwort a = b.aufrufen("tickets");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.wert, json({1, "zwei"}));
}

TEST_F(AcpTest, SteamAdressePruefen) {
  ablegen("sitzung.txt", sitzungstoken);
  const Antwort echt = b.aufrufen("steam_verknuepfen");
  ASSERT_TRUE(echt.ok) << echt.fehler;
  EXPECT_TRUE(echt.wert.is_null());
  ASSERT_EQ(geoeffnet(), std::vector<std::string>{standin().ursprung() + "/launcher/steam"});

  const std::string acp = standin().ursprung();
  const std::pair<std::string, std::string> faelle[] = {
      {R"({"url":")" + acp + R"("})", ""},
      {R"({"url":")" + acp + R"(?x=1"})", ""},
      {R"({"url":"https://steamcommunity.com/openid/login?x"})", ""},
      {R"({"url":"https://steamcommunity.com/profiles/1"})", "Adresse nicht erlaubt"},
      {R"({"url":"https://evil.example/"})", "Adresse nicht erlaubt"},
      {R"({"url":")" + acp + R"(0/"})", "Adresse nicht erlaubt"},
      {R"({"url":")" + acp + R"(.evil.example/"})", "Adresse nicht erlaubt"},
      {R"({"url":")" + acp + R"(@evil.example/"})", "Adresse nicht erlaubt"},
      {R"({"url":null})", "keine Adresse"},
      {R"({"adresse":"x"})", "keine Adresse"},
      {R"(["x"])", "keine Adresse"},
  };
  for (const auto& [koerper, fehler] : faelle) {
    // Removing the opener's file makes `geoeffnet` count only this case's open.
    std::filesystem::remove(oeffner / "geoeffnet.txt");
    skript("/steam", 200, koerper);
    const Antwort a = b.aufrufen("steam_verknuepfen");
    EXPECT_EQ(a.ok ? "" : a.fehler, fehler) << koerper;
    // A rejected address must not reach the opener at all.
    EXPECT_EQ(geoeffnet().size(), fehler.empty() ? 1u : 0u) << koerper;
  }
}

TEST_F(AcpTest, AbmeldenOhneTokensSendetNichts) {
  const Antwort a = b.aufrufen("abmelden");
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_TRUE(a.wert.is_null());
  EXPECT_TRUE(angekommen("").empty());
  EXPECT_FALSE(da("sitzung.txt"));
  EXPECT_FALSE(da("konto.txt"));
}

TEST_F(AcpTest, AbmeldenBeiBeidenDiensten) {
  ablegen("sitzung.txt", sitzungstoken);
  ablegen("konto.txt", kontotoken);
  ASSERT_TRUE(b.aufrufen("abmelden").ok);
  const json acp = angekommen("/api/launcher/abmelden");
  ASSERT_EQ(acp.size(), 1u);
  EXPECT_EQ(acp[0]["kopf"]["authorization"], "Bearer " + sitzungstoken);
  const json konto = angekommen("/api/oeffentlich/konto/abmelden");
  ASSERT_EQ(konto.size(), 1u);
  EXPECT_EQ(konto[0]["kopf"]["authorization"], "Bearer " + kontotoken);
  // The account service's sign-out is a POST with the body "{}".
  EXPECT_EQ(konto[0]["koerper"], "{}");
  EXPECT_FALSE(da("sitzung.txt"));
  EXPECT_FALSE(da("konto.txt"));
  // The stand-in revoked the session: it is no longer accepted.
  ablegen("sitzung.txt", sitzungstoken);
  EXPECT_EQ(b.aufrufen("tickets").fehler, "not_logged_in");
}

TEST_F(AcpTest, AbmeldenLoeschtUngueltigesKontotokenOhneAnfrage) {
  // An account token not of token form is deleted without being sent.
  ablegen("konto.txt", "kein token");
  ASSERT_TRUE(b.aufrufen("abmelden").ok);
  EXPECT_FALSE(da("konto.txt"));
  EXPECT_TRUE(angekommen("").empty());
}

TEST(AcpOhneDienst, Offline) {
  // Nothing answers at this address, so every request fails as "offline".
  Bruecke b("http://127.0.0.1:9");
  std::filesystem::create_directories(b.datenordner());
  ASSERT_TRUE(datei_schreiben(b.datenordner() / "sitzung.txt", std::string(40, 's')));
  ASSERT_TRUE(datei_schreiben(b.datenordner() / "konto.txt", "zk_" + std::string(40, 'k')));
  EXPECT_EQ(b.aufrufen("news").fehler, "offline");
  EXPECT_EQ(b.aufrufen("tickets").fehler, "offline");
  // An "offline" failure keeps the session file, unlike a 401.
  EXPECT_TRUE(std::filesystem::exists(b.datenordner() / "sitzung.txt"));
  // Sign-out goes through whatever the services say.
  EXPECT_TRUE(b.aufrufen("abmelden").ok);
  // Sign-out removes both local tokens even though neither service could be reached.
  EXPECT_FALSE(std::filesystem::exists(b.datenordner() / "sitzung.txt"));
  EXPECT_FALSE(std::filesystem::exists(b.datenordner() / "konto.txt"));
}

}  // namespace
}  // namespace zn::test
