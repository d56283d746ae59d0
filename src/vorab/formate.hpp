// The records of the pre-download: the index of the portal service, the manifests of
// the download location, the state file of each index entry and the settings file;
// their readers and writers.
//
// Reading rules shared by every record: a record is a JSON object with its keys (unknown
// keys ignored, a key given twice is "duplicate field `k`", a missing required key is
// "missing field `k`", a missing optional one takes its default) or a JSON array of its
// values in field order (it may stop early only where every field left off has a
// default; a short or long array is "invalid length n, expected struct X with m
// elements"). Numbers are non-negative JSON integers only.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/ergebnis.hpp"
#include "basis/json.hpp"

namespace zn {

// One entry of the index's `packs` or `pakete`.
struct PackIndex {
  std::string pack;
  std::uint64_t version = 0;
  std::uint64_t groesse = 0;
  std::uint64_t gepackt = 0;
  std::uint64_t dateien = 0;
  std::string fingerabdruck;
  std::string manifest;
  std::string art;  // exactly "paket" marks a game package
};

// The pre-download index, the `daten` of the portal's answer to GET "/vorab".
struct Index {
  std::string basis;
  std::uint64_t bis = 0;
  std::vector<PackIndex> packs;
  std::uint64_t groesse = 0;
  std::uint64_t gepackt = 0;
  std::vector<PackIndex> pakete;
  std::optional<bool> whitelist;
};

// One file of a manifest.
struct MDatei {
  std::string pfad;
  std::string blake3;
  std::uint64_t groesse = 0;
  std::uint64_t gepackt = 0;
};

// The content list of one entry.
struct Manifest {
  std::string pack;
  std::uint64_t version = 0;
  std::string fingerabdruck;
  std::vector<MDatei> dateien;
  std::vector<std::string> geloescht;
  std::uint64_t erstellt = 0;  // unix seconds; 0 when the manifest does not say
};

// What is known of one file on disk: size, last-write time in nanoseconds since 1970,
// and its BLAKE3 digest or "fremd" (changed by someone else).
struct StandDatei {
  std::uint64_t groesse = 0;
  std::uint64_t mtime = 0;
  std::string blake3;
  bool operator==(const StandDatei&) const = default;
};

// What the player's machine holds of one entry. Version 0 and the empty fingerprint
// mean: nothing complete.
struct Stand {
  std::uint64_t version = 0;
  std::string fingerabdruck;
  std::map<std::string, StandDatei> dateien;
};

// The pre-download settings; every field may be unset.
struct Einstellung {
  std::optional<std::string> ort;
  std::optional<std::uint64_t> parallel;
  std::optional<std::uint64_t> grenze_mb;
  std::optional<bool> automatisch;  // key "auto"; unset counts as on
  bool operator==(const Einstellung&) const = default;
};

// The index from an already parsed JSON value (object or array form).
Ergebnis<Index> index_lesen(const json& wert);
// The index from its JSON text, by the rules of the other records: a key given twice is
// "duplicate field `k`".
Ergebnis<Index> index_text_lesen(std::string_view text);

// A manifest from the whole body of its answer: one zstd frame holding the JSON text.
// The error is the decoder's or the reader's message.
Ergebnis<Manifest> manifest_lesen(std::string_view zst);

// The three records that are read from bytes: exactly one JSON value, nothing but white
// space after it.
Ergebnis<Manifest> manifest_text_lesen(std::string_view text);
Ergebnis<Stand> stand_lesen(std::string_view bytes);
Ergebnis<Einstellung> einstellung_lesen(std::string_view bytes);

// Compact JSON {"version":…,"fingerabdruck":…,"dateien":{pfad:[groesse,mtime,blake3],…}}.
std::string stand_json(const Stand& stand);

// Compact JSON {"ort":…,"parallel":…,"grenze_mb":…,"auto":…}, null for unset fields.
std::string einstellung_json(const Einstellung& e);

// "paket." followed by the pack for art "paket", else the pack.
std::string eintrag_schluessel(const PackIndex& eintrag);

// Every entry of `packs`, then every entry of `pakete` with its art set to "paket".
std::vector<PackIndex> eintraege_sammeln(const Index& index);

}  // namespace zn
