// Surroundings for the download tests, on top of the run's test surroundings: short
// waits, blob faults, jobs and worker contexts.
#pragma once

#include <string>
#include <vector>

#include "vorab_kern/herunterladen.hpp"
#include "vorab_kern/laden.hpp"
#include "vorab_kern/vorab_hilfe.hpp"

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

struct LadeUmgebung : VorabLauf {
  using VorabLauf::VorabLauf;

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

  // The blob as the download location serves it.
  std::string blob(const std::string& digest) { return http("GET", standin.ursprung() + blob_pfad(digest)).koerper; }

  const inhalt::Datei& datei(std::size_t pack, std::size_t nr) const { return erzeugt.packs.at(pack).dateien.at(nr); }
  std::string bytes(std::size_t pack, std::size_t nr) const {
    return inhalt::datei_bytes(plan.saat, erzeugt.packs.at(pack).plan, nr);
  }
  std::filesystem::path zielordner() const { return *ziel; }
  std::filesystem::path arbeit() const { return ziel->parent_path() / ".zenaris-vorab"; }

  // A job for file `nr` of pack `pack` (an asset pack), with its target in the target folder.
  LadeAuftrag auftrag(std::size_t pack, std::size_t nr) const {
    const auto& d = datei(pack, nr);
    const auto& name = erzeugt.packs.at(pack).plan.name;
    return LadeAuftrag{d.blake3, d.gepackt, d.groesse, {LadeZiel{name, d.pfad, *ziel / name / d.pfad}}};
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
                       [this] { return index_holen(); }, schnelle_zeiten(), nullptr};
  }

  // The configuration of a whole run with these settings and a fresh pause flag.
  LaufKonfig lauf_konfig(Einstellung einstellung = {}) {
    pause = std::make_shared<std::atomic<bool>>(false);
    LaufKonfig k = konfig();
    k.einstellung = std::move(einstellung);
    return k;
  }

  // Requests of blobs in the request log, in order.
  std::vector<json> blob_anfragen() {
    std::vector<json> aus;
    for (const json& e : standin.protokoll()) {
      if (e["pfad"].get<std::string>().find("/files/") != std::string::npos) aus.push_back(e);
    }
    return aus;
  }
};

}  // namespace zn::test
