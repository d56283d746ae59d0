// Generated game content for the download location of the stand-in services, the tests
// and the benchmarks: packs of files of chosen sizes, their zstd blobs and manifests.
// Everything follows from the seed and the plan, so every user makes the same bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "basis/ergebnis.hpp"
#include "basis/json.hpp"

namespace zn::inhalt {

struct PackPlan {
  std::string name;
  std::vector<std::uint64_t> groessen;  // one file per size
  bool paket = false;                   // a game package (listed under `pakete`)
  std::uint64_t version = 1;
  std::uint64_t erstellt = 0;           // manifest `erstellt`, unix seconds; 0 = left out
  std::vector<std::string> geloescht;   // manifest `geloescht`
  std::string manifest_pack;            // `pack` written into the manifest; empty: `name`
  std::vector<std::string> pfade;       // paths of the first files; the rest are generated
  std::vector<std::pair<std::size_t, std::size_t>> gleich;  // (file, source): same content
  std::vector<std::pair<std::size_t, std::string>> digests;  // (file, text): manifest digest replaced
};

struct Plan {
  std::uint64_t saat = 1;
  std::vector<PackPlan> packs;
};

struct Datei {
  std::string pfad;
  std::uint64_t groesse = 0;
  std::string blake3;
  std::uint64_t gepackt = 0;
  std::size_t quelle = 0;  // the file number whose content it carries
};

struct Pack {
  PackPlan plan;
  std::vector<Datei> dateien;
  std::string fingerabdruck;
  std::uint64_t groesse = 0;
  std::uint64_t gepackt = 0;
  std::string manifest_zst;  // one zstd frame of the manifest's JSON text
};

struct Inhalt {
  Plan plan;
  std::vector<Pack> packs;
  std::map<std::string, std::string> blobs;  // digest -> zstd frame of the file
};

// A pack of files of these sizes with every other field at its default.
PackPlan pack_plan(std::string name, std::vector<std::uint64_t> groessen);

// The path of file `nr`: from `plan.pfade` when given, else "d{nr % 8}/datei-{nr}.bin".
std::string datei_pfad(const PackPlan& plan, std::size_t nr);

// The content of file `nr` of a pack, in pieces of at most 1 MiB.
void bytes_erzeugen(std::uint64_t saat, const PackPlan& plan, std::size_t nr,
                    const std::function<void(std::string_view)>& senke);
std::string datei_bytes(std::uint64_t saat, const PackPlan& plan, std::size_t nr);

enum class Blobs { behalten, nur_groesse };

// Describes every pack: digests, compressed sizes, manifests; keeps the blobs unless
// told to only measure them.
Inhalt erzeugen(const Plan& plan, Blobs blobs = Blobs::behalten);

// Writes every file of every pack into `wurzel`/pack (asset entries) or
// `pakete`/pack (game packages) as an installed game would hold it.
Ergebnis<> installieren(const Plan& plan, const std::filesystem::path& wurzel,
                        const std::filesystem::path& pakete);

// The index object of the portal service for this content.
json index_json(const Inhalt& inhalt, const std::string& basis);

// The plan as JSON for the stand-in's control route, and back.
json plan_json(const Plan& plan);
Ergebnis<Plan> plan_lesen(const json& j);

}  // namespace zn::inhalt
