// The checkout window: the web store provider's pages in a second window of the
// launcher, owned by `main`, allowed to go only to https, about and blob addresses.
#pragma once

#include "laufzeit/befehle.hpp"

namespace zn {

Ergebnis<Wert> befehl_kasse_oeffnen(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_kasse_schliessen(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_kasse_offen(const Argumente&, Umgebung&);

}  // namespace zn
