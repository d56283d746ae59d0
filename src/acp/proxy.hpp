// The account and portal proxies (commands `konto` and `sternwacht`) and the portal
// request that the pre-download's index fetch uses directly.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "basis/ergebnis.hpp"
#include "basis/json.hpp"
#include "main/umgebung.hpp"

namespace zn {

// Answer of the proxies: the service's status and JSON body (null when none), and for
// the account proxy the seconds of the service's retry-after header.
struct Antwort {
  std::uint16_t status = 0;
  json daten;
  std::optional<std::uint64_t> warten;
};

// One request to the portal service (allow-list, session token, error words).
Ergebnis<Antwort> sternwacht_anfrage(Umgebung& u, std::string_view methode, std::string_view pfad,
                                     const std::optional<json>& daten, const std::optional<std::string>& q);

}  // namespace zn
