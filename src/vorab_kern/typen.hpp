// The records of one pre-download run that its steps hand to each other.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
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
// someone else changed, which is left alone.
struct PruefErgebnis {
  std::size_t eintrag_nr = 0;
  std::size_t datei_nr = 0;
  std::uint64_t groesse = 0;
  std::uint64_t mtime = 0;
  std::optional<std::string> blake3;
};

// The state of one entry while the run builds it, with the entry's manifest files.
struct StandSatz {
  Stand stand;
  std::vector<MDatei> dateien;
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
