// The page's updater operations (check, download, install) over the update module, for
// both shells: offers found by a check are kept under an id, verified downloads until
// they are installed.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "basis/json.hpp"
#include "huelle/gemeinsam/update.hpp"
#include "laufzeit/konfiguration.hpp"

namespace zn {

class Aktualisierer {
 public:
  // `programm`: the installed launcher that an install replaces; empty when this shell
  // has none (the install then fails).
  Aktualisierer(const Konfiguration& konfig, std::filesystem::path programm);

  // Emits one progress event to the page: the payload of the internal update event.
  using Melden = std::function<void(const json& nutzlast)>;

  // "updater:check" → null or {id, version, currentVersion, body, date, rawJson};
  // "updater:download" {update, lauf} → {ereignisse: number of events emitted};
  // "updater:install" {update} → null. Blocks on the network: call off the main thread.
  Ergebnis<json> ausfuehren(std::string_view op, const json& args, const Melden& melden);

 private:
  const Konfiguration& konfig_;
  std::filesystem::path programm_;
  std::mutex sperre_;
  std::map<std::string, UpdateAngebot> angebote_;
  std::map<std::string, std::string> geladen_;
  unsigned zaehler_ = 0;
};

}  // namespace zn
