// The pre-download settings file "einstellung.json" in the vorab folder.
#pragma once

#include <filesystem>
#include <string_view>

#include "basis/ergebnis.hpp"
#include "laufzeit/konfiguration.hpp"
#include "plattform/plattform.hpp"
#include "vorab/formate.hpp"

namespace zn {

// The settings; all unset when the folder, the file or its content is not usable.
Einstellung einstellung_laden(plattform::Plattform& p, const Konfiguration& konfig);

// The chosen folder `ort` as a path to test: separators at the end dropped, so that
// "/a/b/" and "/a/b" name the same folder.
std::filesystem::path gewaehlter_ordner(std::string_view ort);

// Writes all four keys atomically; the error is the folder's or the write's text.
Ergebnis<> einstellung_speichern(plattform::Plattform& p, const Konfiguration& konfig, const Einstellung& e);

}  // namespace zn
