// Discovery of the game's installs in the user's Steam libraries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plattform/plattform.hpp"

namespace zn {

// Steam's app ids of the game and of its playtest.
inline constexpr std::uint32_t app_spiel = 1841660;
inline constexpr std::uint32_t app_playtest = 2189700;

struct SpielKandidat {
  std::uint32_t id = 0;
  std::string name;
  bool playtest = false;
  bool manifest = true;
  std::filesystem::path ort;  // the app manifest in which the install was found
};

// The Steam client's folder, or nothing.
std::optional<std::filesystem::path> steam_pfad(plattform::Plattform& p);

// The value of `schluessel` on one line of a Valve key-value file, or nothing.
std::optional<std::string> vdf_wert(std::string_view zeile, std::string_view schluessel);

// The game's installs in order of preference; empty when Steam is not found. With
// `protokollieren` the libraries found are written to the launcher log.
std::vector<SpielKandidat> steam_kandidaten_finden(plattform::Plattform& p, bool protokollieren = true);

// The game's local application data folder: LOCALAPPDATA where it is set (Windows);
// otherwise the one inside Steam's compatibility prefix of the first install that has
// one, "<library>/steamapps/compatdata/<app id>/pfx/drive_c/users/steamuser/AppData/Local"
// (Linux, where the game runs under Steam's compatibility layer). Nothing when neither
// is there.
std::optional<std::filesystem::path> spiel_lokale_daten(plattform::Plattform& p);

}  // namespace zn
