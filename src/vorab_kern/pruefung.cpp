/*
 * Checks pack files on disk with worker threads. `sicherer_pfad` turns manifest-relative paths
 * into paths under a root, `datei_fingerabdruck` hashes a file with BLAKE3, and `metadaten_lesen`
 * reads size and modification time. `vorhanden_erfassen` confirms entries whose `ueberspringen`
 * flag is set by size and time alone, using four threads and one directory listing per folder.
 * `dateien_pruefen` decides for each manifest file whether it is present and matches, hashing only
 * when the record cannot vouch for it. In both, workers claim work through a shared atomic counter
 * while the calling thread polls and passes progress records to `melden`.
 */
#include "vorab_kern/pruefung.hpp"

#include <blake3.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "basis/hex.hpp"
#include "basis/datei.hpp"

namespace zn {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

// Rejects empty paths, paths over 400 chars, any backslash or colon, a leading slash, "." and a
// "./" start, and any ".." part. Empty and "." parts are dropped, so under root R, "a//b/./c"
// gives R/a/b/c and "a/" gives R/a, while "a/../b" gives nullopt.
std::optional<fs::path> sicherer_pfad(const fs::path& wurzel, std::string_view pfad) {
  if (pfad.empty() || pfad.size() > 400) return std::nullopt;
  if (pfad.find_first_of("\\:") != std::string_view::npos) return std::nullopt;
  if (pfad.front() == '/' || pfad == "." || pfad.starts_with("./")) return std::nullopt;
  fs::path aus = wurzel;
  while (!pfad.empty()) {
    const auto schraeg = pfad.find('/');
    const std::string_view teil = pfad.substr(0, schraeg);
    if (teil == "..") return std::nullopt;
    if (!teil.empty() && teil != ".") aus /= teil;
    if (schraeg == std::string_view::npos) break;
    pfad.remove_prefix(schraeg + 1);
  }
  return aus;
}

// Accepts upper and lower case digits and nothing but exactly 64 of them.
bool ist_hex64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool ziffer = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!ziffer) return false;
  }
  return true;
}

// Runs one throwaway hash once per process, in whichever thread arrives first;
// `datei_fingerabdruck` calls this before every file, and later calls return at once.
void blake3_vorbereiten() {
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    // More than one chunk: both the single-block and the wide path choose their code.
    const std::uint8_t leer[2 * BLAKE3_CHUNK_LEN] = {};
    blake3_hasher h;
    blake3_hasher_init(&h);
    blake3_hasher_update(&h, leer, sizeof leer);
    std::uint8_t aus[BLAKE3_OUT_LEN];
    blake3_hasher_finalize(&h, aus, sizeof aus);
  });
}

