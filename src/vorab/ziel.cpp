/*
 * Finds the folder that asset entries are unpacked into. A chosen folder in the settings comes
 * first. Otherwise each Steam candidate's app manifest is read for its installdir, and the first
 * install that has a "Server" folder gives "Server/Assets".
 */
#include <string>
#include <string_view>

#include "basis/datei.hpp"
#include "basis/utf8.hpp"
#include "spiel/steam.hpp"
#include "vorab/einstellung.hpp"
#include "vorab/ordner.hpp"

namespace zn {

namespace fs = std::filesystem;

namespace {

// The first "installdir" value of an app manifest, lines split at line feeds with a
// carriage return before it dropped.
std::optional<std::string> installdir(std::string_view text) {
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view zeile = text.substr(0, lf);
    if (zeile.ends_with('\r')) zeile.remove_suffix(1);
    if (auto wert = vdf_wert(zeile, "installdir")) return wert;
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> assets_ordner_finden(plattform::Plattform& p, const Konfiguration& konfig) {
  const Einstellung e = einstellung_laden(p, konfig);
  if (e.ort) {
    const fs::path ort = gewaehlter_ordner(*e.ort);
    // Only the parent must exist, since the chosen folder may not have been created yet; the
    // setting is returned as written, not trimmed.
    if (ort.has_parent_path() && ist_ordner(ort.parent_path())) return fs::path(*e.ort);
  }
  for (const SpielKandidat& k : steam_kandidaten_finden(p)) {
    auto inhalt = datei_lesen(k.ort);
    if (!inhalt) continue;
    // Bytes of the manifest that are not UTF-8 are replaced, so a stray byte does not stop the
    // search.
    const auto wert = installdir(utf8_ersetzt(*inhalt));
    if (!wert) continue;
    // The install folder lies in "common" beside the app manifest file.
    const fs::path server = k.ort.parent_path() / "common" / *wert / "Server";
    if (ist_ordner(server)) return server / "Assets";
  }
  return std::nullopt;
}

}  // namespace zn
