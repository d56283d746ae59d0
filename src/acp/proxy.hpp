// The account and portal proxies (commands `konto` and `sternwacht`) and the portal
// request that the pre-download's index fetch uses directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "basis/ergebnis.hpp"
#include "basis/json.hpp"
#include "laufzeit/befehle.hpp"
#include "laufzeit/umgebung.hpp"

namespace zn {

// Answer of the proxies: the service's status and JSON body (null when none), and for
// the account proxy the seconds of the service's retry-after header.
struct Antwort {
  std::uint16_t status = 0;
  json daten;
  std::optional<std::uint64_t> warten;
  std::string koerper;  // the body as it came, for readers with stricter rules; never sent to the page
};

// One request to the portal service (allow-list, session token, error words).
Ergebnis<Antwort> sternwacht_anfrage(Umgebung& u, std::string_view methode, std::string_view pfad,
                                     const std::optional<json>& daten, const std::optional<std::string>& q);

// The account service's base: the Sternwacht origin and "/api/oeffentlich/konto".
std::string konto_basis(const Konfiguration& k);

// The answer as the page receives it: {daten, status} and, for the account proxy,
// `warten` (null when the service sent none).
json antwort_json(const Antwort& a, bool mit_warten);

// One "&"-piece of the `q` of "/chat" and "/chat/warten": "mit", "vor" or "seit", "=",
// then 1 to 22 ASCII digits; anything else gives nothing.
std::optional<std::pair<std::string, std::string>> abfrage_filtern(std::string_view stueck);

// The search text of "/freunde/suche": control characters dropped, then the first 64
// characters.
std::string suche_filtern(std::string_view q);

// Whole seconds of a retry-after value: an unsigned 64-bit decimal, optionally led by
// one "+"; anything else (an HTTP date, a sign "-", blanks) gives nothing.
std::optional<std::uint64_t> retry_after_lesen(std::string_view wert);

Ergebnis<Wert> befehl_konto(const Argumente& a, Umgebung& u);
Ergebnis<Wert> befehl_sternwacht(const Argumente& a, Umgebung& u);

}  // namespace zn