// Reads the file in 1 MiB pieces, retries reads cut short by signals, and closes the descriptor on
// every path; the result is the hex text of the 32-byte digest, or an error text naming the path.
Ergebnis<std::string> datei_fingerabdruck(const fs::path& pfad) {
  constexpr std::size_t stueck = 1u << 20;
  // One read buffer per thread, kept for the thread's life: hashing many files costs no
  // allocation per file.
  thread_local std::unique_ptr<char[]> puffer(new char[stueck]);
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fehler(pfad.string() + ": " + systemfehler(errno));
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  blake3_vorbereiten();
  blake3_hasher h;
  blake3_hasher_init(&h);
  for (;;) {
    const ssize_t n = ::read(fd, puffer.get(), stueck);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return fehler(pfad.string() + ": " + systemfehler(e));
    }
    if (n == 0) break;
    blake3_hasher_update(&h, puffer.get(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  std::uint8_t digest[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&h, digest, BLAKE3_OUT_LEN);
  return hex_klein(digest, BLAKE3_OUT_LEN);
}

namespace {

// The time becomes nanoseconds since the epoch: tv_sec 1, tv_nsec 5 gives 1000000005. A negative
// tv_sec leaves `mtime` as `Metadaten` initializes it; `datei` is true only for regular files.
Metadaten aus_stat(const struct stat& st) {
  Metadaten m;
  m.groesse = static_cast<std::uint64_t>(st.st_size);
  if (st.st_mtim.tv_sec >= 0) {
    m.mtime = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1'000'000'000ull +
              static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
  }
  m.datei = S_ISREG(st.st_mode);
  return m;
}

}  // namespace

// `Links::folgen` reads the target of a link with stat; otherwise lstat reads the link itself. Any
// failure gives nullopt.
std::optional<Metadaten> metadaten_lesen(const fs::path& pfad, Links links) {
  struct stat st {};
  const int rc = links == Links::folgen ? ::stat(pfad.c_str(), &st) : ::lstat(pfad.c_str(), &st);
  if (rc != 0) return std::nullopt;
  return aus_stat(st);
}

// ---------------------------------------------------------------------------------------
// Inventory

namespace {

// The views point into the path strings of the entry's state, so a value must not outlive
// `e.stand.dateien`.
struct Eintragung {
  std::string_view pfad;
  std::string_view name;
  std::uint64_t groesse;
  std::uint64_t mtime;
};

// Plain files of a folder (no folders, no links) among `namen`: name -> (size, time).
// A folder that cannot be listed gives an empty listing.
std::unordered_map<std::string_view, std::pair<std::uint64_t, std::uint64_t>> ordner_listen(
    const fs::path& ordner, const std::vector<Eintragung>& gruppe) {
  std::unordered_map<std::string_view, std::pair<std::uint64_t, std::uint64_t>> aus;
  std::unordered_map<std::string_view, bool> gesucht;
  for (const auto& e : gruppe) gesucht.emplace(e.name, true);
  DIR* d = ::opendir(ordner.c_str());
  if (!d) return aus;
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    // DT_UNKNOWN is kept because some file systems leave the type unfilled; fstatat below decides
    // then.
    if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) continue;
    const auto treffer = gesucht.find(std::string_view(e->d_name));
    if (treffer == gesucht.end()) continue;
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link show as a link, so links are left out like folders.
    if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    const Metadaten m = aus_stat(st);
    // The key is taken from `gesucht`, so it views the caller's strings and not `d_name`, which
    // readdir reuses.
    aus.emplace(treffer->first, std::make_pair(m.groesse, m.mtime));
  }
  ::closedir(d);
  return aus;
}

// Whether every recorded file of the entry is present unchanged; counts found files.
bool eintrag_bestaetigen(const PackEintrag& e, const std::atomic<bool>& pause,
                         std::atomic<std::uint64_t>& gefunden) {
  // Files are grouped by folder so each folder is listed once instead of one metadata call per
  // file.
  std::map<std::string_view, std::vector<Eintragung>> gruppen;
  for (const auto& [pfad, d] : e.stand.dateien) {
    // One unsafe path makes the whole entry unconfirmed.
    if (!sicherer_pfad(e.ordner, pfad)) return false;
    const std::string_view p = pfad;
    const auto schraeg = p.rfind('/');
    // "a/b/c.pak" splits into folder "a/b" and name "c.pak"; a path without '/' has an empty
    // folder and lists the root.
    const std::string_view ordner = schraeg == std::string_view::npos ? std::string_view() : p.substr(0, schraeg);
    const std::string_view name = schraeg == std::string_view::npos ? p : p.substr(schraeg + 1);
    gruppen[ordner].push_back({p, name, d.groesse, d.mtime});
  }
  for (const auto& [ordnerteil, gruppe] : gruppen) {
    if (pause.load()) return false;
    std::unordered_map<std::string_view, std::pair<std::uint64_t, std::uint64_t>> liste;
    if (ordnerteil.empty()) {
      liste = ordner_listen(e.ordner, gruppe);
    } else if (auto ordner = sicherer_pfad(e.ordner, ordnerteil)) {
      liste = ordner_listen(*ordner, gruppe);
    }
    for (const Eintragung& d : gruppe) {
      const auto it = liste.find(d.name);
      bool da = it != liste.end() && it->second.first == d.groesse && it->second.second == d.mtime;
      // A file missing from the listing or differing there gets one more metadata read of its full
      // path before the entry fails.
      if (!da) {
        const auto pfad = sicherer_pfad(e.ordner, d.pfad);
        const auto m = pfad ? metadaten_lesen(*pfad) : std::nullopt;
        da = m && m->groesse == d.groesse && m->mtime == d.mtime;
      }
      // The first missing or changed file ends the check; `gefunden` keeps the files counted
      // before it.
      if (!da) return false;
      gefunden.fetch_add(1);
    }
  }
  return true;
}

}  // namespace

