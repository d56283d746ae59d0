// The launcher's self-update: reads the update manifests at the configured endpoints in
// order, offers a newer version, downloads its file, checks the minisign signature
// against the configured key and replaces the installed program atomically.
//
// Manifest (JSON): {"version", "notes", "pub_date", "pflicht", "min_version",
//   "platforms": {"linux-x86_64": {"url", "signature"}, …}}; the signature is the Base64
// form of the ".minisig" file. On Linux the file is the launcher executable itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/ergebnis.hpp"
#include "basis/json.hpp"

namespace zn {

// The manifest key of this platform's file.
inline constexpr std::string_view update_plattform = "linux-x86_64";

struct UpdateAngebot {
  std::string version;          // the new version
  std::string aktuelle_version; // the installed one
  std::string notizen;
  std::string datum;            // publication date as the manifest gives it
  std::string url;              // download address of this platform's file
  std::string signatur;
  json roh;                     // the whole manifest
};

// Compares versions by their first three parts (split at ".", "+" or "-", each read as
// a decimal number from its leading digits); negative, zero or positive.
int version_vergleichen(std::string_view a, std::string_view b);

// Reads one manifest; fails when a field the updater needs is missing.
Ergebnis<UpdateAngebot> manifest_lesen(const json& manifest, std::string_view aktuelle_version);

// Asks the endpoints in order; the first that answers with a readable manifest decides.
// Nothing when that manifest's version is not newer than `aktuelle_version`. Fails with
// the last endpoint's error when none answers.
Ergebnis<std::optional<UpdateAngebot>> update_pruefen(const std::vector<std::string>& endpunkte,
                                                      std::string_view aktuelle_version);

// Progress of a download: "Started" with the total (0 when unknown), "Progress" with the
// length of each piece, "Finished".
struct UpdateFortschritt {
  std::string ereignis;
  std::uint64_t laenge = 0;
};
using FortschrittMelden = std::function<void(const UpdateFortschritt&)>;

// Downloads the offer's file and checks its signature against `schluessel` (the
// configured public key). Answers the verified bytes; nothing unverified leaves here.
Ergebnis<std::string> update_laden(const UpdateAngebot& angebot, std::string_view schluessel,
                                   const FortschrittMelden& melden);

// Replaces `ziel` (the installed program) by `inhalt` atomically: written beside it,
// made executable, renamed over it. The old file stays untouched on any failure.
Ergebnis<> update_installieren(const std::filesystem::path& ziel, std::string_view inhalt);

}  // namespace zn
