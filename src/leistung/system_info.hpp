// The system information shown on the page: processors, memory and the system's name.
#pragma once

#include "basis/json.hpp"
#include "laufzeit/befehle.hpp"
#include "plattform/plattform.hpp"

namespace zn {

// {kerne, os, ram_frei, ram_gesamt}; both memory values 0 when the query fails.
json system_info(plattform::Plattform& p);

Ergebnis<Wert> befehl_system_info(const Argumente&, Umgebung&);

}  // namespace zn
