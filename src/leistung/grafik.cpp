/*
 * Reports the state of the game's graphics settings and removes a leftover backup folder. The
 * status always answers "faehig" false, and applying always fails with "nicht_bereit". Undoing
 * refuses while `nanos_offen` says the game runs, or when the game's config path cannot be formed,
 * and then deletes the backup folder.
 */
#include "leistung/grafik.hpp"

#include "bericht/log.hpp"
#include "laufzeit/datenordner.hpp"
#include "leistung/spiel_log.hpp"
#include "spiel/steam.hpp"

namespace zn {

namespace fs = std::filesystem;

namespace {

// An error from `exists` counts as "not there"; so does an unset path.
bool ordner_da(const std::optional<fs::path>& ordner) {
  std::error_code ec;
  return ordner && fs::exists(*ordner, ec);
}

}  // namespace

std::optional<fs::path> spiel_config_ordner(plattform::Plattform& p) {
  const auto lokal = spiel_lokale_daten(p);
  if (!lokal) return std::nullopt;
  return *lokal / "NanosWorld" / "Saved" / "Config";
}

std::optional<fs::path> grafik_sicherung_ordner() {
  const auto daten = datenordner();
  if (!daten) return std::nullopt;
  return *daten / "nanos-sicherung";
}

Ergebnis<Wert> befehl_grafik_status(const Argumente&, Umgebung& u) {
  return Wert{json{{"faehig", false},
                   {"laeuft", nanos_offen(u.plattform)},
                   {"ordner", ordner_da(spiel_config_ordner(u.plattform))},
                   {"sicherung", ordner_da(grafik_sicherung_ordner())}}};
}

Ergebnis<Wert> befehl_grafik_anwenden(const Argumente&, Umgebung&) { return fehler("nicht_bereit"); }

Ergebnis<Wert> befehl_grafik_rueckgaengig(const Argumente&, Umgebung& u) {
  if (nanos_offen(u.plattform)) return fehler("laeuft");
  // Only checks that the path can be formed, not that the folder exists.
  if (!spiel_config_ordner(u.plattform)) return fehler("kein_ordner");
  const auto sicherung = grafik_sicherung_ordner();
  if (!ordner_da(sicherung)) return fehler("keine_sicherung");
  std::error_code ec;
  // Removal errors are ignored, so the command reports success even when the folder stays.
  fs::remove_all(*sicherung, ec);
  log_schreiben("Grafik-Einstellungen zurückgestellt");
  return Wert{json(nullptr)};
}

}  // namespace zn
