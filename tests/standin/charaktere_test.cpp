// The stand-in's character lists over loopback: a player plays one character at a time.
#include <gtest/gtest.h>

#include <string>

#include "hilfe/hilfe.hpp"

namespace zn::test {
namespace {

// The Steam link is made first with an empty id, as the browser page would post it. Each of two
// players is bound to a 48-character session; each must see a non-empty list with exactly one
// online character, whose "ort" is a string while every offline one has null.
TEST(CharaktereTest, HoechstensEineFigurJeSpielerIstOnline) {
  Standin standin;
  // Nova's characters come with his Steam link, approved in the browser.
  ASSERT_EQ(http("POST", standin.ursprung() + "/launcher/steam", "id=", "application/x-www-form-urlencoded").status, 200);
  const std::pair<std::string, std::string> spieler[] = {{"1000", "st" + std::string(46, 'a')},
                                                         {"1001", "st" + std::string(46, 'b')}};
  for (const auto& [id, sitzung] : spieler) {
    // Binds the session to the player id; 204 means accepted.
    ASSERT_EQ(http("POST", standin.ursprung() + "/_spieler", json{{"sitzung", sitzung}, {"spieler", id}}.dump()).status,
              204);
    netz::Anfrage a;
    a.methode = "GET";
    a.url = standin.ursprung() + "/api/oeffentlich/launcher/charaktere";
    a.bearer = sitzung;
    const auto antwort = netz::senden(netz::Client{}, a);
    ASSERT_TRUE(antwort) << antwort.error();
    ASSERT_EQ(antwort->status, 200) << antwort->koerper;
    const json liste = json::parse(antwort->koerper).at("liste");
    ASSERT_FALSE(liste.empty()) << id;
    int online = 0;
    for (const auto& f : liste) {
      if (f.at("online") == true) {
        ++online;
        EXPECT_TRUE(f.at("ort").is_string()) << f.dump();
      } else {
        EXPECT_TRUE(f.at("ort").is_null()) << f.dump();
      }
    }
    EXPECT_EQ(online, 1) << "Spieler " << id;
  }
}

}  // namespace
}  // namespace zn::test
