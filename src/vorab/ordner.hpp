// The pre-download's places: its own folder for settings and state files, the target
// folder of asset entries inside the game's install, and the game's package folder.
// Each call works afresh; nothing is cached.
#pragma once

#include <filesystem>
#include <optional>

#include "basis/ergebnis.hpp"
#include "laufzeit/konfiguration.hpp"
#include "plattform/plattform.hpp"

namespace zn {

// The local data folder / "vorab", after making sure that its sub-folder "stand" exists.
Ergebnis<std::filesystem::path> vorab_ordner(plattform::Plattform& p, const Konfiguration& konfig);

// The game's package folder: the game's local data folder (`spiel_lokale_daten`) /
// "NanosWorld" / "Saved" / "Packages"; nothing without that folder. Its own existence is
// not tested.
std::optional<std::filesystem::path> packages_ordner(plattform::Plattform& p);

// The target folder: the chosen folder `ort` while its parent folder exists, else
// "Server/Assets" of the first Steam install of the game that has a "Server" folder.
std::optional<std::filesystem::path> assets_ordner_finden(plattform::Plattform& p, const Konfiguration& konfig);

}  // namespace zn
