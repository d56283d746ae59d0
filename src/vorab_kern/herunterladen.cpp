#include "vorab_kern/lauf.hpp"

namespace zn {

// The download phase is not built yet: a run with jobs ends here, after the jobs were
// planned and the state files written, with an error the page shows as it stands.
Ergebnis<VorabMeldung> herunterladen(Planung, const LaufKonfig&) {
  return fehler("laden: noch nicht verfügbar");
}

}  // namespace zn
