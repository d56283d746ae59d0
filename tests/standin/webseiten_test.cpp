// The pages the launcher opens in the browser, against the stand-in over loopback: with
// every origin on the stand-in (as in the demo build), each address the page opens is one
// the launcher lets through, and the stand-in answers it with a German page of its own:
// the addresses the page builds from its origins, and those in the stand-in's own data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hilfe/hilfe.hpp"
#include "kern/kern_befehle.hpp"
#include "laufzeit/konfiguration.hpp"

namespace zn::test {
namespace {

// The configuration of a build whose every origin is the stand-in, as the demo's.
Konfiguration auf_standin(const std::string& u) {
  Konfiguration k = konfiguration_standard();
  for (std::string* o : {&k.webseite, &k.acp, &k.sternwacht, &k.discord_cdn, &k.discord_media, &k.discord_einladung,
                         &k.discord_web, &k.steam_store, &k.steam_community, &k.nanos_web}) {
    *o = u;
  }
  return k;
}

// The launcher lets the address through, and the stand-in answers it with a German page
// headed `titel` (any heading when empty).
void oeffnet_deutsche_seite(const Konfiguration& k, const std::string& adresse, const std::string& titel) {
  // An address the launcher refuses is not asked for (it may lie beyond loopback).
  if (!oeffnen_erlaubt(k, adresse)) {
    ADD_FAILURE() << "nicht erlaubt: " << adresse;
    return;
  }
  const auto a = http("GET", adresse.substr(0, adresse.find('#')));
  EXPECT_EQ(a.status, 200) << adresse;
  EXPECT_EQ(a.kopf_wert("content-type").value_or(""), "text/html; charset=utf-8") << adresse;
  EXPECT_NE(a.koerper.find("<html lang=\"de\">"), std::string::npos) << adresse;
  EXPECT_NE(a.koerper.find("<h1>" + titel + (titel.empty() ? "" : "</h1>")), std::string::npos)
      << adresse << "\n" << a.koerper;
}

TEST(WebseitenTest, JedeAdresseDerSeiteIstErlaubtUndHatEineDeutscheSeite) {
  Standin standin;
  const std::string u = standin.ursprung();
  const Konfiguration k = auf_standin(u);
  // As the page builds them from its origins; the title each page carries.
  const std::pair<std::string, std::string> faelle[] = {
      {k.webseite + "/", "ZENARIS Roleplay"},
      {k.webseite + "/fraktionen#orden", "Die Fraktionen"},
      {k.discord_einladung + "/zenaris", "Einladung zum ZENARIS-Discord"},
      {k.sternwacht + "/test#einlass=abc", "Tester-Zentrale"},
      {k.steam_store + "/about/", "Steam herunterladen"},
      {k.webseite + "/datenschutz", "Datenschutzerklärung"},
  };
  for (const auto& [adresse, titel] : faelle) oeffnet_deutsche_seite(k, adresse, titel);
  // The bare origin is no address the launcher opens: the front page needs its slash.
  EXPECT_FALSE(oeffnen_erlaubt(k, k.webseite));
  // Anything else still ends in the stand-in's 404.
  EXPECT_EQ(http("GET", u + "/gibt-es-nicht").status, 404);
}

// The addresses the stand-in's answers carry for the page to open: the rule book's links
// (both versions), the dates' pages (headed with the date's title) and the application's
// Discord invitation.
TEST(WebseitenTest, JedeAdresseInDenDatenDesStandinsIstErlaubtUndHatEineDeutscheSeite) {
  Standin standin;
  const std::string u = standin.ursprung();
  const Konfiguration k = auf_standin(u);
  const std::string basis = u + "/api/oeffentlich/launcher";
  const auto daten = [&](const std::string& pfad) {
    netz::Anfrage a;
    a.methode = "GET";
    a.url = basis + pfad;
    a.bearer = "st" + std::string(46, 'a');
    const auto antwort = netz::senden(netz::Client{}, a);
    EXPECT_TRUE(antwort) << pfad;
    if (!antwort) return json::object();
    EXPECT_EQ(antwort->status, 200) << pfad << "\n" << antwort->koerper;
    return json::parse(antwort->koerper);
  };

  for (const char* fassung : {"alt", "neu"}) {
    ASSERT_EQ(http("POST", u + "/_steuerung/regelwerk", json{{"fassung", fassung}}.dump()).status, 204);
    std::vector<std::string> links;
    const json regeln = daten("/regeln");
    for (const auto& p : regeln.at("paragrafen")) {
      for (const auto& b : p.at("bloecke")) {
        for (const auto& l : b.value("links", json::array())) links.push_back(l.at("url").get<std::string>());
      }
    }
    EXPECT_FALSE(links.empty()) << fassung;
    for (const auto& adresse : links) oeffnet_deutsche_seite(k, adresse, "");
  }

  const json termine = daten("/events");
  int mit_seite = 0;
  for (const auto& t : termine.at("liste")) {
    if (t.at("discordUrl").is_null()) continue;
    ++mit_seite;
    oeffnet_deutsche_seite(k, t.at("discordUrl").get<std::string>(), t.at("titel").get<std::string>());
  }
  EXPECT_GT(mit_seite, 0);

  oeffnet_deutsche_seite(k, daten("/whitelist").at("einladung").get<std::string>(), "Einladung zum ZENARIS-Discord");
}

}  // namespace
}  // namespace zn::test
