/*
 * Drives the separate helper program through files in its folder under LOCALAPPDATA. Settings go
 * to "einstellungen.json", a stop request is the file "stopp", and the helper's "zustand.json" is
 * read back and also serves as a heartbeat by its write time. `helfer_status` gathers all of this
 * and repairs the settings file on the way. `helfer_starten` clears a stop request and runs that
 * repair before launching the executable. Each `befehl_*` function unpacks arguments and turns the
 * result into JSON null or an error.
 */
#include "leistung/helfer.hpp"

#include <algorithm>
#include <chrono>

#include "basis/datei.hpp"
#include "bericht/log.hpp"

namespace zn {

namespace fs = std::filesystem;

namespace {

// ASCII codes of the letters 'K' and 'V'; K is the default push-to-talk key.
constexpr std::uint32_t taste_k = 75;
constexpr std::uint32_t taste_v = 86;  // V: the game's perspective key
constexpr auto herzschlag = std::chrono::seconds(3);

// Settings to write instead of the ones read, with their log line; nothing to keep them.
std::optional<std::pair<json, std::string>> reparatur(const std::optional<json>& alt, bool installiert) {
  // A missing or unparsable settings file is replaced by a fresh one only when the helper is
  // installed; otherwise nothing is written.
  if (!alt) {
    if (!installiert) return std::nullopt;
    return std::pair{json{{"taste", taste_k}, {"taste_gewaehlt", false}},
                     std::string("Helfer: Einstellungen mit Sprechtaste K angelegt")};
  }
  // Only key V is changed, and only while "taste_gewaehlt" is not true, so a key the user chose
  // stays. Other keys, non-integer keys and non-object files are left as they are.
  if (alt->is_object()) {
    const auto taste = alt->find("taste");
    const bool ist_v = taste != alt->end() && taste->is_number_integer() && *taste == taste_v;
    if (ist_v && !ist_wahr(*alt, "taste_gewaehlt")) {
      json neu = *alt;
      neu["taste"] = taste_k;
      neu["taste_gewaehlt"] = false;
      return std::pair{std::move(neu), std::string("Helfer: Sprechtaste V \u2192 K umgestellt (V ist die Perspektive)")};
    }
  }
  return std::nullopt;
}

// Whether the helper rewrote its state file less than three seconds ago.
bool herzschlag_frisch(const fs::path& zustand) {
  std::error_code ec;
  const auto zeit = fs::last_write_time(zustand, ec);
  if (ec) return false;
  const auto geschrieben = std::chrono::file_clock::to_sys(zeit);
  const auto jetzt = std::chrono::system_clock::now();
  // With the clock before 1970 the age cannot be judged, so the helper is taken as running.
  if (jetzt.time_since_epoch().count() < 0) return true;  // a clock before 1970
  // A write time in the future clamps the age to zero and counts as fresh. For example, written 2
  // s ago is fresh; written 3 s ago is not.
  const auto alter = std::max(jetzt - geschrieben, decltype(jetzt - geschrieben)::zero());
  return alter < herzschlag;
}

Ergebnis<> ordner_anlegen(const fs::path& ordner) {
  std::error_code ec;
  fs::create_directories(ordner, ec);
  if (ec) return fehler(ordner.string() + ": " + ec.message());
  return {};
}

}  // namespace

bool ist_wahr(const json& objekt, const char* schluessel) {
  if (!objekt.is_object()) return false;
  const auto it = objekt.find(schluessel);
  return it != objekt.end() && it->is_boolean() && it->get<bool>();
}

std::optional<fs::path> helfer_exe_pfad(plattform::Plattform& p) {
  const auto lokal = p.umgebung("LOCALAPPDATA");
  if (!lokal) return std::nullopt;
  return fs::path(*lokal) / "Programs" / "ZENARIS-Helfer" / "zenaris-helfer.exe";
}

std::optional<fs::path> helfer_ordner(plattform::Plattform& p) {
  const auto lokal = p.umgebung("LOCALAPPDATA");
  if (!lokal) return std::nullopt;
  return fs::path(*lokal) / "ZENARIS-Helfer";
}

std::optional<json> json_datei_lesen(const std::optional<fs::path>& ordner, const std::string& name) {
  if (!ordner) return std::nullopt;
  auto text = datei_lesen(*ordner / name);
  if (!text) return std::nullopt;
  auto wert = json_lesen(*text);
  if (!wert) return std::nullopt;
  return std::move(*wert);
}

json helfer_status(plattform::Plattform& p) {
  const auto exe = helfer_exe_pfad(p);
  std::error_code ec;
  // An error from `exists` counts as not installed.
  const bool installiert = exe && fs::exists(*exe, ec);
  const auto ordner = helfer_ordner(p);
  std::optional<json> einstellungen = json_datei_lesen(ordner, "einstellungen.json");
  // Without LOCALAPPDATA nothing can be read, so every field is empty or false.
  if (!ordner) {
    return json{{"einstellungen", nullptr}, {"installiert", false}, {"laeuft", false}, {"zustand", nullptr}};
  }
  // The answer shows the repaired settings only when creating the folder and writing the file both
  // succeeded; on any failure it keeps what was read.
  if (auto neu = reparatur(einstellungen, installiert)) {
    if (ordner_anlegen(*ordner)) {
      auto text = json_schreiben(neu->first);
      if (text && datei_schreiben(*ordner / "einstellungen.json", *text)) {
        log_schreiben(neu->second);
        einstellungen = std::move(neu->first);
      }
    }
  }
  const auto zustand = json_datei_lesen(ordner, "zustand.json");
  return json{{"einstellungen", einstellungen.value_or(json(nullptr))},
              {"installiert", installiert},
              {"laeuft", herzschlag_frisch(*ordner / "zustand.json")},
              {"zustand", zustand.value_or(json(nullptr))}};
}

Ergebnis<> helfer_starten(plattform::Plattform& p, bool test) {
  const auto exe = helfer_exe_pfad(p);
  if (!exe) return fehler("kein Ordner");
  std::error_code ec;
  if (!fs::exists(*exe, ec)) return fehler("nicht_installiert");
  // Errors here are ignored. A stop request left from earlier is removed before the launch.
  if (const auto ordner = helfer_ordner(p)) fs::remove(*ordner / "stopp", ec);
  (void)helfer_status(p);  // its settings repair takes effect before the start
  std::vector<std::string> argumente;
  if (test) argumente.emplace_back("--test");
  // The platform's error text is passed on unchanged.
  if (auto gestartet = p.prozess_starten(*exe, argumente); !gestartet) return fehler(gestartet.error());
  log_schreiben(test ? "Helfer gestartet (Test)" : "Helfer gestartet");
  return {};
}

Ergebnis<> helfer_stoppen(plattform::Plattform& p) {
  const auto ordner = helfer_ordner(p);
  if (!ordner) return fehler("kein Ordner");
  if (auto angelegt = ordner_anlegen(*ordner); !angelegt) return angelegt;
  return datei_schreiben(*ordner / "stopp", "1");
}

Ergebnis<> helfer_einstellen(plattform::Plattform& p, const HelferWunsch& w) {
  const auto ordner = helfer_ordner(p);
  if (!ordner) return fehler("kein Ordner");
  if (auto angelegt = ordner_anlegen(*ordner); !angelegt) return angelegt;
  // Out-of-range values are corrected rather than refused. "nachhall" 50 becomes 100 and 5000
  // becomes 3000; "schwelle" 250 becomes 100; "taste" 0 or 255 becomes 75 (K); a missing
  // "gewaehlt" becomes false.
  const json einstellungen{
      {"boost", w.boost},
      {"mitspiel", w.mitspiel},
      {"nachhall", std::clamp<std::uint32_t>(w.nachhall, 100, 3000)},
      {"schwelle", std::min<std::uint32_t>(w.schwelle, 100)},
      {"sprache", w.sprache},
      {"taste", w.taste >= 1 && w.taste <= 254 ? w.taste : taste_k},
      {"taste_gewaehlt", w.gewaehlt.value_or(false)},
  };
  // Unlike the repair, this rewrites the whole file, so keys other than these seven are dropped.
  return datei_schreiben(*ordner / "einstellungen.json", einstellungen.dump());
}

Ergebnis<Wert> befehl_helfer_status(const Argumente&, Umgebung& u) { return Wert{helfer_status(u.plattform)}; }

Ergebnis<Wert> befehl_helfer_starten(const Argumente& a, Umgebung& u) {
  if (auto r = helfer_starten(u.plattform, a.wahr("test")); !r) return fehler(r.error());
  return Wert{json(nullptr)};
}

Ergebnis<Wert> befehl_helfer_stoppen(const Argumente&, Umgebung& u) {
  if (auto r = helfer_stoppen(u.plattform); !r) return fehler(r.error());
  return Wert{json(nullptr)};
}

Ergebnis<Wert> befehl_helfer_einstellen(const Argumente& a, Umgebung& u) {
  // Aggregate initialisation follows the field order of `HelferWunsch`: boost, sprache, taste,
  // schwelle, nachhall, mitspiel, gewaehlt. Reordering either side would silently swap values.
  const HelferWunsch w{a.wahr("boost"),    a.wahr("sprache"),  a.u32("taste"),         a.u32("schwelle"),
                       a.u32("nachhall"), a.wahr("mitspiel"), a.wahr_opt("gewaehlt")};
  if (auto r = helfer_einstellen(u.plattform, w); !r) return fehler(r.error());
  return Wert{json(nullptr)};
}

}  // namespace zn