// Returns one flag per entry, true only for entries with `ueberspringen` set whose files were all
// confirmed before any pause.
std::vector<bool> vorhanden_erfassen(const std::vector<PackEintrag>& eintraege, VorabMeldung meldung,
                                     const std::atomic<bool>& pause, const Fortschritt& melden) {
  std::uint64_t anzahl = 0;
  for (const auto& e : eintraege) anzahl += e.ueberspringen ? 1 : 0;
  meldung.text = "vorhanden";
  meldung.vorhanden_gesamt = anzahl;
  // With no such entries, every flag is false and nothing is reported.
  if (anzahl == 0) return std::vector<bool>(eintraege.size(), false);
  melden(meldung);

  std::atomic<std::size_t> naechster{0};
  std::atomic<std::uint64_t> fertig{0};
  std::atomic<std::uint64_t> gefunden{0};
  std::atomic<unsigned> beendet{0};
  // make_unique value-initializes the array, so every flag starts false.
  const auto bestaetigt = std::make_unique<std::atomic<bool>[]>(eintraege.size());

  auto arbeiter = [&] {
    try {
      for (;;) {
        const std::size_t i = naechster.fetch_add(1);
        if (i >= eintraege.size()) break;
        const PackEintrag& e = eintraege[i];
        if (!e.ueberspringen) continue;
        // Under pause an entry still counts as finished, so the waiting loop can end, but stays
        // unconfirmed.
        if (!pause.load() && eintrag_bestaetigen(e, pause, gefunden)) bestaetigt[i].store(true);
        fertig.fetch_add(1);
      }
    } catch (...) {
      // Its remaining entries stay unconfirmed; the waiting loop ends on `beendet`.
    }
    beendet.fetch_add(1);
  };

  constexpr unsigned threads = 4;
  std::vector<std::thread> laeufer;
  for (unsigned t = 0; t < threads; ++t) laeufer.emplace_back(arbeiter);
  auto zuletzt = Uhr::now();
  // Ends when every flagged entry is counted or every worker has stopped; a report goes out at
  // most every 300 ms.
  while (fertig.load() < anzahl && beendet.load() < threads) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (Uhr::now() - zuletzt >= std::chrono::milliseconds(300)) {
      zuletzt = Uhr::now();
      meldung.vorhanden_fertig = fertig.load();
      meldung.vorhanden_dateien = gefunden.load();
      melden(meldung);
    }
  }
  for (auto& t : laeufer) t.join();
  // The final record claims every entry finished, also after a pause or a worker failure.
  meldung.vorhanden_fertig = anzahl;
  meldung.vorhanden_dateien = gefunden.load();
  melden(meldung);

  std::vector<bool> aus(eintraege.size());
  for (std::size_t i = 0; i < eintraege.size(); ++i) aus[i] = bestaetigt[i].load();
  return aus;
}

// ---------------------------------------------------------------------------------------
// Verification

namespace {

// The result starts absent with no digest; an empty `blake3` after presence means the file does
// not match.
PruefErgebnis entscheiden(const PruefEintrag& e, std::size_t eintrag_nr, std::size_t datei_nr, bool tief) {
  const MDatei& m = e.manifest.dateien[datei_nr];
  PruefErgebnis r{eintrag_nr, datei_nr, 0, 0, std::nullopt};
  if (!ist_hex64(m.blake3)) return r;
  const auto pfad = sicherer_pfad(e.ordner, m.pfad);
  if (!pfad) return r;
  const auto md = metadaten_lesen(*pfad);
  if (!md) return r;
  r.vorhanden = true;
  r.groesse = md->groesse;
  r.mtime = md->mtime;

  const auto satz = e.stand.dateien.find(m.pfad);
  const bool aufgezeichnet = satz != e.stand.dateien.end();
  // The stored record vouches for the file only if its time is unchanged and it was not marked
  // "fremd" before.
  const bool cache = aufgezeichnet && satz->second.mtime == md->mtime && satz->second.blake3 != "fremd";
  const std::uint64_t sekunden = md->mtime / 1'000'000'000ull;
  const std::uint64_t erstellt = e.manifest.erstellt;
  // A regular file changed more than 120 s after the manifest was made is marked "fremd": with
  // `erstellt` 1000, a time of 1121 s marks it, 1120 s does not.
  if (md->datei && erstellt != 0 && !cache && sekunden > erstellt && sekunden - erstellt > 120) {
    r.blake3 = "fremd";
    return r;
  }
  if (md->groesse != m.groesse) return r;

  // Deep checks always hash. Otherwise a record with equal size and time is trusted by its digest,
  // a changed record forces a hash, and a file without a record is accepted on size alone.
  bool hashen = tief;
  if (!tief && aufgezeichnet) {
    if (satz->second.groesse == md->groesse && satz->second.mtime == md->mtime) {
      if (satz->second.blake3 != m.blake3) return r;
    } else {
      hashen = true;
    }
  }
  if (hashen) {
    const auto digest = datei_fingerabdruck(*pfad);
    if (!digest || *digest != m.blake3) return r;
  }
  r.blake3 = m.blake3;
  return r;
}

// A sample of the counters, kept for the speed window.
struct Probe {
  Uhr::time_point zeit;
  std::uint64_t dateien;
  std::uint64_t bytes;
};

}  // namespace

