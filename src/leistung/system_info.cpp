/*
 * Collects the processor count, the system's name and memory figures from the platform into the
 * `system_info` answer; a failed memory query yields 0 for both memory values.
 */
#include "leistung/system_info.hpp"

#include "bericht/berichte.hpp"

namespace zn {

json system_info(plattform::Plattform& p) {
  const auto speicher = p.speicher().value_or(plattform::Speicherstatus{0, 0});
  return json{{"kerne", p.prozessoren()},
              {"os", system_text(p)},
              {"ram_frei", speicher.verfuegbar},
              {"ram_gesamt", speicher.gesamt}};
}

Ergebnis<Wert> befehl_system_info(const Argumente&, Umgebung& u) { return Wert{system_info(u.plattform)}; }

}  // namespace zn
