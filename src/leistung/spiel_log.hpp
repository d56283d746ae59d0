// The game-running check and the crash list, both judged from the game's log folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "basis/json.hpp"
#include "laufzeit/befehle.hpp"
#include "plattform/plattform.hpp"

namespace zn {

// "NanosWorld/Saved/Logs" in the game's local data folder (`spiel_lokale_daten`).
std::optional<std::filesystem::path> spiel_log_ordner(plattform::Plattform& p);

// At most the last `anzahl` bytes of the file as text (ill-formed UTF-8 replaced); ""
// when it cannot be opened. The game may go on writing meanwhile.
std::string datei_ende_lesen(const std::filesystem::path& pfad, std::uint64_t anzahl);

// "Log file closed", "LogExit: Exiting" or "LogExit: Preparing to exit" in the line.
bool ist_sauberes_ende(std::string_view zeile);

// Whether the game runs now, judged from the newest entry of its log folder.
bool nanos_offen(plattform::Plattform& p);

// How the sessions of the eight newest game logs ended: {ordner, sitzungen}.
json abstuerze(plattform::Plattform& p);

Ergebnis<Wert> befehl_nanos_offen(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_abstuerze(const Argumente&, Umgebung&);

}  // namespace zn
