// One pre-download run: folders, index, entries, inventory, manifests, verification,
// download jobs, state files, the space test, then the download phase.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "basis/ergebnis.hpp"
#include "basis/pool.hpp"
#include "netz/http.hpp"
#include "plattform/plattform.hpp"
#include "vorab/formate.hpp"
#include "vorab/meldung.hpp"
#include "vorab_kern/typen.hpp"

namespace zn {

// What a run is given.
struct LaufKonfig {
  std::optional<std::filesystem::path> ziel;     // target folder of asset entries
  std::optional<std::filesystem::path> pakete;   // the game's package folder
  Ergebnis<std::filesystem::path> stand_ordner;  // the vorab folder, or why there is none
  Einstellung einstellung;
  bool tief = false;
  // Each call fetches the index anew (at the start, on refused manifests and downloads).
  std::function<Ergebnis<Index>()> index_holen;
  Fortschritt melden;
  std::shared_ptr<std::atomic<bool>> pause;
  plattform::Plattform& plattform;  // free space, processor count
  Pool& blockierend;                // manifest fetches and reading
};

// Job table: digest -> job.
using Auftraege = std::map<std::string, LadeAuftrag>;

// Where a run stands when the download phase begins.
struct Planung {
  VorabMeldung meldung;  // the live record
  Auftraege auftraege;   // never empty
  std::shared_ptr<Staende> staende;
  std::filesystem::path arbeitsordner;  // ".zenaris-vorab" beside the target folder
  std::string basis;                    // of the current index
  netz::Client client;
};

// The run up to the download phase: a final record when the run ends before it (pause,
// nothing to download), else the planned jobs; or an error text.
Ergebnis<std::variant<VorabMeldung, Planung>> vorab_planen(const LaufKonfig& konfig);

// The whole run: the final record (phase "fertig", "pause" or "fehler") or an error text.
Ergebnis<VorabMeldung> vorab_kern_lauf(const LaufKonfig& konfig);

// The download phase, entered with at least one job after the space test.
Ergebnis<VorabMeldung> herunterladen(Planung planung, const LaufKonfig& konfig);

// Writes the state file of every entry of the map, with what the run keeps of the files
// it has not confirmed (`offen`). An entry whose state lacks one of its manifest files
// is saved with version 0 and an empty fingerprint. Errors are not reported; the next
// save tries again.
void staende_speichern(const std::filesystem::path& stand_ordner, Staende& staende);

// Verification threads for a processor count: 0 -> 4, 1 -> 2, 2..7 as is, 8 or more -> 8.
unsigned pruef_threads(unsigned prozessoren);

// Bytes in GB (10^9) with one decimal and a decimal comma: 2345678901 -> "2,3".
std::string gb_text(std::uint64_t bytes);

// Free bytes for `pfad`, asked at the path or its nearest readable ancestor.
std::optional<std::uint64_t> freier_platz(plattform::Plattform& p, const std::filesystem::path& pfad);

// Sum of the manifest sizes of every file whose digest has a job, plus the largest
// compressed job, plus 1,000,000,000 bytes.
std::uint64_t platz_bedarf(const std::map<std::string, StandSatz>& saetze, const Auftraege& auftraege);

}  // namespace zn
