/*
 * Finds the game's Steam installs. The client folder comes from the registry or the platform,
 * libraryfolders.vdf adds further libraries, and each library's steamapps folder is scanned for
 * appmanifest_*.acf files. manifest_lesen keeps the manifests whose app id or normalised name
 * names the game. Candidates are deduplicated by app id, keeping the first one found, then stably
 * sorted by rank so the playtest app comes first and the main game last. spiel_lokale_daten reuses
 * the list to locate the data folder inside a compatibility prefix.
 */
#include "spiel/steam.hpp"

#include <algorithm>

#include "basis/datei.hpp"
#include "basis/utf8.hpp"
#include "basis/zahl.hpp"
#include "bericht/log.hpp"

namespace zn {

namespace fs = std::filesystem;

namespace {

// manifest_lesen rejects this app id whatever its manifest's name says.
constexpr std::uint32_t app_nie = 1936830;

// Compared component by component; a trailing separator does not count.
bool gleiche_bibliothek(const fs::path& a, const fs::path& b) {
  // Iterating a path with a trailing separator yields an empty last element. Dropping empty
  // elements makes "/a/b/" equal "/a/b". The comparison stays case-sensitive.
  auto teile = [](const fs::path& p) {
    std::vector<fs::path> t;
    for (const auto& teil : p) {
      if (!teil.empty()) t.push_back(teil);
    }
    return t;
  };
  return teile(a) == teile(b);
}

std::string entfernen(std::string text, std::string_view was) {
  // The search resumes at the same position, because the characters after an erased match shift
  // into it.
  for (auto pos = text.find(was); pos != std::string::npos; pos = text.find(was, pos)) text.erase(pos, was.size());
  return text;
}

// Lower ranks sort first: 0 for the playtest app id, 1 for any other install named as a playtest,
// 2 for the rest, 3 for the main game.
int kandidat_rang(const SpielKandidat& k) {
  if (k.id == app_playtest) return 0;
  if (k.playtest) return 1;
  return k.id == app_spiel ? 3 : 2;
}

std::vector<fs::path> bibliotheken(const fs::path& steam) {
  // The client folder is always the first library. A missing libraryfolders.vdf leaves it as the
  // only one.
  std::vector<fs::path> liste{steam};
  if (auto vdf = datei_lesen(steam / "steamapps" / "libraryfolders.vdf")) {
    const std::string text = utf8_ersetzt(*vdf);
    for (auto zeile : zeilen_teilen(text)) {
      if (auto pfad = vdf_wert(zeile, "path")) liste.emplace_back(*pfad);
    }
  }
  std::vector<fs::path> ohne_folgen;
  // Only a repeat that directly follows the same library is dropped, such as the client folder
  // when the file lists it first. Repeats further on stay, and their manifests are later dropped
  // by the app id check.
  for (auto& b : liste) {
    if (ohne_folgen.empty() || !gleiche_bibliothek(ohne_folgen.back(), b)) ohne_folgen.push_back(std::move(b));
  }
  return ohne_folgen;
}

// One install from one app manifest, when the manifest names the game.
std::optional<SpielKandidat> manifest_lesen(const fs::path& manifest) {
  auto bytes = datei_lesen(manifest);
  if (!bytes) return std::nullopt;
  const std::string text = utf8_ersetzt(*bytes);
  std::uint32_t id = 0;
  std::optional<std::string> name;
  // Each "appid" line overwrites the id, so the last one counts; an unparsable value gives 0. The
  // name is taken from the first non-empty "name" line.
  for (auto zeile : zeilen_teilen(text)) {
    if (auto wert = vdf_wert(zeile, "appid")) id = zahl_lesen<std::uint32_t>(*wert).value_or(0);
    if (!name) {
      if (auto wert = vdf_wert(zeile, "name"); wert && !wert->empty()) name = std::move(*wert);
    }
  }
  // Lower-casing and removing ™ and ® lets "nanos world™" match "nanos world".
  const std::string normal = entfernen(entfernen(klein_unicode(name.value_or("")), "\u2122"), "\u00AE");
  const auto enthaelt = [&](std::string_view w) { return normal.find(w) != std::string::npos; };
  if (id == 0 || id == app_nie) return std::nullopt;
  if (!enthaelt("nanos world") && !enthaelt("nanosworld") && id != app_playtest && id != app_spiel) {
    return std::nullopt;
  }
  // This check also applies to the game's and playtest's own ids: any name with "dedicated" or
  // "server" is rejected.
  if (enthaelt("dedicated") || enthaelt("server")) return std::nullopt;
  SpielKandidat k;
  k.id = id;
  k.name = name.value_or("");
  k.playtest = id == app_playtest || enthaelt("playtest");
  k.manifest = true;
  k.ort = manifest;
  return k;
}

}  // namespace

std::optional<fs::path> steam_pfad(plattform::Plattform& p) {
  using plattform::Registrywurzel;
  // The user's SteamPath is tried before the machine's InstallPath. Every forward slash in a
  // registry value becomes a backslash. The client folder returned by the platform is used
  // unchanged.
  auto wert = p.registry_text(Registrywurzel::aktueller_benutzer, "Software\\Valve\\Steam", "SteamPath");
  if (!wert) wert = p.registry_text(Registrywurzel::lokale_maschine, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath");
  if (wert) {
    std::replace(wert->begin(), wert->end(), '/', '\\');
    return fs::path(*wert);
  }
  // Systems without the registry entry: the Steam client's own folder.
  return p.steam_client_ordner();
}

// The line must begin, after trimming, with the key in quotes; `"pathx"` does not match key
// "path". The value runs from the next quote to the last quote on the line, so a line with only
// one quote after the key gives nothing. Doubled backslashes collapse: `"path" "D:\\Lib"` gives
// D:\Lib, and four backslashes give two.
std::optional<std::string> vdf_wert(std::string_view zeile, std::string_view schluessel) {
  zeile = leer_kuerzen(zeile);
  const std::string kopf = "\"" + std::string(schluessel) + "\"";
  if (!zeile.starts_with(kopf)) return std::nullopt;
  const std::string_view rest = zeile.substr(kopf.size());
  const auto auf = rest.find('"');
  const auto zu = rest.rfind('"');
  if (auf == std::string_view::npos || zu == auf) return std::nullopt;
  std::string wert(rest.substr(auf + 1, zu - auf - 1));
  for (auto pos = wert.find("\\\\"); pos != std::string::npos; pos = wert.find("\\\\", pos + 1)) {
    wert.erase(pos, 1);
  }
  return wert;
}

std::vector<SpielKandidat> steam_kandidaten_finden(plattform::Plattform& p, bool protokollieren) {
  const auto steam = steam_pfad(p);
  if (!steam) return {};
  const auto libs = bibliotheken(*steam);
  if (protokollieren) {
    std::string liste;
    for (const auto& b : libs) liste += (liste.empty() ? "" : " | ") + pfad_text(b);
    log_schreiben("Steam-Bibliotheken: " + liste);
  }

  std::vector<SpielKandidat> kandidaten;
  for (const auto& bibliothek : libs) {
    std::error_code ec;
    // A library whose steamapps folder cannot be opened is skipped. An error while iterating ends
    // that library's scan, and the next library is tried.
    fs::directory_iterator it(bibliothek / "steamapps", ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const std::string datei = it->path().filename().string();
      if (!datei.starts_with("appmanifest_") || !datei.ends_with(".acf")) continue;
      auto k = manifest_lesen(it->path());
      if (!k) continue;
      // The first manifest found for an app id wins, so the client's own library beats later ones.
      const bool schon_da = std::any_of(kandidaten.begin(), kandidaten.end(),
                                        [&](const SpielKandidat& d) { return d.id == k->id; });
      if (!schon_da) kandidaten.push_back(std::move(*k));
    }
  }
  // A stable sort keeps discovery order among candidates of equal rank.
  std::stable_sort(kandidaten.begin(), kandidaten.end(), [](const SpielKandidat& a, const SpielKandidat& b) {
    return kandidat_rang(a) < kandidat_rang(b);
  });
  return kandidaten;
}

std::optional<fs::path> spiel_lokale_daten(plattform::Plattform& p) {
  if (auto lokal = p.umgebung("LOCALAPPDATA")) return fs::path(*lokal);
  // Logging is off here. The result is the first candidate, in rank order, whose prefix folder
  // exists.
  for (const auto& k : steam_kandidaten_finden(p, false)) {
    // The manifest lies in the library's "steamapps".
    const fs::path lokal = k.ort.parent_path() / "compatdata" / std::to_string(k.id) / "pfx" / "drive_c" / "users" /
                           "steamuser" / "AppData" / "Local";
    std::error_code ec;
    if (fs::is_directory(lokal, ec)) return lokal;
  }
  return std::nullopt;
}

}  // namespace zn
