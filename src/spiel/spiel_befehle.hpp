// The game commands: the install list, the start through Steam with the connect
// argument, and the game's store and install pages in the Steam client.
#pragma once

#include <string_view>

#include "laufzeit/befehle.hpp"

namespace zn {

// An IPv4 address of four dotted parts 0 to 255 (1 to 3 characters each), a colon and
// a port of 1024 or more.
bool ziel_gueltig(std::string_view ziel);

Ergebnis<Wert> befehl_spielen(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_nanos_pruefen(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_nanos_store(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_nanos_installieren(const Argumente&, Umgebung&);

}  // namespace zn
