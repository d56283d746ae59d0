// Start and error reports to the Sternwacht service, the pending crash report, the
// switches for reports, the installation id and the system's version text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "basis/json.hpp"
#include "laufzeit/befehle.hpp"
#include "laufzeit/konfiguration.hpp"
#include "plattform/plattform.hpp"

namespace zn {

// "Windows {major} {DisplayVersion} ({CurrentBuild})" from the registry; "Windows" when
// the key cannot be opened.
std::string windows_version(plattform::Plattform& p);

// The report's `system` object: on Windows arch "x86_64", os "windows" and the text of
// `windows_version`; elsewhere what the system says of itself.
json system_objekt(plattform::Plattform& p);

// The system's version text for the page: `windows_version` on Windows, the
// distribution's name and version elsewhere.
std::string system_text(plattform::Plattform& p);

// The installation id from "installation.txt", made and kept on first use; "" while
// the data folder is unset.
std::string installationskennung();

// True when the data folder is set and holds no "berichte-aus".
bool berichte_an();

// A report without `fehler` and `log`.
json bericht_bauen(plattform::Plattform& p, const Konfiguration& k, std::string_view art, std::string_view sprache);

struct Zustellung {
  bool zugestellt = false;
  std::uint16_t status = 0;  // the HTTP status; 0 when no answer arrived
};

// POSTs the report to the report endpoint (8 s for the whole request).
Zustellung bericht_senden(const Konfiguration& k, const json& bericht);

// Writes the report as the pending one ("bericht-ausstehend.json"), replacing an older
// one; failures and an unset data folder are ignored.
void bericht_ablegen(const json& bericht);

// The language tag of a start report: only "-", digits and ASCII letters, at most 16.
std::string sprache_kuerzen(std::string_view sprache);

Ergebnis<Wert> befehl_bericht_fehler(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_bericht_start(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_berichte_einstellen(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_berichte_an(const Argumente&, Umgebung&);
Ergebnis<Wert> befehl_spielberichte(const Argumente&, Umgebung&);

}  // namespace zn
