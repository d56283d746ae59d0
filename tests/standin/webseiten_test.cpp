// The pages the launcher opens in the browser, against the stand-in over loopback: with
// every origin on the stand-in (as in the demo build), each address the page opens is one
// the launcher lets through, and the stand-in answers it with a German page of its own.
#include <gtest/gtest.h>

#include <string>

#include "hilfe/hilfe.hpp"
#include "kern/kern_befehle.hpp"
#include "laufzeit/konfiguration.hpp"

namespace zn::test {
namespace {

TEST(WebseitenTest, JedeAdresseDerSeiteIstErlaubtUndHatEineDeutscheSeite) {
  Standin standin;
  const std::string u = standin.ursprung();
  Konfiguration k = konfiguration_standard();
  for (std::string* o : {&k.webseite, &k.acp, &k.sternwacht, &k.discord_cdn, &k.discord_media, &k.discord_einladung,
                         &k.discord_web, &k.steam_store, &k.steam_community, &k.nanos_web}) {
    *o = u;
  }
  // As the page builds them from its origins; the title each page carries.
  const std::pair<std::string, std::string> faelle[] = {
      {k.webseite + "/", "ZENARIS Roleplay"},
      {k.webseite + "/fraktionen#orden", "Die Fraktionen"},
      {k.discord_einladung + "/zenaris", "Einladung zum ZENARIS-Discord"},
      {k.sternwacht + "/test#einlass=abc", "Tester-Zentrale"},
      {k.steam_store + "/about/", "Steam herunterladen"},
      {k.webseite + "/datenschutz", "Datenschutzerklärung"},
  };
  for (const auto& [adresse, titel] : faelle) {
    EXPECT_TRUE(oeffnen_erlaubt(k, adresse)) << adresse;
    const auto a = http("GET", adresse.substr(0, adresse.find('#')));
    EXPECT_EQ(a.status, 200) << adresse;
    EXPECT_EQ(a.kopf_wert("content-type").value_or(""), "text/html; charset=utf-8") << adresse;
    EXPECT_NE(a.koerper.find("<html lang=\"de\">"), std::string::npos) << adresse;
    EXPECT_NE(a.koerper.find("<h1>" + titel + "</h1>"), std::string::npos) << adresse << "\n" << a.koerper;
  }
  // The bare origin is no address the launcher opens: the front page needs its slash.
  EXPECT_FALSE(oeffnen_erlaubt(k, k.webseite));
  // Anything else still ends in the stand-in's 404.
  EXPECT_EQ(http("GET", u + "/gibt-es-nicht").status, 404);
}

}  // namespace
}  // namespace zn::test
