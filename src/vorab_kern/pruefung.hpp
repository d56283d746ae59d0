// Inventory and verification of installed content, and the path and digest functions
// the whole pre-download shares.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/ergebnis.hpp"
#include "vorab/meldung.hpp"
#include "vorab_kern/typen.hpp"

namespace zn {

// A manifest path joined below `wurzel`, or nothing when the path could leave it: empty
// or longer than 400 bytes, a backslash or colon anywhere, a leading "/", a ".."
// component, or a leading "." component. Empty and later "." components are dropped.
std::optional<std::filesystem::path> sicherer_pfad(const std::filesystem::path& wurzel, std::string_view pfad);

// Exactly 64 hexadecimal digits, either case.
bool ist_hex64(std::string_view text);

// Called before a thread starts a BLAKE3 hash. BLAKE3 picks its SIMD code on first use
// and notes the choice in a plain global variable; the first use happens here, once, so
// that threads hashing side by side only ever read that choice.
void blake3_vorbereiten();

// BLAKE3 of the file's bytes as 64 lower-case hex digits, read in pieces of 1 MiB.
Ergebnis<std::string> datei_fingerabdruck(const std::filesystem::path& pfad);

struct Metadaten {
  std::uint64_t groesse = 0;
  std::uint64_t mtime = 0;  // last write, nanoseconds since 1970; 0 for earlier times
  bool datei = false;       // a plain file
};

enum class Links { folgen, nicht_folgen };

// Size, last-write time and kind of a path; nothing when it cannot be read.
std::optional<Metadaten> metadaten_lesen(const std::filesystem::path& pfad, Links links = Links::folgen);

// Confirms, for each entry marked to skip, that every file its state records is still
// there with the recorded size and time (4 threads, no file contents read). Answers one
// flag per entry: true = confirmed.
std::vector<bool> vorhanden_erfassen(const std::vector<PackEintrag>& eintraege, VorabMeldung meldung,
                                     const std::atomic<bool>& pause, const Fortschritt& melden);

struct PruefAusgang {
  std::vector<PruefErgebnis> ergebnisse;  // in no defined order
  VorabMeldung meldung;                   // counters final, rates 0
};

// Decides every manifest file of every entry on `threads` threads, chunks of 64 files,
// with the recorded states as cache; `tief` hashes every file whose size matches.
PruefAusgang dateien_pruefen(const std::vector<PruefEintrag>& eintraege, VorabMeldung meldung,
                             const std::atomic<bool>& pause, const Fortschritt& melden, unsigned threads,
                             bool tief);

// The file pairs handed to the verification threads: chunk starts 0, 64, 128, ….
inline constexpr std::size_t pruef_stueck = 64;

}  // namespace zn
