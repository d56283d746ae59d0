/*
 * Commands for vorab runs over the packs of the server's index. Start runs vorab_kern_lauf on a
 * worker, with a configuration built from folders and settings. Pause sets the flag shared with
 * that run. Einstellen and ort rewrite the stored settings, and stand compares the index with the
 * local state files. One optional state behind one mutex records whether a run is active and holds
 * its last progress record. fortschritt_senden updates that record and forwards it to the shell as
 * event "vorab". Start refuses while a run is active, and the run clears the flag before sending
 * its final record.
 */
#include "vorab/befehle.hpp"

#include <mutex>
#include <optional>

#include "acp/proxy.hpp"
#include "basis/datei.hpp"
#include "basis/utf8.hpp"
#include "basis/zahl.hpp"
#include "bericht/log.hpp"
#include "leistung/spiel_log.hpp"
#include "vorab/einstellung.hpp"
#include "vorab/ordner.hpp"
#include "vorab_kern/lauf.hpp"

namespace zn {

namespace fs = std::filesystem;

namespace {

// Present from the first successful `vorab_start` on. The lock is held only to copy or
// replace values.
struct VorabZustand {
  // The last record sent, for stand to report; replaced on every progress message.
  VorabMeldung letzte;
  // Shared with the running task and replaced by a fresh false flag at each start, so a pause
  // never carries over into the next run.
  std::shared_ptr<std::atomic<bool>> pause;
  // True from a successful start until its task has finished.
  bool aktiv = false;
};

std::mutex zustand_sperre;
std::optional<VorabZustand> zustand;

// Active flag and a copy of the last record; false and nothing while the state is absent.
std::pair<bool, std::optional<VorabMeldung>> zustand_lesen() {
  // The values are copied under the lock, so callers use them without holding it.
  std::lock_guard lock(zustand_sperre);
  if (!zustand) return {false, std::nullopt};
  return {zustand->aktiv, zustand->letzte};
}

// A folder's path as text for the page; bytes that are not UTF-8 become U+FFFD.
json pfad_oder_null(const std::optional<fs::path>& p) { return p ? json(utf8_ersetzt(p->string())) : json(nullptr); }

// The same rule as the engine's: only such names become folders and file names.
bool pack_name_tauglich(std::string_view name) {
  // A name must be 1 to 64 characters of '-', digits or lower-case ASCII letters. A name such as
  // "../x" therefore never becomes part of a path; stand counts such an entry as missing.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    if (!(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))) return false;
  }
  return true;
}

Stand stand_datei_lesen(const fs::path& pfad) {
  // A missing, unreadable or unparsable state file gives a default Stand.
  auto bytes = datei_lesen(pfad);
  if (!bytes) return {};
  auto s = stand_lesen(*bytes);
  return s ? std::move(*s) : Stand{};
}

}  // namespace

void fortschritt_senden(Umgebung& u, const VorabMeldung& m) {
  {
    std::lock_guard lock(zustand_sperre);
    // The record is stored before the event is sent. Before the first start only the event goes
    // out.
    if (zustand) zustand->letzte = m;
  }
  u.huelle.ereignis_senden("vorab", meldung_json(m));
}

Ergebnis<Index> index_laden(Umgebung& u) {
  auto antwort = sternwacht_anfrage(u, "GET", "/vorab", std::nullopt, std::nullopt);
  if (!antwort) return fehler(antwort.error());
  // 503 becomes "spaeter", 403 becomes "whitelist", and any other non-200 status becomes "Status
  // N".
  if (antwort->status == 503) return fehler("spaeter");
  if (antwort->status == 403) return fehler("whitelist");
  if (antwort->status != 200) return fehler("Status " + std::to_string(antwort->status));
  // A body that is no JSON at all reads as null, as the proxy gave it; any other is read
  // from its text, where a key given twice is still visible.
  auto index = antwort->daten.is_null() ? index_lesen(antwort->daten) : index_text_lesen(antwort->koerper);
  if (!index) return fehler("index: " + index.error());
  // The index's base must begin with the configured server followed by "/vorab/", else the error
  // is "basis".
  if (!index->basis.starts_with(u.konfig.sternwacht + "/vorab/")) return fehler("basis");
  return index;
}

