/*
 * Implements the core commands on the shared Umgebung. status fetches the website's status JSON,
 * and hinweis_senden shows a desktop notice. oeffnen hands allowed addresses to the platform, and
 * faehigkeiten reports a fixed capability object. The allowlist for oeffnen is rebuilt from the
 * configuration on every check.
 */
#include "kern/kern_befehle.hpp"

#include "basis/utf8.hpp"
#include "netz/http.hpp"

namespace zn {

// Every prefix ends with "/", so a configured value matches only up to a slash boundary and never
// as the start of a longer name.
std::array<std::string, 11> oeffnen_praefixe(const Konfiguration& k) {
  return {
      k.discord_cdn + "/attachments/",
      k.discord_media + "/attachments/",
      k.nanos_web + "/crash/",
      k.steam_store + "/about/",
      k.webseite + "/",
      k.discord_einladung + "/",
      k.discord_web + "/oauth2/",
      k.discord_web + "/channels/",
      k.discord_web + "/users/",
      k.acp + "/",
      k.sternwacht + "/",
  };
}

bool oeffnen_erlaubt(const Konfiguration& konfig, std::string_view url) {
  // The first prefix that begins the url answers true. An empty url matches none, since no prefix
  // is empty.
  for (const auto& praefix : oeffnen_praefixe(konfig)) {
    if (url.starts_with(praefix)) return true;
  }
  return false;
}

Ergebnis<Wert> befehl_status(const Argumente&, Umgebung& u) {
  netz::Client client;
  // Six seconds bound the whole request, so a server that does not answer turns into a failure for
  // the page.
  client.gesamt = std::chrono::seconds(6);
  netz::kennung_setzen(client);
  netz::Anfrage anfrage;
  anfrage.url = u.konfig.webseite + "/api/status.json";
  anfrage.nur_kennung = true;
  auto antwort = netz::senden(client, anfrage);
  if (!antwort) return fehler(antwort.error());
  // Any status outside 200–299 fails with the code and its reason text; for example, 503 gives
  // "Status 503 " followed by status_text(503).
  if (antwort->status < 200 || antwort->status > 299) {
    return fehler("Status " + std::to_string(antwort->status) + " " +
                  std::string(netz::status_text(antwort->status)));
  }
  auto dokument = json_lesen(antwort->koerper);
  if (!dokument) return fehler("Antwort von " + anfrage.url + " ist kein JSON: " + dokument.error());
  return Wert{std::move(*dokument)};
}

Ergebnis<Wert> befehl_hinweis_senden(const Argumente& a, Umgebung& u) {
  const std::string titel = zeichen_kappen(a.text("titel"), 64);
  const std::string text = zeichen_kappen(a.text("text"), 200);
  const std::string_view label = u.konfig.fenster_main.label;
  // The attention request on `main` is made only when that window exists and either lacks focus or
  // could not be asked about focus. The notice is shown in every case.
  if (u.huelle.fenster_da(label)) {
    auto fokus = u.huelle.fenster_hat_fokus(label);
    if (!fokus || !*fokus) (void)u.huelle.fenster_aufmerksamkeit(label);
  }
  if (auto gezeigt = u.huelle.hinweis_zeigen(titel, text); !gezeigt) return fehler(gezeigt.error());
  return Wert{json(nullptr)};
}

Ergebnis<Wert> befehl_oeffnen(const Argumente& a, Umgebung& u) {
  const std::string url = a.text("url");
  // An address that is not listed fails before the platform is called.
  if (!oeffnen_erlaubt(u.konfig, url)) return fehler("Adresse nicht erlaubt");
  if (auto offen = u.plattform.adresse_oeffnen(url); !offen) return fehler(offen.error());
  return Wert{json(nullptr)};
}

Ergebnis<Wert> befehl_faehigkeiten(const Argumente&, Umgebung&) {
  return Wert{json{{"acp", true}}};
}

}  // namespace zn
