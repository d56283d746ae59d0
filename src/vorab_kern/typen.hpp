// The records of one pre-download run that its steps hand to each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vorab/formate.hpp"

namespace zn {

// One index entry prepared for checking.
struct PackEintrag {
  PackIndex eintrag;
  std::filesystem::path ordner;  // root folder / pack
  Stand stand;                   // from the state file, or empty
  bool ueberspringen = false;    // unchanged since the last run: a candidate for skipping
};

// An entry that goes to verification, with its manifest.
struct PruefEintrag {
  PackIndex eintrag;
  std::filesystem::path ordner;
  Stand stand;
  Manifest manifest;
};

// One verified file. Without a digest the file must be downloaded; "fremd" marks a file
// someone else changed, which is left alone. `groesse` and `mtime` are what the file had
// on disk whenever `vorhanden` is set.
struct PruefErgebnis {
  std::size_t eintrag_nr = 0;
  std::size_t datei_nr = 0;
  std::uint64_t groesse = 0;
  std::uint64_t mtime = 0;
  std::optional<std::string> blake3;
  bool vorhanden = false;
};

// The digest of a state record for a file found not to hold its manifest's content. It
// is no digest at all, so it never matches a manifest: a later run that finds the file
// unchanged judges it wrong without hashing it.
inline constexpr std::string_view digest_falsch = "falsch";

// The state of one entry while the run builds it, with the entry's manifest files.
// `stand.dateien` holds what this run found right or finished; `offen` what it must not
// forget of the files it has not: a file found wrong as it stands (digest
// `digest_falsch`), any other its earlier record. A state written before the run is
// complete carries both, so that no later run takes an old file for the new one.
struct StandSatz {
  Stand stand;
  std::vector<MDatei> dateien;
  std::map<std::string, StandDatei> offen;
};

// The run's state map, keyed by `eintrag_schluessel`; shared with the download workers.
struct Staende {
  std::mutex sperre;
  std::map<std::string, StandSatz> saetze;
};

// One file that receives a job's content.
struct LadeZiel {
  std::string schluessel;          // entry key
  std::string pfad;                // manifest path
  std::filesystem::path ziel;      // where the file goes
};

// One download: one blob, several targets with the same content.
struct LadeAuftrag {
  std::string blake3;
  std::uint64_t gepackt = 0;
  std::uint64_t groesse = 0;  // unpacked size the manifest declares; more is refused
  std::vector<LadeZiel> ziele;
};

}  // namespace zn
