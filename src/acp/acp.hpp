// The acp client: news, tickets, own profile, Steam link and sign-out, all below the
// acp origin's "/api/launcher/".
#pragma once

#include <string_view>

#include "basis/ergebnis.hpp"
#include "basis/json.hpp"
#include "laufzeit/befehle.hpp"
#include "laufzeit/umgebung.hpp"

namespace zn {

// One request with the session token and no body. Answers the service's JSON, or
// "not_logged_in" (no token, or 401, which deletes "sitzung.txt"), "offline",
// "nicht_bereit" (404), "Status {n}", or the client's text for a body that is not JSON.
Ergebnis<json> acp_anfrage(Umgebung& u, std::string_view methode, std::string_view pfad);

// Whether `url` may be opened for the Steam link: the acp origin (followed by nothing,
// "/", "?" or "#") or Steam's OpenID sign-in address.
bool steam_adresse_erlaubt(const Konfiguration& k, std::string_view url);

Ergebnis<Wert> befehl_news(const Argumente&, Umgebung& u);
Ergebnis<Wert> befehl_tickets(const Argumente&, Umgebung& u);
Ergebnis<Wert> befehl_ich(const Argumente& a, Umgebung& u);
Ergebnis<Wert> befehl_steam_verknuepfen(const Argumente&, Umgebung& u);
Ergebnis<Wert> befehl_abmelden(const Argumente&, Umgebung& u);

}  // namespace zn
