// The download phase: W workers over the job list, supervised every 500 ms (progress,
// rate over the last 9 samples, free-space guard every 10 s, state files every 20 s),
// then the run's end: "fertig", "pause", "fehler" with "gesperrt:{}", or an error text.
#pragma once

#include <cstdint>
#include <optional>

#include "vorab_kern/laden.hpp"
#include "vorab_kern/lauf.hpp"

namespace zn {

// Workers for the setting `parallel`: unset 12, 0 -> 1, above 12 -> 12.
unsigned lade_arbeiter(std::optional<std::uint64_t> parallel);

// Bytes per second for each of `arbeiter` workers: grenze_mb x 1,000,000 / arbeiter.
std::optional<std::uint64_t> lade_grenze(std::optional<std::uint64_t> grenze_mb, unsigned arbeiter);

// The download phase with its waits set (tests shorten them).
Ergebnis<VorabMeldung> herunterladen(Planung planung, const LaufKonfig& konfig, const LadeZeiten& zeiten);

}  // namespace zn