// Flattens every (entry, file) pair; each thread claims `pruef_stueck` consecutive pairs at a time
// and writes only its own list, so results need no lock. Pause stops new claims, but a claimed
// chunk is finished.
PruefAusgang dateien_pruefen(const std::vector<PruefEintrag>& eintraege, VorabMeldung meldung,
                             const std::atomic<bool>& pause, const Fortschritt& melden, unsigned threads,
                             bool tief) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> paare;
  for (std::size_t i = 0; i < eintraege.size(); ++i) {
    for (std::size_t d = 0; d < eintraege[i].manifest.dateien.size(); ++d) {
      paare.emplace_back(static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(d));
    }
  }

  std::atomic<std::size_t> naechstes{0};
  std::atomic<std::uint64_t> geprueft{0};
  std::atomic<std::uint64_t> bytes{0};
  std::mutex datei_sperre;
  std::string datei_pruefung;
  std::mutex ende_sperre;
  std::condition_variable ende;
  unsigned beendet = 0;

  if (threads == 0) threads = 1;
  std::vector<std::vector<PruefErgebnis>> listen(threads);
  auto arbeiter = [&](std::vector<PruefErgebnis>& liste) {
    try {
      while (!pause.load()) {
        // A claim past the end only ends the thread; the counter may overshoot.
        const std::size_t start = naechstes.fetch_add(pruef_stueck);
        if (start >= paare.size()) break;
        const auto& [ei, di] = paare[start];
        {
          std::lock_guard lock(datei_sperre);
          // Only the first file of each chunk is shown as the file being checked.
          datei_pruefung = eintraege[ei].eintrag.pack + "/" + eintraege[ei].manifest.dateien[di].pfad;
        }
        const std::size_t stopp = std::min(start + pruef_stueck, paare.size());
        for (std::size_t i = start; i < stopp; ++i) {
          const auto& [e, d] = paare[i];
          liste.push_back(entscheiden(eintraege[e], e, d, tief));
          geprueft.fetch_add(1);
          bytes.fetch_add(eintraege[e].manifest.dateien[d].groesse);
        }
      }
    } catch (...) {
      // All results of the thread are dropped, also those from chunks finished before the failure.
      liste.clear();  // a failed thread contributes no results
    }
    std::lock_guard lock(ende_sperre);
    ++beendet;
    ende.notify_all();
  };

  std::vector<std::thread> laeufer;
  for (unsigned t = 0; t < threads; ++t) laeufer.emplace_back(arbeiter, std::ref(listen[t]));

  // Up to 10 samples taken about 300 ms apart give a speed over roughly the last three seconds.
  std::deque<Probe> proben{{Uhr::now(), 0, 0}};
  for (;;) {
    {
      std::unique_lock lock(ende_sperre);
      // Returns true once every worker has ended; the break skips the in-loop report, and the
      // returned record carries the final counts.
      if (ende.wait_for(lock, std::chrono::milliseconds(300), [&] { return beendet == threads; })) break;
    }
    const auto jetzt = Uhr::now();
    const std::uint64_t f = geprueft.load();
    const std::uint64_t b = bytes.load();
    proben.push_back({jetzt, f, b});
    while (proben.size() > 10) proben.pop_front();
    const double d = std::chrono::duration<double>(jetzt - proben.front().zeit).count();
    // With 1,000,000,000 bytes at the front sample three seconds ago and 1,600,000,000 now, the
    // speed is 200,000,000 bytes per second; windows under 0.2 s report zero.
    if (d > 0.2) {
      meldung.tempo = static_cast<double>(b >= proben.front().bytes ? b - proben.front().bytes : 0) / d;
      meldung.tempo_dateien = static_cast<double>(f >= proben.front().dateien ? f - proben.front().dateien : 0) / d;
    } else {
      meldung.tempo = 0;
      meldung.tempo_dateien = 0;
    }
    meldung.geprueft = f;
    meldung.bytes_geprueft = b;
    {
      std::lock_guard lock(datei_sperre);
      meldung.datei = datei_pruefung;
    }
    melden(meldung);
  }
  for (auto& t : laeufer) t.join();

  PruefAusgang aus;
  std::size_t gesamt = 0;
  for (const auto& l : listen) gesamt += l.size();
  aus.ergebnisse.reserve(gesamt);
  // Results come grouped by thread, not in pair order; `ergebnisse` carries the entry and file
  // numbers.
  for (auto& l : listen) aus.ergebnisse.insert(aus.ergebnisse.end(), l.begin(), l.end());
  meldung.geprueft = geprueft.load();
  meldung.bytes_geprueft = bytes.load();
  meldung.tempo = 0;
  meldung.tempo_dateien = 0;
  aus.meldung = std::move(meldung);
  return aus;
}

}  // namespace zn
