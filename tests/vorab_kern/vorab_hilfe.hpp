// Surroundings for pre-download runs in the test process: the stand-in with generated
// content, a target, package and state folder in a temp folder, a fake platform, and the
// records the run reported.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "basis/datei.hpp"
#include "basis/pool.hpp"
#include "hilfe/hilfe.hpp"
#include "inhalt.hpp"
#include "plattform/fake.hpp"
#include "vorab_kern/lauf.hpp"

namespace zn::test {

// A session token the stand-in accepts.
inline const std::string sitzung_token(32, 's');

// Sets a file's last-write time (seconds and nanoseconds since 1970).
inline void zeit_setzen(const std::filesystem::path& p, std::int64_t sekunden, long nanos = 0) {
  // Access and modification time get the same value; flag 0 follows symbolic links.
  const timespec zeiten[2] = {{sekunden, nanos}, {sekunden, nanos}};
  ::utimensat(AT_FDCWD, p.c_str(), zeiten, 0);
}

// Harness for one pre-download run: konfig hands out callbacks capturing this, so the object must
// outlive every run started with that configuration. Members initialise in declaration order, so
// ordner comes before ziel, pakete and stand_ordner, which are built from its path.
struct VorabLauf {
  explicit VorabLauf(inhalt::Plan p) : plan(std::move(p)) {
    plattform.cpus = 4;
    inhalt_setzen(plan);
  }

  // Replaces the stand-in's content (and `basis` when given).
  void inhalt_setzen(const inhalt::Plan& p, const std::optional<std::string>& basis = std::nullopt) {
    plan = p;
    json steuerung{{"plan", inhalt::plan_json(p)}};
    if (basis) steuerung["basis"] = *basis;
    const auto a = http("POST", standin.ursprung() + "/_steuerung/vorab", steuerung.dump());
    if (a.status != 200) throw std::runtime_error("Steuerung: " + a.koerper);
    erzeugt = inhalt::erzeugen(p, inhalt::Blobs::nur_groesse);
  }

  // Fetches the index as a run would, counting each call; a body that is not JSON makes
  // json::parse throw rather than return an error.
  Ergebnis<Index> index_holen() {
    ++index_abrufe;
    netz::Client c;
    c.gesamt = std::chrono::seconds(10);
    netz::Anfrage a;
    a.url = standin.ursprung() + "/api/oeffentlich/launcher/vorab";
    a.bearer = sitzung_token;
    auto antwort = netz::senden(c, a);
    if (!antwort) return fehler("offline");
    if (antwort->status != 200) return fehler("Status " + std::to_string(antwort->status));
    auto index = index_lesen(json::parse(antwort->koerper));
    if (!index) return fehler("index: " + index.error());
    return index;
  }

  // Reports are appended under sperre, so gemeldet can copy them while a run is still reporting.
  LaufKonfig konfig(bool tief = false) {
    return LaufKonfig{
        .ziel = ziel,
        .pakete = pakete,
        .stand_ordner = stand_ordner,
        .einstellung = {},
        .tief = tief,
        .index_holen = [this] { return index_holen(); },
        .melden =
            [this](const VorabMeldung& m) {
              std::lock_guard lock(sperre);
              meldungen.push_back(m);
            },
        .pause = pause,
        .plattform = plattform,
        .blockierend = pool,
    };
  }

  // Installs the content as the game would hold it.
  void installieren() {
    auto r = inhalt::installieren(plan, *ziel, *pakete);
    if (!r) throw std::runtime_error(r.error());
  }

  // An empty Stand when the state file is missing or cannot be read.
  Stand stand(const std::string& schluessel) {
    auto bytes = datei_lesen(stand_ordner / "stand" / (schluessel + ".json"));
    if (!bytes) return {};
    return stand_lesen(*bytes).value_or(Stand{});
  }

  std::vector<VorabMeldung> gemeldet() {
    std::lock_guard lock(sperre);
    return meldungen;
  }

  std::size_t anfragen(const std::string& pfad) { return standin.protokoll(pfad).size(); }

  Standin standin;
  inhalt::Plan plan;
  inhalt::Inhalt erzeugt;
  TempOrdner ordner;
  std::optional<std::filesystem::path> ziel = ordner.pfad() / "spiel" / "Server" / "Assets";
  std::optional<std::filesystem::path> pakete = ordner.pfad() / "Packages";
  std::filesystem::path stand_ordner = ordner.pfad() / "vorab";
  plattform::FakePlattform plattform;
  Pool pool{32};
  // Shared so the configuration and the test hold the same flag.
  std::shared_ptr<std::atomic<bool>> pause = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> index_abrufe{0};
  std::mutex sperre;
  std::vector<VorabMeldung> meldungen;
};

}  // namespace zn::test
