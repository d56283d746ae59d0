// The state of the game's graphics settings. Changing them is not offered in this
// version: the commands say so and only clean up an old backup folder.
#pragma once

#include <filesystem>
#include <optional>

#include "laufzeit/befehle.hpp"
#include "plattform/plattform.hpp"

namespace zn {

// "NanosWorld/Saved/Config" in the game's local data folder (`spiel_lokale_daten`).
std::optional<std::filesystem::path> spiel_config_ordner(plattform::Plattform& p);

// "nanos-sicherung" in the data folder; nothing while it is unset.
std::optional<std::filesystem::path> grafik_sicherung_ordner();

Ergebnis<Wert> befehl_grafik_status(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_grafik_anwenden(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_grafik_rueckgaengig(const Argumente&, Umgebung&);

}  // namespace zn
