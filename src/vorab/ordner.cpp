#include "vorab/ordner.hpp"

#include "spiel/steam.hpp"

namespace zn {

namespace fs = std::filesystem;

Ergebnis<fs::path> vorab_ordner(plattform::Plattform& p, const Konfiguration& konfig) {
  const auto lokal = p.lokale_appdaten();
  if (!lokal) return fehler("Ordner der lokalen Anwendungsdaten unbekannt");
  const fs::path ordner = *lokal / konfig.kennung / "vorab";
  std::error_code ec;
  fs::create_directories(ordner / "stand", ec);
  if (ec) return fehler((ordner / "stand").string() + ": " + ec.message());
  return ordner;
}

std::optional<fs::path> packages_ordner(plattform::Plattform& p) {
  // The game's own local data, where its logs and settings lie too: under Proton that is
  // the compatibility prefix, not the launcher's data folder.
  const auto lokal = spiel_lokale_daten(p);
  if (!lokal) return std::nullopt;
  return *lokal / "NanosWorld" / "Saved" / "Packages";
}

}  // namespace zn