// Runs on the worker thread. The callbacks capture the environment by reference, so it must
// outlive the run.
void vorab_aufgabe(Umgebung& u, std::shared_ptr<std::atomic<bool>> pause, bool tief) {
  VorabMeldung ende;
  try {
    const LaufKonfig konfig{
        .ziel = assets_ordner_finden(u.plattform, u.konfig),
        .pakete = packages_ordner(u.plattform),
        .stand_ordner = vorab_ordner(u.plattform, u.konfig),
        .einstellung = einstellung_laden(u.plattform, u.konfig),
        .tief = tief,
        .index_holen = [&u] { return index_laden(u); },
        .melden = [&u](const VorabMeldung& m) { fortschritt_senden(u, m); },
        .pause = std::move(pause),
        .plattform = u.plattform,
        .blockierend = u.laufzeit.blockierend,
    };
    auto ergebnis = vorab_kern_lauf(konfig);
    if (ergebnis) {
      ende = std::move(*ergebnis);
    } else {
      // Errors beginning with "voll" keep their own phase; all others become "fehler".
      ende.phase = ergebnis.error().starts_with("voll") ? "voll" : "fehler";
      ende.text = ergebnis.error();
    }
  } catch (const std::exception& e) {
    // Whatever went wrong, the run ends and the state is not left active.
    ende = VorabMeldung{};
    ende.phase = "fehler";
    ende.text = e.what();
  }
  log_schreiben("Vorab: Ende " + ende.phase + " " + ende.text);
  {
    std::lock_guard lock(zustand_sperre);
    // The active flag is cleared before the final event, so a start issued in answer to that event
    // is accepted.
    if (zustand) zustand->aktiv = false;
  }
  fortschritt_senden(u, ende);
}

Ergebnis<Wert> befehl_vorab_start(const Argumente& a, Umgebung& u) {
  // Refused with "nanos" while the game is open.
  if (nanos_offen(u.plattform)) return fehler("nanos");
  auto pause = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(zustand_sperre);
    // The check and the setting happen under one lock, so two concurrent starts cannot both pass.
    // The new run begins with the record phase "pruefen".
    if (zustand && zustand->aktiv) return fehler("laeuft");
    VorabMeldung start;
    start.phase = "pruefen";
    zustand = VorabZustand{std::move(start), pause, true};
  }
  u.laufzeit.arbeiter.starten([&u, pause, tief = a.wahr("tief")] { vorab_aufgabe(u, pause, tief); });
  return Wert{json(nullptr)};
}

Ergebnis<Wert> befehl_vorab_pause(const Argumente&, Umgebung&) {
  std::lock_guard lock(zustand_sperre);
  // Without a state the answer is false. Otherwise the flag is set even after a run has ended, and
  // the answer says whether a run was active.
  if (!zustand) return Wert{json(false)};
  zustand->pause->store(true);
  return Wert{json(zustand->aktiv)};
}

Ergebnis<Wert> befehl_vorab_einstellen(const Argumente& a, Umgebung& u) {
  Einstellung e = einstellung_laden(u.plattform, u.konfig);
  const auto automatisch = a.wahr_opt("auto");
  const auto parallel = a.u64_opt("parallel");
  const auto grenze = a.u64_opt("grenzeMb");
  // A given "auto" is stored. The parallel count and the limit are rewritten when either is given
  // or "auto" is absent. {"auto": true} alone keeps both stored values, while an empty call clears
  // both. The parallel count is clamped to 1 to 12, so 20 becomes 12 and 0 becomes 1. A limit of 0
  // MB is stored as none.
  if (automatisch) e.automatisch = automatisch;
  if (parallel || grenze || !automatisch) {
    e.parallel = parallel ? std::optional<std::uint64_t>(std::clamp<std::uint64_t>(*parallel, 1, 12)) : std::nullopt;
    e.grenze_mb = grenze && *grenze > 0 ? grenze : std::nullopt;
  }
  if (auto r = einstellung_speichern(u.plattform, u.konfig, e); !r) return fehler(r.error());
  return Wert{json(nullptr)};
}

