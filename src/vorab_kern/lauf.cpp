#include "vorab_kern/lauf.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "basis/datei.hpp"
#include "basis/zahl.hpp"
#include "bericht/log.hpp"
#include "vorab_kern/pruefung.hpp"

namespace zn {

namespace fs = std::filesystem;

unsigned pruef_threads(unsigned prozessoren) {
  if (prozessoren == 0) return 4;
  if (prozessoren == 1) return 2;
  return std::min(prozessoren, 8u);
}

std::string gb_text(std::uint64_t bytes) {
  char puffer[64];
  std::snprintf(puffer, sizeof puffer, "%.1f", static_cast<double>(bytes) / 1e9);
  std::string aus = puffer;
  std::replace(aus.begin(), aus.end(), '.', ',');
  return aus;
}

std::optional<std::uint64_t> freier_platz(plattform::Plattform& p, const fs::path& pfad) {
  fs::path ort = pfad;
  for (;;) {
    struct stat st {};
    if (::stat(ort.c_str(), &st) == 0) {
      auto frei = p.freier_platz(ort);
      if (!frei) return std::nullopt;
      return *frei;
    }
    fs::path hoeher = ort.parent_path();
    if (hoeher.empty() || hoeher == ort) return std::nullopt;
    ort = std::move(hoeher);
  }
}

std::uint64_t platz_bedarf(const std::map<std::string, StandSatz>& saetze, const Auftraege& auftraege) {
  std::uint64_t summe = 0;
  for (const auto& [schluessel, satz] : saetze) {
    for (const MDatei& d : satz.dateien) {
      if (auftraege.contains(d.blake3)) summe = summe_kappen(summe, d.groesse);
    }
  }
  std::uint64_t groesster = 0;
  for (const auto& [digest, auftrag] : auftraege) groesster = std::max(groesster, auftrag.gepackt);
  return summe_kappen(summe_kappen(summe, groesster), 1'000'000'000ull);
}

void staende_speichern(const fs::path& stand_ordner, Staende& staende) {
  std::lock_guard lock(staende.sperre);
  for (const auto& [schluessel, satz] : staende.saetze) {
    Stand kopie = satz.stand;
    const bool vollstaendig = std::all_of(satz.dateien.begin(), satz.dateien.end(),
                                          [&kopie](const MDatei& d) { return kopie.dateien.contains(d.pfad); });
    if (!vollstaendig) {
      kopie.version = 0;
      kopie.fingerabdruck.clear();
    }
    // What the run found right or finished wins over what it keeps of the rest.
    for (const auto& [pfad, datei] : satz.offen) kopie.dateien.try_emplace(pfad, datei);
    (void)atomar_schreiben(stand_ordner / "stand" / (schluessel + ".json"), stand_json(kopie));
  }
}

namespace {

// A pack name of 1 to 64 characters from '-', '0'-'9' and 'a'-'z'.
bool pack_name_gueltig(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// A directory itself, not a link to one.
bool ist_echter_ordner(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What the state keeps of the entry's files that the verification did not find right:
// those found wrong as they stand (`falsch`); every other file the earlier record it
// had, so that a file left unjudged, or one being replaced, is never taken for right
// on its size alone. A file that can never be queued (its digest or path refused) is
// owed nothing.
std::map<std::string, StandDatei> offen_behalten(const PruefEintrag& e,
                                                 const std::map<std::string, StandDatei>& gefunden,
                                                 std::map<std::string, StandDatei> falsch) {
  for (const MDatei& d : e.manifest.dateien) {
    if (gefunden.contains(d.pfad) || falsch.contains(d.pfad)) continue;
    if (!ist_hex64(d.blake3) || !sicherer_pfad(e.ordner, d.pfad)) continue;
    if (auto alt = e.stand.dateien.find(d.pfad); alt != e.stand.dateien.end()) falsch.emplace(d.pfad, alt->second);
  }
  return falsch;
}

Stand stand_laden(const fs::path& datei) {
  const auto bytes = datei_lesen(datei);
  if (!bytes) return {};
  auto stand = stand_lesen(*bytes);
  if (!stand) return {};
  return std::move(*stand);
}

// ---------------------------------------------------------------------------------------
// Manifest phase

// Cells shared by the engine, the fetches and the ticker.
struct ListenZellen {
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> fertig{0};
  std::mutex pack_sperre;
  std::string pack_aktuell;
  std::mutex takt_sperre;
  std::condition_variable takt_wecker;
  bool takt_stopp = false;
};

struct Abholung {
  std::size_t position;
  Ergebnis<Manifest> ergebnis;
};

// Finished fetches, in the order in which they finish.
struct Briefkasten {
  std::mutex sperre;
  std::condition_variable neu;
  std::deque<Abholung> fertig;

  void einwerfen(Abholung a) {
    std::lock_guard lock(sperre);
    fertig.push_back(std::move(a));
    neu.notify_one();
  }
  Abholung nehmen() {
    std::unique_lock lock(sperre);
    neu.wait(lock, [this] { return !fertig.empty(); });
    Abholung a = std::move(fertig.front());
    fertig.pop_front();
    return a;
  }
};

// Reservation for an announced body length; more than this grows as the bytes arrive.
constexpr std::uint64_t hoechste_reservierung = 64u << 20;

Ergebnis<Manifest> manifest_holen(const netz::Client& client, const std::string& url, const std::string& pack,
                                  ListenZellen& zellen, const std::atomic<bool>& pause) {
  {
    std::lock_guard lock(zellen.pack_sperre);
    zellen.pack_aktuell = pack;
  }
  if (pause.load()) return fehler("pause");
  netz::Anfrage anfrage;
  anfrage.url = url;
  std::string koerper;
  netz::Sitzung sitzung;
  auto antwort = sitzung.streamen(
      client, anfrage,
      [&koerper](const netz::HttpAntwort& kopf) {
        if (kopf.status < 200 || kopf.status > 299) return false;
        if (auto laenge = kopf.kopf_wert("content-length")) {
          try {
            const std::uint64_t n = std::stoull(*laenge);
            koerper.reserve(static_cast<std::size_t>(std::min(n, hoechste_reservierung)));
          } catch (...) {
            // no usable length: the buffer grows as the bytes arrive
          }
        }
        return true;
      },
      [&koerper, &zellen](std::string_view stueck) {
        koerper.append(stueck);
        zellen.bytes.fetch_add(stueck.size());
        return true;
      });
  if (!antwort) return fehler("offline");
  if (antwort->status == 401 || antwort->status == 403) return fehler("schein");
  if (antwort->status < 200 || antwort->status > 299) return fehler("status " + std::to_string(antwort->status));
  auto manifest = manifest_lesen(koerper);
  if (!manifest) return fehler(manifest.error());
  zellen.fertig.fetch_add(1);
  return manifest;
}

// Reports the manifest phase every 300 ms until told to stop.
void fortschritt_takt(VorabMeldung meldung, ListenZellen& zellen, const Fortschritt& melden) {
  for (;;) {
    {
      std::unique_lock lock(zellen.takt_sperre);
      if (zellen.takt_wecker.wait_for(lock, std::chrono::milliseconds(300), [&] { return zellen.takt_stopp; })) {
        return;
      }
    }
    meldung.liste_bytes = zellen.bytes.load();
    meldung.liste_fertig = zellen.fertig.load();
    {
      std::lock_guard lock(zellen.pack_sperre);
      meldung.pack = zellen.pack_aktuell;
    }
    melden(meldung);
  }
}

// The ticker's thread; stopping it waits for its end.
class Takt {
 public:
  Takt(const VorabMeldung& meldung, std::shared_ptr<ListenZellen> zellen, const Fortschritt& melden)
      : zellen_(std::move(zellen)), thread_([m = meldung, z = zellen_, &melden] { fortschritt_takt(m, *z, melden); }) {}
  ~Takt() { stoppen(); }
  void stoppen() {
    {
      std::lock_guard lock(zellen_->takt_sperre);
      zellen_->takt_stopp = true;
    }
    zellen_->takt_wecker.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::shared_ptr<ListenZellen> zellen_;
  std::thread thread_;
};

std::string manifest_url(const std::string& basis, const PackIndex& e) {
  if (e.art == "paket") return basis + "/manifeste/pakete/" + e.pack + ".json.zst";
  return basis + "/manifeste/" + e.pack + ".json.zst";
}

// Fetches the manifests of `eintraege` (at most 4 at a time, at most three passes when
// refused). Answers the manifests in entry order, or the run's end: a pause record or an
// error text.
Ergebnis<std::variant<std::vector<std::optional<Manifest>>, VorabMeldung>> manifeste_holen(
    const LaufKonfig& konfig, const std::vector<PackEintrag>& eintraege, VorabMeldung& meldung, Index& index,
    const netz::Client& client) {
  meldung.liste_gesamt = eintraege.size();
  meldung.liste_fertig = 0;
  meldung.liste_bytes = 0;
  meldung.text = "liste";
  konfig.melden(meldung);

  auto zellen = std::make_shared<ListenZellen>();
  Takt takt(meldung, zellen, konfig.melden);
  std::vector<std::optional<Manifest>> manifeste(eintraege.size());
  int verweigert = 0;
  for (;;) {
    std::vector<std::size_t> positionen;
    for (std::size_t i = 0; i < manifeste.size(); ++i) {
      if (!manifeste[i]) positionen.push_back(i);
    }
    auto kasten = std::make_shared<Briefkasten>();
    bool abgelehnt = false;
    std::size_t naechste = 0;
    std::size_t unterwegs = 0;
    while (naechste < positionen.size() || unterwegs > 0) {
      while (unterwegs < 4 && naechste < positionen.size()) {
        const std::size_t pos = positionen[naechste++];
        ++unterwegs;
        konfig.blockierend.starten([client, url = manifest_url(index.basis, eintraege[pos].eintrag),
                                    pack = eintraege[pos].eintrag.pack, zellen, pause = konfig.pause, kasten,
                                    pos] {
          Ergebnis<Manifest> ergebnis = fehler("");
          try {
            ergebnis = manifest_holen(client, url, pack, *zellen, *pause);
          } catch (const std::exception& e) {
            ergebnis = fehler(e.what());
          }
          kasten->einwerfen({pos, std::move(ergebnis)});
        });
      }
      Abholung a = kasten->nehmen();
      --unterwegs;
      if (a.ergebnis) {
        manifeste[a.position] = std::move(*a.ergebnis);
      } else if (a.ergebnis.error() == "schein") {
        abgelehnt = true;
      } else if (a.ergebnis.error() != "pause") {
        // Fetches still in flight are abandoned; they only touch shared cells. "offline"
        // stays a bare word; every other failure names the pack.
        const std::string& text = a.ergebnis.error();
        if (text == "offline") return fehler(text);
        return fehler("manifest " + eintraege[a.position].eintrag.pack + ": " + text);
      }
    }
    if (konfig.pause->load()) {
      takt.stoppen();
      VorabMeldung ende = meldung;
      ende.phase = "pause";
      ende.text.clear();
      return ende;
    }
    if (!abgelehnt) break;
    if (++verweigert > 2) return fehler("schein");
    auto neu = konfig.index_holen();
    if (!neu) return fehler(neu.error());
    index = std::move(*neu);
  }
  takt.stoppen();
  meldung.liste_fertig = meldung.liste_gesamt;
  meldung.liste_bytes = zellen->bytes.load();
  return manifeste;
}

}  // namespace

Ergebnis<std::variant<VorabMeldung, Planung>> vorab_planen(const LaufKonfig& konfig) {
  // Folders.
  if (!konfig.ziel) return fehler("kein_ziel");
  const fs::path ziel = *konfig.ziel;
  std::error_code ec;
  fs::create_directories(ziel, ec);
  if (ec) return fehler("ordner: " + ziel.string() + ": " + ec.message());
  const fs::path ziel_ohne_schraeg = ziel.has_filename() ? ziel : ziel.parent_path();
  if (!ziel_ohne_schraeg.has_relative_path()) return fehler("kein_ziel");
  const fs::path arbeitsordner = ziel_ohne_schraeg.parent_path() / ".zenaris-vorab";
  fs::create_directories(arbeitsordner, ec);
  if (ec) return fehler("ordner: " + arbeitsordner.string() + ": " + ec.message());
  if (!konfig.stand_ordner) return fehler(konfig.stand_ordner.error());
  const fs::path stand_ordner = *konfig.stand_ordner;
  fs::create_directories(stand_ordner / "stand", ec);
  if (ec) return fehler((stand_ordner / "stand").string() + ": " + ec.message());

  // Index and client.
  auto index = konfig.index_holen();
  if (!index) return fehler(index.error());
  netz::Client client;
  client.verbinden = std::chrono::seconds(10);
  client.datenwarten = std::chrono::seconds(30);
  netz::kennung_setzen(client);
  VorabMeldung meldung;
  meldung.phase = "pruefen";
  konfig.melden(meldung);

  // Entries. An index that lists an entry twice gets the first; both would write into
  // the same folder and the same state file.
  std::vector<PackEintrag> eintraege;
  std::set<std::string> schluessel_gesehen;
  for (PackIndex& e : eintraege_sammeln(*index)) {
    if (!pack_name_gueltig(e.pack)) continue;
    if (!schluessel_gesehen.insert(eintrag_schluessel(e)).second) {
      log_schreiben("Vorab: Eintrag doppelt, übersprungen: " + eintrag_schluessel(e));
      continue;
    }
    const bool paket = e.art == "paket";
    if (paket && !konfig.pakete) continue;
    PackEintrag p;
    p.stand = stand_laden(stand_ordner / "stand" / (eintrag_schluessel(e) + ".json"));
    p.ordner = (paket ? *konfig.pakete : ziel) / e.pack;
    p.ueberspringen = !konfig.tief && p.stand.version == e.version && p.stand.fingerabdruck == e.fingerabdruck &&
                      ist_echter_ordner(p.ordner);
    p.eintrag = std::move(e);
    eintraege.push_back(std::move(p));
  }

  // Inventory: entries whose recorded files are all unchanged take no further part.
  const std::vector<bool> bestaetigt = vorhanden_erfassen(eintraege, meldung, *konfig.pause, konfig.melden);
  if (konfig.pause->load()) {
    meldung.phase = "pause";
    return meldung;
  }
  {
    std::vector<PackEintrag> offen;
    for (std::size_t i = 0; i < eintraege.size(); ++i) {
      if (!bestaetigt[i]) {
        eintraege[i].ueberspringen = false;
        offen.push_back(std::move(eintraege[i]));
      }
    }
    eintraege = std::move(offen);
  }

  // Manifests.
  auto geholt = manifeste_holen(konfig, eintraege, meldung, *index, client);
  if (!geholt) return fehler(geholt.error());
  if (auto* ende = std::get_if<VorabMeldung>(&*geholt)) return *ende;
  auto& manifeste = std::get<std::vector<std::optional<Manifest>>>(*geholt);

  // Pairing. Each file on disk belongs to one manifest file: a later one that resolves
  // to a path already claimed ("d/f.bin" twice, or "d//f.bin") is left out, so that no
  // two jobs and no job and its copy ever write the same file.
  std::vector<PruefEintrag> pruefliste;
  std::set<std::string> pfade_vergeben;
  for (std::size_t i = 0; i < eintraege.size(); ++i) {
    if (!manifeste[i]) continue;
    PackEintrag& e = eintraege[i];
    Manifest& m = *manifeste[i];
    if (m.pack != e.eintrag.pack) return fehler("manifest_pack");
    std::erase_if(m.dateien, [&](const MDatei& d) {
      const auto pfad = sicherer_pfad(e.ordner, d.pfad);
      if (!pfad || pfade_vergeben.insert(pfad->string()).second) return false;
      log_schreiben("Vorab: Pfad doppelt, übersprungen: " + e.eintrag.pack + "/" + d.pfad);
      return true;
    });
    if (e.eintrag.art != "paket") {
      for (const std::string& weg : m.geloescht) {
        if (auto pfad = sicherer_pfad(e.ordner, weg)) (void)::unlink(pfad->c_str());
      }
    }
    meldung.zu_pruefen += m.dateien.size();
    for (const MDatei& d : m.dateien) meldung.bytes_zu_pruefen = summe_kappen(meldung.bytes_zu_pruefen, d.groesse);
    pruefliste.push_back({std::move(e.eintrag), std::move(e.ordner), std::move(e.stand), std::move(m)});
  }
  meldung.pack.clear();
  meldung.text.clear();
  konfig.melden(meldung);

  // Verification.
  const unsigned threads = pruef_threads(konfig.plattform.prozessoren());
  PruefAusgang geprueft = dateien_pruefen(pruefliste, meldung, *konfig.pause, konfig.melden, threads, konfig.tief);
  meldung = std::move(geprueft.meldung);
  std::vector<std::vector<std::size_t>> zu_laden(pruefliste.size());
  std::vector<std::map<std::string, StandDatei>> gefunden(pruefliste.size());
  std::vector<std::map<std::string, StandDatei>> falsch(pruefliste.size());
  for (PruefErgebnis& r : geprueft.ergebnisse) {
    const std::string& pfad = pruefliste[r.eintrag_nr].manifest.dateien[r.datei_nr].pfad;
    if (!r.blake3) {
      zu_laden[r.eintrag_nr].push_back(r.datei_nr);
      if (r.vorhanden) falsch[r.eintrag_nr][pfad] = StandDatei{r.groesse, r.mtime, std::string(digest_falsch)};
    } else {
      gefunden[r.eintrag_nr][pfad] = StandDatei{r.groesse, r.mtime, std::move(*r.blake3)};
    }
  }

  // Jobs and state files.
  const bool pausiert = konfig.pause->load();
  Auftraege auftraege;
  auto staende = std::make_shared<Staende>();
  std::set<std::string> mit_auftrag;
  for (std::size_t i = 0; i < pruefliste.size(); ++i) {
    PruefEintrag& e = pruefliste[i];
    const std::string schluessel = eintrag_schluessel(e.eintrag);
    if (!pausiert) {
      for (std::size_t nr : zu_laden[i]) {
        const MDatei& d = e.manifest.dateien[nr];
        if (!ist_hex64(d.blake3)) continue;
        const auto pfad = sicherer_pfad(e.ordner, d.pfad);
        if (!pfad) continue;
        auto [it, neu] = auftraege.try_emplace(d.blake3);
        if (neu) {
          it->second.blake3 = d.blake3;
          it->second.gepackt = d.gepackt;
          it->second.groesse = d.groesse;
        }
        it->second.ziele.push_back({schluessel, d.pfad, *pfad});
        mit_auftrag.insert(schluessel);
      }
    }
    StandSatz satz;
    satz.stand.version = e.eintrag.version;
    satz.stand.fingerabdruck = e.eintrag.fingerabdruck;
    satz.offen = offen_behalten(e, gefunden[i], std::move(falsch[i]));
    satz.stand.dateien = std::move(gefunden[i]);
    satz.dateien = std::move(e.manifest.dateien);
    staende->saetze.insert_or_assign(schluessel, std::move(satz));
  }
  staende_speichern(stand_ordner, *staende);
  if (pausiert) {
    meldung.phase = "pause";
    meldung.tempo = 0;
    return meldung;
  }
  // Entries without any job are recorded as they stand: a file that could not be
  // queued (bad digest, refused path) is not tried again until the entry changes. One
  // with files the verification left unjudged stays incomplete, as saved above.
  for (const auto& [schluessel, satz] : staende->saetze) {
    if (mit_auftrag.contains(schluessel) || !satz.offen.empty()) continue;
    (void)atomar_schreiben(stand_ordner / "stand" / (schluessel + ".json"), stand_json(satz.stand));
  }
  if (auftraege.empty()) {
    meldung.phase = "fertig";
    return meldung;
  }

  // Space test.
  const std::uint64_t bedarf = platz_bedarf(staende->saetze, auftraege);
  if (const auto frei = freier_platz(konfig.plattform, ziel); frei && *frei < bedarf) {
    return fehler("voll: Auf dem Laufwerk sind " + gb_text(*frei) + " GB frei, gebraucht werden " +
                  gb_text(bedarf) + " GB.");
  }
  return Planung{std::move(meldung), std::move(auftraege), std::move(staende), arbeitsordner,
                 std::move(index->basis), std::move(client)};
}

Ergebnis<VorabMeldung> vorab_kern_lauf(const LaufKonfig& konfig) {
  auto geplant = vorab_planen(konfig);
  if (!geplant) return fehler(geplant.error());
  if (auto* ende = std::get_if<VorabMeldung>(&*geplant)) return std::move(*ende);
  return herunterladen(std::get<Planung>(std::move(*geplant)), konfig);
}

}  // namespace zn
