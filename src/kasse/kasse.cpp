/*
 * These commands open, close and query the checkout window, always under the label "kasse".
 * Opening checks the address against the configured checkout domain and asks any earlier window of
 * that label to close. It then creates a new window, owned by `main` when `main` exists, whose
 * every navigation passes through kasse_navigation_pruefen.
 */
#include "kasse/kasse.hpp"

#include "bericht/log.hpp"
#include "huelle/gemeinsam/navigation.hpp"

namespace zn {

namespace {
constexpr std::string_view kasse_label = "kasse";
}  // namespace

Ergebnis<Wert> befehl_kasse_oeffnen(const Argumente& a, Umgebung& u) {
  const auto adresse = kasse_adresse_pruefen(a.text("url"), u.konfig.kasse_domain);
  if (!adresse) return fehler("adresse");
  // A checkout window that is already open is asked to close first, and the result of that request
  // is ignored.
  if (u.huelle.fenster_da(kasse_label)) (void)u.huelle.fenster_schliessen(kasse_label);
  FensterAuftrag auftrag{
      .label = std::string(kasse_label),
      .url = *adresse,
      .titel = "ZENARIS · Kasse",
      .breite = 560,
      .hoehe = 780,
      .min_breite = 420,
      .min_hoehe = 560,
      .besitzer = u.huelle.fenster_da(u.konfig.fenster_main.label) ? u.konfig.fenster_main.label : "",
      .navigationsfilter = kasse_navigation_pruefen,
  };
  if (auto erstellt = u.huelle.fenster_erstellen(auftrag); !erstellt) return fehler(erstellt.error());
  log_schreiben("Kasse geöffnet");
  return Wert{json(nullptr)};
}

// Answers false when no checkout window exists, and true once the close was requested.
Ergebnis<Wert> befehl_kasse_schliessen(const Argumente&, Umgebung& u) {
  if (!u.huelle.fenster_da(kasse_label)) return Wert{json(false)};
  (void)u.huelle.fenster_schliessen(kasse_label);
  return Wert{json(true)};
}

Ergebnis<Wert> befehl_kasse_offen(const Argumente&, Umgebung& u) {
  return Wert{json(u.huelle.fenster_da(kasse_label))};
}

}  // namespace zn