Ergebnis<Wert> befehl_vorab_ort(const Argumente& a, Umgebung& u) {
  Einstellung e = einstellung_laden(u.plattform, u.konfig);
  if (const auto ort = a.text_opt("ort")) {
    const fs::path p = gewaehlter_ordner(*ort);
    // The chosen path must be absolute and not a bare root, and its parent must be an existing
    // folder; the folder itself need not exist yet. The text is stored as given, not the resolved
    // path.
    if (!p.is_absolute() || !p.has_relative_path() || !ist_ordner(p.parent_path())) return fehler("ordner");
    e.ort = *ort;
  } else {
    // Without "ort" the custom place is removed.
    e.ort.reset();
  }
  if (auto r = einstellung_speichern(u.plattform, u.konfig, e); !r) return fehler(r.error());
  return Wert{json{{"ziel", pfad_oder_null(assets_ordner_finden(u.plattform, u.konfig))}, {"eigen", e.ort.has_value()}}};
}

Ergebnis<Wert> befehl_vorab_stand(const Argumente&, Umgebung& u) {
  const auto ziel = assets_ordner_finden(u.plattform, u.konfig);
  const auto [aktiv, letzte] = zustand_lesen();
  auto index = index_laden(u);
  // A failed index load is not a command error. The page still gets the error, the target and the
  // running flag.
  if (!index) return Wert{json{{"fehler", index.error()}, {"ziel", pfad_oder_null(ziel)}, {"laeuft", aktiv}}};
  const auto vorab = vorab_ordner(u.plattform, u.konfig);
  if (!vorab) return fehler(vorab.error());
  const auto pakete = packages_ordner(u.plattform);

  std::uint64_t fehlen = 0;
  std::uint64_t fehlt_roh = 0;
  std::uint64_t fehlt_gepackt = 0;
  bool update = false;
  for (const PackIndex& e : eintraege_sammeln(*index)) {
    const bool paket = e.art == "paket";
    // Packages are skipped entirely when there is no packages folder.
    if (paket && !pakete) continue;
    const bool tauglich = pack_name_tauglich(e.pack);
    const Stand stand = tauglich ? stand_datei_lesen(*vorab / "stand" / (eintrag_schluessel(e) + ".json")) : Stand{};
    // Any non-package entry with a recorded state version marks the result as an update.
    if (stand.version != 0 && !paket) update = true;
    bool da = false;
    if (tauglich && paket) {
      da = ist_ordner(*pakete / e.pack);
    } else if (tauglich && ziel) {
      da = ist_datei(*ziel / e.pack / "Assets.toml") || ist_ordner(*ziel / e.pack);
    }
    // An entry is counted as missing unless it is present on disk with a state whose version and
    // fingerprint both match the index.
    if (da && stand.version == e.version && stand.fingerabdruck == e.fingerabdruck) continue;
    ++fehlen;
    fehlt_roh = summe_kappen(fehlt_roh, e.groesse);
    fehlt_gepackt = summe_kappen(fehlt_gepackt, e.gepackt);
  }

  const Einstellung einstellung = einstellung_laden(u.plattform, u.konfig);
  std::optional<std::uint64_t> frei;
  if (ziel) frei = freier_platz(u.plattform, *ziel);
  return Wert{json{
      {"ziel", pfad_oder_null(ziel)},
      {"frei", frei ? json(*frei) : json(nullptr)},
      {"eigen", einstellung.ort.has_value()},
      {"packs", index->packs.size() + index->pakete.size()},
      {"gepackt", index->gepackt},
      {"groesse", index->groesse},
      {"whitelist", index->whitelist ? json(*index->whitelist) : json(nullptr)},
      {"fehlt_gepackt", fehlt_gepackt},
      {"fehlt_roh", fehlt_roh},
      {"packs_fehlen", fehlen},
      {"laeuft", aktiv},
      {"letzte", letzte ? json(meldung_json(*letzte)) : json(nullptr)},
      {"update", update},
      {"auto", einstellung.automatisch.value_or(true)},
      {"spiel", nanos_offen(u.plattform)},
  }};
}

}  // namespace zn

namespace zn::test {

// Drops the state so the next test starts as if nothing had run. A task still running is not
// stopped.
void vorab_zustand_zuruecksetzen() {
  std::lock_guard lock(zustand_sperre);
  zustand.reset();
}

}  // namespace zn::test
