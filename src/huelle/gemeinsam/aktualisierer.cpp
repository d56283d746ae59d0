/*
 * Runs the page's update operations with state kept between calls: a check stores the offer under
 * a new id u1, u2 and so on, a download fetches that offer by id and keeps the verified content
 * under the same id, and install replaces the program with that content. The maps and counter are
 * guarded by sperre_, which is released while network or disk work runs.
 */
#include "huelle/gemeinsam/aktualisierer.hpp"

namespace zn {

namespace {

// A missing or non-string argument, or args that are not an object, give "", which matches no
// stored id.
std::string text_arg(const json& args, const char* name) {
  if (args.is_object()) {
    if (auto it = args.find(name); it != args.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

// Progress pieces are joined into events of at least this size; their lengths add up
// to the same total.
constexpr std::uint64_t fortschritt_stueck = 256 * 1024;

}  // namespace

Aktualisierer::Aktualisierer(const Konfiguration& konfig, std::filesystem::path programm)
    : konfig_(konfig), programm_(std::move(programm)) {}

Ergebnis<json> Aktualisierer::ausfuehren(std::string_view op, const json& args, const Melden& melden) {
  if (op == "updater:check") {
    auto gefunden = update_pruefen(konfig_.update_endpunkte, konfig_.version);
    if (!gefunden) return fehler(gefunden.error());
    // No newer version: the page gets null.
    if (!*gefunden) return json(nullptr);
    const UpdateAngebot& a = **gefunden;
    std::lock_guard lock(sperre_);
    const std::string id = "u" + std::to_string(++zaehler_);
    json antwort{{"id", id},          {"version", a.version}, {"currentVersion", a.aktuelle_version},
                 {"body", a.notizen}, {"date", a.datum},      {"rawJson", a.roh}};
    angebote_[id] = std::move(**gefunden);
    return antwort;
  }
  if (op == "updater:download") {
    const std::string id = text_arg(args, "update");
    const std::string lauf = text_arg(args, "lauf");
    UpdateAngebot angebot;
    {
      std::lock_guard lock(sperre_);
      auto it = angebote_.find(id);
      if (it == angebote_.end()) return fehler("unbekanntes Update");
      // The offer is copied out so the lock is not held during the download.
      angebot = it->second;
    }
    std::uint64_t ereignisse = 0;
    std::uint64_t gesammelt = 0;
    auto senden = [&](std::string_view ereignis, const json& daten) {
      json nutzlast{{"lauf", lauf}, {"event", ereignis}};
      if (!daten.is_null()) nutzlast["data"] = daten;
      ++ereignisse;
      melden(nutzlast);
    };
    auto geladen = update_laden(angebot, konfig_.update_schluessel, [&](const UpdateFortschritt& f) {
      if (f.ereignis == "Started") {
        senden("Started", json{{"contentLength", f.laenge}});
      } else if (f.ereignis == "Progress") {
        gesammelt += f.laenge;
        // Example: pieces of 100 KiB give one event after the third (300 KiB), then the sum
        // restarts at zero.
        if (gesammelt >= fortschritt_stueck) {
          senden("Progress", json{{"chunkLength", gesammelt}});
          gesammelt = 0;
        }
      } else {
        // Any event other than Started and Progress flushes the remainder first, then sends
        // Finished.
        if (gesammelt > 0) senden("Progress", json{{"chunkLength", gesammelt}});
        gesammelt = 0;
        senden("Finished", nullptr);
      }
    });
    if (!geladen) return fehler(geladen.error());
    std::lock_guard lock(sperre_);
    geladen_[id] = std::move(*geladen);
    // The count includes every event sent, Started and Finished among them.
    return json{{"ereignisse", ereignisse}};
  }
  if (op == "updater:install") {
    const std::string id = text_arg(args, "update");
    std::string inhalt;
    {
      std::lock_guard lock(sperre_);
      auto it = geladen_.find(id);
      if (it == geladen_.end()) return fehler("Update ist nicht geladen");
      // Copied so installation runs without the lock; the entry stays, so an install can be tried
      // again.
      inhalt = it->second;
    }
    if (programm_.empty()) return fehler("kein installiertes Programm zum Ersetzen");
    if (auto r = update_installieren(programm_, inhalt); !r) return fehler(r.error());
    return json(nullptr);
  }
  return fehler("unbekannte Update-Operation");
}

}  // namespace zn
