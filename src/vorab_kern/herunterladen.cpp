/*
 * Runs the download phase: the plan's jobs move into cells shared with `w` worker threads, each
 * running datei_laden, while this thread wakes every `takt` to publish progress, guard free space
 * and save the state files. After all workers have joined, a recorded error outranks a pause, and
 * a pause outranks the count of locked targets in deciding the result.
 */
#include "vorab_kern/herunterladen.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <thread>

#include "basis/zahl.hpp"

namespace zn {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

unsigned lade_arbeiter(std::optional<std::uint64_t> parallel) {
  // Unset gives 12; otherwise the value is clamped into 1..12, e.g. 0 -> 1 and 40 -> 12.
  if (!parallel) return 12;
  return static_cast<unsigned>(std::clamp<std::uint64_t>(*parallel, 1, 12));
}

std::optional<std::uint64_t> lade_grenze(std::optional<std::uint64_t> grenze_mb, unsigned arbeiter) {
  if (!grenze_mb) return std::nullopt;
  // Example: 10 MB with 4 workers gives 10,000,000 / 4 = 2,500,000 bytes per second each; max
  // guards against a division by zero.
  return produkt_kappen(*grenze_mb, 1'000'000ull) / std::max(arbeiter, 1u);
}

Ergebnis<VorabMeldung> herunterladen(Planung planung, const LaufKonfig& konfig) {
  return herunterladen(std::move(planung), konfig, LadeZeiten{});
}

Ergebnis<VorabMeldung> herunterladen(Planung planung, const LaufKonfig& konfig, const LadeZeiten& zeiten) {
  auto zellen = std::make_shared<LadeZellen>();
  VorabMeldung& meldung = planung.meldung;
  meldung.phase = "laden";
  meldung.pack.clear();
  meldung.text.clear();
  meldung.gesamt = 0;
  meldung.dateien_gesamt = planung.auftraege.size();
  std::uint64_t schon_da = 0;
  // Each job is moved out of the plan into the shared list, so `planung.auftraege` holds only
  // moved-from jobs afterwards.
  for (auto& [digest, auftrag] : planung.auftraege) {
    meldung.gesamt = summe_kappen(meldung.gesamt, auftrag.gepackt);
    std::error_code ec;
    const auto laenge = fs::file_size(teil_pfad(planung.arbeitsordner, auftrag.blake3), ec);
    // Bytes already in a part file start in `geladen`, so a resumed run does not report them as
    // new; each is capped at the blob's packed size.
    if (!ec) schon_da = summe_kappen(schon_da, std::min<std::uint64_t>(laenge, auftrag.gepackt));
    zellen->auftraege.push_back(std::move(auftrag));
  }
  zellen->geladen = schon_da;
  zellen->basis_aktuell = planung.basis;

  const unsigned w = lade_arbeiter(konfig.einstellung.parallel);
  const unsigned prozessoren = konfig.plattform.prozessoren();
  // Unpacking slots: the processor count, or 4 when it is reported as 0, kept within 1..w; e.g. 16
  // processors with w = 12 gives 12.
  const auto plaetze = std::clamp<std::ptrdiff_t>(prozessoren == 0 ? 4 : prozessoren, 1, w);
  LadeKontext kontext{zellen,
                      planung.staende,
                      konfig.pause,
                      planung.client,
                      planung.arbeitsordner,
                      lade_grenze(konfig.einstellung.grenze_mb, w),
                      konfig.index_holen,
                      zeiten,
                      std::make_shared<std::counting_semaphore<64>>(plaetze)};

  std::mutex ende_sperre;
  std::condition_variable ende_wecker;
  unsigned laufend = w;
  std::vector<std::thread> arbeiter;
  arbeiter.reserve(w);
  for (unsigned i = 0; i < w; ++i) {
    // The lambda captures the locals by reference; they outlive the threads because every thread
    // is joined before return.
    arbeiter.emplace_back([&] {
      datei_laden(kontext);
      std::lock_guard lock(ende_sperre);
      --laufend;
      ende_wecker.notify_all();
    });
  }

  // The first sample gives the rate a baseline before any pass.
  std::deque<std::pair<Uhr::time_point, std::uint64_t>> proben{{Uhr::now(), zellen->geladen.load()}};
  auto letzte_platzpruefung = Uhr::now();
  auto letzte_sicherung = Uhr::now();
  for (;;) {
    bool fertig;
    {
      std::unique_lock lock(ende_sperre);
      fertig = ende_wecker.wait_for(lock, zeiten.takt, [&] { return laufend == 0; });
    }
    const auto jetzt = Uhr::now();
    const std::uint64_t g = zellen->geladen.load();
    proben.emplace_back(jetzt, g);
    while (proben.size() > 9) proben.pop_front();
    const double e = std::chrono::duration<double>(jetzt - proben.front().first).count();
    // The counter can drop when workers take bytes back, so a fall counts as zero growth rather
    // than wrapping.
    const std::uint64_t zuwachs = g > proben.front().second ? g - proben.front().second : 0;
    meldung.tempo = e > 0.2 ? static_cast<double>(zuwachs) / e : 0.0;
    meldung.geladen = std::min(meldung.gesamt, g);
    meldung.dateien_fertig = zellen->fertig.load();
    meldung.gesperrt = zellen->gesperrt.load();
    {
      std::lock_guard lock(zellen->datei_sperre);
      meldung.datei = zellen->datei_aktuell;
    }

    if (jetzt - letzte_platzpruefung > zeiten.platz_abstand) {
      letzte_platzpruefung = jetzt;
      const auto frei = konfig.ziel ? freier_platz(konfig.plattform, *konfig.ziel) : std::nullopt;
      // Under 512,000,000 bytes free, the whole run is paused and the "voll" text is kept only if
      // no error came first.
      if (frei && *frei < 512'000'000ull) {
        konfig.pause->store(true);
        std::lock_guard lock(zellen->fehler_sperre);
        if (!zellen->fehler_erst) {
          zellen->fehler_erst = "voll: Nur noch " + gb_text(*frei) + " GB frei – Download angehalten.";
        }
      }
    }
    // The finishing pass also saves, so the final state reaches disk before the loop ends.
    if (fertig || jetzt - letzte_sicherung > zeiten.speicher_abstand) {
      if (konfig.stand_ordner) staende_speichern(*konfig.stand_ordner, *planung.staende);
      letzte_sicherung = jetzt;
    }
    if (fertig) break;
    konfig.melden(meldung);
  }
  for (auto& t : arbeiter) t.join();

  {
    std::lock_guard lock(zellen->fehler_sperre);
    // A pause set by the free-space guard ends here as its "voll" error.
    if (zellen->fehler_erst) return fehler(*zellen->fehler_erst);
  }
  meldung.tempo = 0;
  if (konfig.pause->load()) {
    meldung.phase = "pause";
    return meldung;
  }
  const std::uint64_t gesperrt = zellen->gesperrt.load();
  if (gesperrt == 0) {
    meldung.phase = "fertig";
    meldung.geladen = meldung.gesamt;
    return meldung;
  }
  meldung.phase = "fehler";
  meldung.gesperrt = gesperrt;
  meldung.text = "gesperrt:" + std::to_string(gesperrt);
  return meldung;
}

}  // namespace zn
