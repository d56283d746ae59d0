// The core's own commands: status, hinweis_senden, oeffnen, faehigkeiten.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "laufzeit/befehle.hpp"

namespace zn {

Ergebnis<Wert> befehl_status(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_hinweis_senden(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_oeffnen(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_faehigkeiten(const Argumente&, Umgebung&);

// The 11 address prefixes that `oeffnen` allows, in the order they are compared.
std::array<std::string, 11> oeffnen_praefixe(const Konfiguration& konfig);

// Plain byte comparison of the start of `url` with each prefix.
bool oeffnen_erlaubt(const Konfiguration& konfig, std::string_view url);

}  // namespace zn
