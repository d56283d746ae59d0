/*
 * Sends requests to the acp service and turns their answers into command results. acp_anfrage
 * reads the session token, sends one request to the acp origin plus a path and hands every answer
 * but a 401 to auswerten, which maps the status to JSON or an error text. News is fetched without
 * a token, and the Steam link opens the returned address only after steam_adresse_erlaubt accepts
 * it. Sign-out deletes both the session file and the account file, whatever the service answers.
 */
#include "acp/acp.hpp"

#include "acp/proxy.hpp"
#include "acp/token.hpp"
#include "netz/http.hpp"

namespace zn {

namespace {

// Maps an acp answer that is not a 401: 2xx gives its JSON, 404 "nicht_bereit", any
// other status "Status {n}".
Ergebnis<json> auswerten(const netz::HttpAntwort& antwort, const std::string& url) {
  if (antwort.status == 404) return fehler("nicht_bereit");
  if (antwort.status < 200 || antwort.status > 299) return fehler("Status " + std::to_string(antwort.status));
  // Only a status from 200 to 299 gets here; acp_json gets the url along with the body and turns
  // the body into JSON or an error.
  return acp_json(antwort.koerper, url);
}

}  // namespace

Ergebnis<json> acp_anfrage(Umgebung& u, std::string_view methode, std::string_view pfad) {
  // Without a stored session token nothing is sent at all.
  const auto token = sitzung_lesen(u);
  if (!token) return fehler("not_logged_in");
  const netz::Client client = http_client_bauen();
  netz::Anfrage anfrage;
  anfrage.methode = std::string(methode);
  anfrage.url = u.konfig.acp + std::string(pfad);
  anfrage.bearer = *token;
  auto antwort = netz::senden(client, anfrage);
  // Any transport failure becomes "offline", whatever its cause.
  if (!antwort) return fehler("offline");
  if (antwort->status == 401) {
    // Deleting the file makes later calls answer not_logged_in at once, without asking the
    // service.
    sitzung_datei_loeschen(u);
    return fehler("not_logged_in");
  }
  return auswerten(*antwort, anfrage.url);
}

bool steam_adresse_erlaubt(const Konfiguration& k, std::string_view url) {
  if (url.starts_with(k.steam_community + "/openid/")) return true;
  if (!url.starts_with(k.acp)) return false;
  // The origin must end where the host ends: "https://acp.example.org.evil" or
  // "https://acp.example.org@evil" is another host.
  const std::string_view rest = url.substr(k.acp.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

Ergebnis<Wert> befehl_news(const Argumente&, Umgebung& u) {
  // No bearer token is set, so a 401 here goes to auswerten, becomes "Status 401" and deletes
  // nothing.
  const netz::Client client = http_client_bauen();
  netz::Anfrage anfrage;
  anfrage.url = u.konfig.acp + "/api/launcher/news";
  auto antwort = netz::senden(client, anfrage);
  if (!antwort) return fehler("offline");
  auto dokument = auswerten(*antwort, anfrage.url);
  if (!dokument) return fehler(dokument.error());
  return Wert{std::move(*dokument)};
}

Ergebnis<Wert> befehl_tickets(const Argumente&, Umgebung& u) {
  auto dokument = acp_anfrage(u, "GET", "/api/launcher/tickets");
  if (!dokument) return fehler(dokument.error());
  return Wert{std::move(*dokument)};
}

Ergebnis<Wert> befehl_ich(const Argumente& a, Umgebung& u) {
  auto dokument = a.wahr("pruefen") ? acp_anfrage(u, "POST", "/api/launcher/pruefen")
                                    : acp_anfrage(u, "GET", "/api/launcher/me");
  if (!dokument) return fehler(dokument.error());
  return Wert{std::move(*dokument)};
}

Ergebnis<Wert> befehl_steam_verknuepfen(const Argumente&, Umgebung& u) {
  auto dokument = acp_anfrage(u, "POST", "/api/launcher/steam");
  if (!dokument) return fehler(dokument.error());
  // Anything but an object with a "url" string fails before a browser is opened; success answers
  // null.
  if (!dokument->is_object() || !dokument->contains("url") || !(*dokument)["url"].is_string()) {
    return fehler("keine Adresse");
  }
  const std::string url = (*dokument)["url"].get<std::string>();
  if (!steam_adresse_erlaubt(u.konfig, url)) return fehler("Adresse nicht erlaubt");
  if (auto offen = u.plattform.adresse_oeffnen(url); !offen) return fehler(offen.error());
  return Wert{json(nullptr)};
}

Ergebnis<Wert> befehl_abmelden(const Argumente&, Umgebung& u) {
  (void)acp_anfrage(u, "POST", "/api/launcher/abmelden");
  sitzung_datei_loeschen(u);
  const auto konto = konto_lesen(u);
  // Without an account token there is nothing to sign out remotely, so only the account file is
  // removed.
  if (!konto) {
    konto_datei_loeschen(u);
    return Wert{json(nullptr)};
  }
  const netz::Client client = http_client_bauen();
  netz::Anfrage anfrage;
  anfrage.methode = "POST";
  anfrage.url = konto_basis(u.konfig) + "/abmelden";
  anfrage.bearer = *konto;
  anfrage.json_koerper(json::object());
  (void)netz::senden(client, anfrage);
  // The account sign-out's answer is ignored too, and the account file is removed either way.
  konto_datei_loeschen(u);
  return Wert{json(nullptr)};
}

}  // namespace zn
