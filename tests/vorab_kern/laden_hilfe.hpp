// Surroundings for the download tests: the stand-in with a generated content set, the
// index fetched from it, a target and a state folder, and the run configuration.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hilfe/hilfe.hpp"
#include "inhalt.hpp"
#include "plattform/fake.hpp"
#include "vorab/formate.hpp"
#include "vorab_kern/herunterladen.hpp"
#include "vorab_kern/laden.hpp"
#include "vorab_kern/lauf.hpp"

namespace zn::test {

// Short waits: the tests count retries, they do not sit through them.
inline LadeZeiten schnelle_zeiten() {
  LadeZeiten z;
  z.takt = std::chrono::milliseconds(20);
  z.platz_abstand = std::chrono::milliseconds(30);
  z.speicher_abstand = std::chrono::milliseconds(50);
  z.keine_antwort = std::chrono::milliseconds(1);
  z.zu_viele = std::chrono::milliseconds(1);
  z.anderer_status = std::chrono::milliseconds(1);
  z.abgebrochen = std::chrono::milliseconds(1);
  return z;
}

// The index as the portal answers it (any well-formed session token is accepted).
inline Ergebnis<Index> index_von(const std::string& ursprung) {
  netz::Client c;
  c.gesamt = std::chrono::seconds(30);
  netz::Anfrage a;
  a.url = ursprung + "/api/oeffentlich/launcher/vorab";
  a.bearer = std::string(32, 's');
  auto antwort = netz::senden(c, a);
  if (!antwort) return fehler("offline");
  if (antwort->status != 200) return fehler("Status " + std::to_string(antwort->status));
  auto j = json_lesen(antwort->koerper);
  if (!j) return fehler("index");
  return index_lesen(*j);
}

class LadeUmgebung {
 public:
  explicit LadeUmgebung(inhalt::Plan plan) : inhalt_(inhalt::erzeugen(plan)) {
    inhalt_setzen(plan);
    plattform.cpus = 4;
  }

  // Replaces the content set; `basis` replaces the index's download base.
  void inhalt_setzen(const inhalt::Plan& plan, const std::string& basis = "") {
    json steuerung{{"plan", inhalt::plan_json(plan)}};
    if (!basis.empty()) steuerung["basis"] = basis;
    auto a = http("POST", standin.ursprung() + "/_steuerung/vorab", steuerung.dump());
    if (a.status != 200) throw std::runtime_error(a.koerper);
    inhalt_ = inhalt::erzeugen(plan);
  }

  void blob_stoeren(const std::string& digest, const std::string& art, int anzahl, int ms = 60000) {
    auto a = http("POST", standin.ursprung() + "/_steuerung/blob",
                  json{{"digest", digest}, {"art", art}, {"anzahl", anzahl}, {"ms", ms}}.dump());
    if (a.status != 204) throw std::runtime_error(a.koerper);
  }

  std::string basis() const { return standin.ursprung() + "/vorab/inhalt"; }
  static std::string blob_pfad(const std::string& basis_pfad, const std::string& digest) {
    return basis_pfad + "/files/" + digest.substr(0, 2) + "/" + digest + ".zst";
  }
  std::string blob_pfad(const std::string& digest) const { return blob_pfad("/vorab/inhalt", digest); }

  const inhalt::Datei& datei(std::size_t pack, std::size_t nr) const { return inhalt_.packs.at(pack).dateien.at(nr); }
  const inhalt::Inhalt& inhalt() const { return inhalt_; }
  std::filesystem::path ziel() const { return ordner / "Server" / "Assets"; }
  std::filesystem::path arbeit() const { return ordner / "Server" / ".zenaris-vorab"; }
  std::filesystem::path stand() const { return ordner / "vorab"; }
  std::filesystem::path pakete() const { return ordner / "Packages"; }

  // A job for file `nr` of pack `pack`, with its target in the target folder.
  LadeAuftrag auftrag(std::size_t pack, std::size_t nr) const {
    const auto& d = datei(pack, nr);
    const auto& name = inhalt_.packs.at(pack).plan.name;
    return LadeAuftrag{d.blake3, d.gepackt, {LadeZiel{name, d.pfad, ziel() / name / d.pfad}}};
  }

  // One worker's context over `auftraege`.
  LadeKontext kontext(std::vector<LadeAuftrag> auftraege) {
    std::filesystem::create_directories(arbeit());
    auto zellen = std::make_shared<LadeZellen>();
    zellen->auftraege = std::move(auftraege);
    zellen->basis_aktuell = basis();
    netz::Client client;
    client.verbinden = std::chrono::seconds(10);
    client.datenwarten = std::chrono::seconds(30);
    netz::kennung_setzen(client);
    return LadeKontext{zellen, std::make_shared<Staende>(), pause, client, arbeit(), std::nullopt,
                       [this] { return index_von(standin.ursprung()); }, schnelle_zeiten()};
  }

  // The configuration of a whole run into `ziel()`.
  LaufKonfig konfig(Einstellung einstellung = {}) {
    pause = std::make_shared<std::atomic<bool>>(false);
    return LaufKonfig{ziel(),
                      pakete(),
                      stand(),
                      einstellung,
                      false,
                      [this] { return index_von(standin.ursprung()); },
                      [this](const VorabMeldung& m) {
                        std::lock_guard lock(meldungen_sperre);
                        meldungen.push_back(m);
                      },
                      pause,
                      plattform,
                      pool};
  }

  // Requests of blobs in the request log, in order.
  std::vector<json> blob_anfragen() {
    std::vector<json> aus;
    for (const json& e : standin.protokoll()) {
      if (e["pfad"].get<std::string>().find("/files/") != std::string::npos) aus.push_back(e);
    }
    return aus;
  }

  Standin standin;
  TempOrdner ordner;
  plattform::FakePlattform plattform;
  Pool pool{8};
  std::shared_ptr<std::atomic<bool>> pause = std::make_shared<std::atomic<bool>>(false);
  std::mutex meldungen_sperre;
  std::vector<VorabMeldung> meldungen;

 private:
  inhalt::Inhalt inhalt_;
};

}  // namespace zn::test
