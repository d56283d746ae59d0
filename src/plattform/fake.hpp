// A platform for tests that plays whatever the test sets: any folder, registry value,
// free space, memory status or processor count, and a record of what was started or
// opened.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "plattform/plattform.hpp"

namespace zn::plattform {

// Every answer comes from a public field the test assigns beforehand; the start and open calls
// only record their arguments and return the preset results.
class FakePlattform final : public Plattform {
 public:
  std::optional<std::filesystem::path> appdaten;
  // For key "Software\\X" and value "Version" the map key is the root paired with
  // "Software\\X\\Version".
  std::map<std::pair<Registrywurzel, std::string>, std::string> registry;  // key "Schlüssel\\Wert"
  std::set<std::pair<Registrywurzel, std::string>> registry_leer;  // keys without values
  std::optional<std::filesystem::path> steam;
  std::optional<Systemangabe> systemangabe;  // nothing: plays Windows
  // 1 << 40 bytes, 1 TiB free unless the test sets an error or another amount.
  Ergebnis<std::uint64_t> platz = std::uint64_t{1} << 40;
  // 16 GiB in total and 8 GiB available by default.
  Ergebnis<Speicherstatus> speicherstatus = Speicherstatus{16ull << 30, 8ull << 30};
  unsigned cpus = 8;
  std::map<std::string, std::string> env;
  Ergebnis<> start_ergebnis{};
  Ergebnis<> oeffnen_ergebnis{};

  // Guards only `gestartet` and `geoeffnet`, the fields written by calls that may come from
  // several threads; a test reads them under the same lock.
  std::mutex sperre;
  // Each entry holds the program path first, then its arguments.
  std::vector<std::vector<std::string>> gestartet;
  std::vector<std::string> geoeffnet;

  std::optional<std::filesystem::path> lokale_appdaten() override { return appdaten; }
  std::optional<std::string> registry_text(Registrywurzel w, std::string_view schluessel,
                                           std::string_view wert) override {
    auto it = registry.find({w, std::string(schluessel) + "\\" + std::string(wert)});
    if (it == registry.end()) return std::nullopt;
    return it->second;
  }
  // A key exists when it is listed as empty or when any value lies beneath it:
  // "Software\\X\\Version" makes "Software\\X" exist, not "Software\\Y".
  bool registry_schluessel_da(Registrywurzel w, std::string_view schluessel) override {
    if (registry_leer.contains({w, std::string(schluessel)})) return true;
    const std::string praefix = std::string(schluessel) + "\\";
    for (const auto& [k, v] : registry) {
      if (k.first == w && k.second.starts_with(praefix)) return true;
    }
    return false;
  }
  std::optional<std::filesystem::path> steam_client_ordner() override { return steam; }
  std::optional<Systemangabe> system_angabe() override { return systemangabe; }
  Ergebnis<std::uint64_t> freier_platz(const std::filesystem::path&) override { return platz; }
  Ergebnis<Speicherstatus> speicher() override { return speicherstatus; }
  unsigned prozessoren() override { return cpus; }
  Ergebnis<> prozess_starten(const std::filesystem::path& programm,
                             const std::vector<std::string>& argumente) override {
    std::lock_guard lock(sperre);
    std::vector<std::string> aufruf{programm.string()};
    aufruf.insert(aufruf.end(), argumente.begin(), argumente.end());
    gestartet.push_back(std::move(aufruf));
    return start_ergebnis;
  }
  Ergebnis<> adresse_oeffnen(const std::string& adresse) override {
    std::lock_guard lock(sperre);
    geoeffnet.push_back(adresse);
    return oeffnen_ergebnis;
  }
  // Read from the test's `env` map, not from the real environment.
  std::optional<std::string> profilpfad() override { return umgebung("USERPROFILE"); }
  std::optional<std::string> umgebung(std::string_view name) override {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace zn::plattform
