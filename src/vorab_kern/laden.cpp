#include "vorab_kern/laden.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <thread>

#include "basis/datei.hpp"
#include "vorab_kern/entpacken.hpp"
#include "vorab_kern/pruefung.hpp"

namespace zn {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

fs::path teil_pfad(const fs::path& arbeitsordner, const std::string& blake3) {
  return arbeitsordner / (blake3 + ".zst.part");
}

void abziehen(std::atomic<std::uint64_t>& zaehler, std::uint64_t n) {
  std::uint64_t alt = zaehler.load();
  while (!zaehler.compare_exchange_weak(alt, alt > n ? alt - n : 0)) {
  }
}

namespace {

// Bounds of the failure counter of one job: the error follows the counted failure that
// takes the counter above the bound.
constexpr int grenze_keine_antwort = 5;   // the 6th: "offline"
constexpr int grenze_abgebrochen = 8;     // the 9th: "offline"
constexpr int grenze_verweigert = 3;      // the 4th: "schein"
constexpr int grenze_status = 5;          // the 6th: "datei {}"
constexpr int grenze_pruefsumme = 3;      // the 4th: "pruefsumme {}"

// Pauses in slices so that a pause of the run ends the wait; true when paused.
bool warten(std::chrono::nanoseconds dauer, const std::atomic<bool>& pause) {
  const auto ende = Uhr::now() + dauer;
  for (;;) {
    if (pause.load()) return true;
    const auto jetzt = Uhr::now();
    if (jetzt >= ende) return false;
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(ende - jetzt, std::chrono::milliseconds(50)));
  }
}

// The length of the part file, when there is one.
std::optional<std::uint64_t> teil_laenge(const fs::path& teil) {
  struct stat st {};
  if (::stat(teil.c_str(), &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::string schreibfehler_text(int nummer) {
  if (ist_platte_voll(nummer)) return "voll";
  return "schreiben: " + systemfehler(nummer);
}

enum class Ausgang { fertig, gesperrt, pausiert };

// Holds one of the unpacking places while it lives.
class Platz {
 public:
  explicit Platz(std::counting_semaphore<64>* plaetze) : plaetze_(plaetze) {
    if (plaetze_) plaetze_->acquire();
  }
  ~Platz() {
    if (plaetze_) plaetze_->release();
  }
  Platz(const Platz&) = delete;
  Platz& operator=(const Platz&) = delete;

 private:
  std::counting_semaphore<64>* plaetze_;
};

// One job: fetch (or resume) the blob, unpack it, retry as the answers say.
Ergebnis<Ausgang> auftrag_ausfuehren(const LadeKontext& k, netz::Sitzung& sitzung, const LadeAuftrag& a) {
  LadeZellen& z = *k.zellen;
  const std::atomic<bool>& pause = *k.pause;
  const fs::path teil = teil_pfad(k.arbeitsordner, a.blake3);
  int fehlschlaege = 0;
  // A 416 whose part file could not be removed: the next requests start from the
  // beginning (no Range) and overwrite it, instead of repeating the same range.
  bool ohne_range = false;

  for (;;) {
    if (pause.load()) return Ausgang::pausiert;
    const auto laenge = teil_laenge(teil);
    const std::uint64_t versatz = ohne_range ? 0 : laenge.value_or(0);
    if (laenge && !ohne_range && versatz >= a.gepackt) {
      // The part is complete: straight to unpacking.
    } else {
      std::string basis;
      {
        std::lock_guard lock(z.basis_sperre);
        basis = z.basis_aktuell;
      }
      netz::Anfrage anfrage;
      anfrage.url = basis + "/files/" + a.blake3.substr(0, 2) + "/" + a.blake3 + ".zst";
      if (versatz > 0) anfrage.range_ab = versatz;

      int fd = -1;
      bool kopf = false;
      bool pausiert = false;
      std::optional<std::string> schreibfehler;
      Uhr::time_point start = Uhr::now();
      std::uint64_t fenster = 0;
      const auto antwort = sitzung.streamen(
          k.client, anfrage,
          [&](const netz::HttpAntwort& h) {
            kopf = true;
            int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
            if (h.status == 206 && versatz > 0) {
              flags |= O_APPEND;
            } else if (h.status == 200 || h.status == 206) {
              // From the start: what the part held no longer counts.
              if (versatz > 0) abziehen(z.geladen, versatz);
              flags |= O_TRUNC;
            } else {
              return false;
            }
            fd = ::open(teil.c_str(), flags, 0644);
            if (fd < 0) {
              schreibfehler = schreibfehler_text(errno);
              return false;
            }
            start = Uhr::now();
            return true;
          },
          [&](std::string_view stueck) {
            const char* p = stueck.data();
            std::size_t rest = stueck.size();
            while (rest > 0) {
              const ssize_t n = ::write(fd, p, rest);
              if (n < 0) {
                if (errno == EINTR) continue;
                schreibfehler = schreibfehler_text(errno);
                return false;
              }
              p += n;
              rest -= static_cast<std::size_t>(n);
            }
            z.geladen.fetch_add(stueck.size());
            fenster += stueck.size();
            if (k.grenze && *k.grenze > 0) {
              const double soll = static_cast<double>(fenster) / static_cast<double>(*k.grenze);
              const double vergangen = std::chrono::duration<double>(Uhr::now() - start).count();
              if (soll > vergangen) {
                warten(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(soll - vergangen)), pause);
              }
            }
            if (pause.load()) {
              pausiert = true;
              return false;
            }
            return true;
          });
      if (fd >= 0) {
        if (::close(fd) != 0 && !schreibfehler && antwort) schreibfehler = schreibfehler_text(errno);
      }
      if (schreibfehler) return fehler(*schreibfehler);
      if (pausiert) return Ausgang::pausiert;

      if (!antwort) {
        // The head callback only runs with the first body byte: a connection that broke
        // right after the head still had an answer.
        if (!kopf && !sitzung.kopf_empfangen()) {
          // No answer: 2, 4, 8, 16, 16 s.
          if (++fehlschlaege > grenze_keine_antwort) return fehler("offline");
          const int hoch = std::min(fehlschlaege, 4);
          if (warten(k.zeiten.keine_antwort * (1 << hoch), pause)) return Ausgang::pausiert;
        } else {
          // The body broke off: resume from what the part file now holds.
          if (++fehlschlaege > grenze_abgebrochen) return fehler("offline");
          if (warten(k.zeiten.abgebrochen, pause)) return Ausgang::pausiert;
        }
        continue;
      }
      const int status = antwort->status;
      if (status == 401 || status == 403) {
        if (++fehlschlaege > grenze_verweigert) return fehler("schein");
        if (auto index = k.index_holen()) {
          std::lock_guard lock(z.basis_sperre);
          z.basis_aktuell = index->basis;
        }
        continue;
      }
      if (status == 416 && versatz > 0) {
        if (::unlink(teil.c_str()) != 0 && teil_laenge(teil)) ohne_range = true;
        abziehen(z.geladen, versatz);
        continue;
      }
      if (status == 429) {
        if (warten(k.zeiten.zu_viele, pause)) return Ausgang::pausiert;
        continue;
      }
      if (status != 200 && status != 206) {
        // Also a 416 to a request without Range: the server is not making sense.
        if (++fehlschlaege > grenze_status) return fehler("datei " + std::to_string(status));
        if (warten(k.zeiten.anderer_status, pause)) return Ausgang::pausiert;
        continue;
      }
      // The body has arrived whole; the digest decides whether it is right.
    }

    // What the part file brought into the count; taken back when its content is wrong.
    const std::uint64_t gezaehlt = teil_laenge(teil).value_or(0);
    Ergebnis<Entpackt> entpackt = fehler("");
    try {
      Platz platz(k.entpack_plaetze.get());
      entpackt = paket_entpacken(a.ziele, teil, a.blake3, a.groesse);
    } catch (const std::exception& e) {
      entpackt = fehler(std::string(e.what()));
    }
    if (!entpackt) return fehler(entpackt.error());
    switch (*entpackt) {
      case Entpackt::fertig:
        return Ausgang::fertig;
      case Entpackt::gesperrt:
        return Ausgang::gesperrt;
      case Entpackt::falsch:
        if (++fehlschlaege > grenze_pruefsumme) return fehler("pruefsumme " + a.blake3.substr(0, 12));
        abziehen(z.geladen, gezaehlt);
        ohne_range = false;
        break;
    }
  }
}

// "pack/pfad" of the job's first target, without the "paket." of game packages.
std::string anzeige(const LadeAuftrag& a) {
  if (a.ziele.empty()) return {};
  std::string_view schluessel = a.ziele.front().schluessel;
  while (schluessel.starts_with("paket.")) schluessel.remove_prefix(6);
  return std::string(schluessel) + "/" + a.ziele.front().pfad;
}

void aufzeichnen(Staende& staende, const LadeAuftrag& a) {
  std::lock_guard lock(staende.sperre);
  for (const LadeZiel& ziel : a.ziele) {
    auto it = staende.saetze.find(ziel.schluessel);
    if (it == staende.saetze.end()) continue;
    const auto m = metadaten_lesen(ziel.ziel);
    if (!m) continue;
    it->second.stand.dateien[ziel.pfad] = StandDatei{m->groesse, m->mtime, a.blake3};
  }
}

}  // namespace

void datei_laden(const LadeKontext& k) {
  LadeZellen& z = *k.zellen;
  netz::Sitzung sitzung;
  for (;;) {
    if (k.pause->load()) return;
    {
      std::lock_guard lock(z.fehler_sperre);
      if (z.fehler_erst) return;
    }
    LadeAuftrag auftrag;
    {
      std::lock_guard lock(z.auftraege_sperre);
      if (z.auftraege.empty()) return;
      auftrag = std::move(z.auftraege.back());
      z.auftraege.pop_back();
    }
    {
      std::lock_guard lock(z.datei_sperre);
      z.datei_aktuell = anzeige(auftrag);
    }
    Ergebnis<Ausgang> ausgang = fehler("");
    try {
      ausgang = auftrag_ausfuehren(k, sitzung, auftrag);
    } catch (const std::exception& e) {
      ausgang = fehler(std::string(e.what()));
    }
    if (!ausgang) {
      std::lock_guard lock(z.fehler_sperre);
      if (!z.fehler_erst) z.fehler_erst = ausgang.error();
      return;
    }
    switch (*ausgang) {
      case Ausgang::fertig:
        z.fertig.fetch_add(1);
        if (k.staende) aufzeichnen(*k.staende, auftrag);
        break;
      case Ausgang::gesperrt:
        z.gesperrt.fetch_add(1);
        z.fertig.fetch_add(1);
        break;
      case Ausgang::pausiert: {
        std::lock_guard lock(z.auftraege_sperre);
        z.auftraege.push_back(std::move(auftrag));
        return;
      }
    }
  }
}

}  // namespace zn
