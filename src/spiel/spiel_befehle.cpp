#include "spiel/spiel_befehle.hpp"

#include "basis/datei.hpp"
#include "basis/zahl.hpp"
#include "bericht/log.hpp"
#include "leistung/helfer.hpp"
#include "spiel/steam.hpp"

namespace zn {

namespace {

// Log text for the candidates, each as "name (id) [Playtest] – place", joined by " | ". An empty
// list gives "keine".
std::string kandidaten_text(const std::vector<SpielKandidat>& liste) {
  if (liste.empty()) return "keine";
  std::string text;
  for (const auto& k : liste) {
    if (!text.empty()) text += " | ";
    text += k.name + " (" + std::to_string(k.id) + ")";
    if (k.playtest) text += " [Playtest]";
    text += " \u2013 " + pfad_text(k.ort);
  }
  return text;
}

// Starts the helper with the game when the user asked for it and it is not running.
void helfer_mitstarten(plattform::Plattform& p) {
  // The helper starts only when it is installed and not running, its "mitspiel" setting is on, and
  // at least one of "boost" or "sprache" is on. The start's result is discarded, so a helper that
  // fails to start never stops the game start.
  const json status = helfer_status(p);
  const json& e = status["einstellungen"];
  if (ist_wahr(status, "installiert") && !ist_wahr(status, "laeuft") && ist_wahr(e, "mitspiel") &&
      (ist_wahr(e, "boost") || ist_wahr(e, "sprache"))) {
    (void)helfer_starten(p, false);
  }
}

// The opener's error text is passed on unchanged. On success the command's value is JSON null.
Ergebnis<Wert> steam_seite(Umgebung& u, const std::string& adresse) {
  if (auto offen = u.plattform.adresse_oeffnen(adresse); !offen) return fehler(offen.error());
  return Wert{json(nullptr)};
}

}  // namespace

bool ziel_gueltig(std::string_view ziel) {
  const auto doppelpunkt = ziel.rfind(':');
  if (doppelpunkt == std::string_view::npos) return false;
  std::string_view host = ziel.substr(0, doppelpunkt);
  const auto port = zahl_lesen<std::uint16_t>(ziel.substr(doppelpunkt + 1));
  if (!port || *port < 1024) return false;
  // Exactly the fourth part must lack a following dot. "1.2.3:2000" fails at the third part and
  // "1.2.3.4.5:2000" at the fourth, which still has a dot. Each part needs 1 to 3 characters that
  // parse as a uint8.
  for (int teil = 0; teil < 4; ++teil) {
    const auto punkt = host.find('.');
    if ((punkt == std::string_view::npos) != (teil == 3)) return false;
    const std::string_view stueck = host.substr(0, punkt);
    if (stueck.empty() || stueck.size() > 3 || !zahl_lesen<std::uint8_t>(stueck)) return false;
    host = punkt == std::string_view::npos ? std::string_view{} : host.substr(punkt + 1);
  }
  return true;
}

Ergebnis<Wert> befehl_spielen(const Argumente& a, Umgebung& u) {
  const auto kandidaten = steam_kandidaten_finden(u.plattform);
  log_schreiben("Spielstart-Kandidaten: " + kandidaten_text(kandidaten));
  // With no candidate, a second Steam lookup tells "Steam missing" apart from "Steam present but
  // no install of the game".
  if (kandidaten.empty()) {
    if (!steam_pfad(u.plattform)) {
      log_schreiben("Spielstart: Steam nicht gefunden");
      return fehler("kein_steam");
    }
    return fehler("kein_nanos");
  }
  // The front entry is the preferred install, because steam_kandidaten_finden sorts by rank.
  const SpielKandidat& k = kandidaten.front();
  log_schreiben("Spielstart: " + k.name + " (" + std::to_string(k.id) + ")");
  helfer_mitstarten(u.plattform);

  const auto ziel = a.text_opt("ziel");
  const std::string adresse = ziel && ziel_gueltig(*ziel) ? *ziel : u.konfig.spielserver;
  const std::string verbinden = "+connect " + adresse;
  log_schreiben("Spielstart: verbinde mit " + adresse);
  if (auto offen = u.plattform.adresse_oeffnen("steam://rungameid/" + std::to_string(k.id) + "//" + verbinden);
      !offen) {
    log_schreiben("Spielstart fehlgeschlagen: " + offen.error());
    return fehler("steam_start: " + offen.error());
  }
  return Wert{json(k.id)};
}

// Lists the candidates in rank order. The array is empty when Steam or the game is not found.
Ergebnis<Wert> befehl_nanos_pruefen(const Argumente&, Umgebung& u) {
  geordnet liste = geordnet::array();
  for (const auto& k : steam_kandidaten_finden(u.plattform)) {
    geordnet eintrag;
    eintrag["id"] = k.id;
    eintrag["name"] = k.name;
    eintrag["playtest"] = k.playtest;
    eintrag["manifest"] = k.manifest;
    eintrag["ort"] = pfad_text(k.ort);
    liste.push_back(std::move(eintrag));
  }
  return Wert{std::move(liste)};
}

// The store page uses the game's app id, while the install page below uses the playtest's.
Ergebnis<Wert> befehl_nanos_store(const Argumente&, Umgebung& u) {
  return steam_seite(u, "steam://store/" + std::to_string(app_spiel));
}

Ergebnis<Wert> befehl_nanos_installieren(const Argumente&, Umgebung& u) {
  return steam_seite(u, "steam://install/" + std::to_string(app_playtest));
}

}  // namespace zn
