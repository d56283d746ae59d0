// The pre-download settings file "einstellung.json" in the vorab folder.
#pragma once

#include "basis/ergebnis.hpp"
#include "main/konfiguration.hpp"
#include "plattform/plattform.hpp"
#include "vorab/formate.hpp"

namespace zn {

// The settings; all unset when the folder, the file or its content is not usable.
Einstellung einstellung_laden(plattform::Plattform& p, const Konfiguration& konfig);

// Writes all four keys atomically; the error is the folder's or the write's text.
Ergebnis<> einstellung_speichern(plattform::Plattform& p, const Konfiguration& konfig, const Einstellung& e);

}  // namespace zn
