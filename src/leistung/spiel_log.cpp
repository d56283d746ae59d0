/*
 * Judges the game from the files in its log folder. `nanos_offen` takes the newest entry and says
 * the game runs when it was written less than 120 seconds ago and its last 64 KiB show no
 * clean-exit line. `abstuerze` keeps the eight newest ".log" files and classifies each with
 * `sitzung_beurteilen` as crash, clean, unclean or running. Each result carries an anonymised
 * excerpt and any 32-digit hex event id. Texts are read from the file's end with
 * `datei_ende_lesen`.
 */
#include "leistung/spiel_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <vector>

#include "basis/datei.hpp"
#include "basis/utf8.hpp"
#include "bericht/log.hpp"
#include "spiel/steam.hpp"

namespace zn {

namespace fs = std::filesystem;

namespace {

// Bytes read from the file end: 64 KiB for the running check, 3 MiB for classifying a session.
constexpr std::uint64_t laufend_ende = 65536;
constexpr std::uint64_t absturz_ende = 3u * 1024 * 1024;
// Lines counted back from the end within which a clean-exit line must appear.
constexpr std::size_t sauber_fenster = 400;
// Seconds without a write after which the newest log no longer counts as a running session.
constexpr std::uint64_t hoechstalter = 120;
constexpr std::size_t hoechstens_sitzungen = 8;
// Characters an excerpt is cut to after anonymising.
constexpr std::size_t auszug_zeichen = 12000;

// Every `texte` array has nine slots; shorter groups are padded with empty views, which
// `kategorie_finden` skips.
struct Kategorie {
  std::string_view grund;
  std::array<std::string_view, 9> texte;
  std::string_view satz;
};

// Group after group, each group's texts in order: the first text found decides.
constexpr std::array<Kategorie, 3> kategorien{{
    {"gpu",
     {"device removed", "device_removed", "device_hung", "gpu crashed", "device lost", "gpu hang", "nvwgf2um",
      "amdxx64", "dxgi_error"},
     "Grafikkarte/Treiber ist abgestürzt"},
    {"speicher",
     {"out of memory", "ran out of", "outofmemory", "out of video memory", "failed to allocate"},
     "Arbeits- oder Grafikspeicher war voll"},
    {"programm",
     {"assertion failed", "unhandled exception", "exception_access_violation", "fatal error",
      "=== critical error", "lowlevelfatalerror", "apperror"},
     "Programmfehler im Spiel"},
}};

// Matched case-sensitively against the original line, unlike the category texts.
constexpr std::array<std::string_view, 5> schwere_woerter{"Error", "Fatal", "Critical", "Assertion", "Exception"};

constexpr std::string_view unsauber_satz =
    "Ohne Abschluss beendet (eingefroren, Task-Manager oder Absturz ohne Meldung)";

struct Logdatei {
  fs::path pfad;
  std::uint64_t zeit = 0;  // unix seconds of the last write, 0 before 1970
  std::uint64_t groesse = 0;
};

std::uint64_t jetzt_sekunden() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  // A clock before 1970 gives 0 rather than a negative value.
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

// A time in the future gives age 0, so such a file counts as recent.
std::uint64_t alter(std::uint64_t jetzt, std::uint64_t zeit) { return jetzt > zeit ? jetzt - zeit : 0; }

// Every entry of the folder with its time and size, in the order of the listing;
// entries that cannot be read are skipped. Nothing when the folder cannot be listed.
std::optional<std::vector<Logdatei>> auflisten(const fs::path& ordner) {
  std::error_code ec;
  fs::directory_iterator it(ordner, ec);
  if (ec) return std::nullopt;
  std::vector<Logdatei> liste;
  // An increment error ends the listing but keeps the entries gathered so far.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    struct stat st {};
    // `lstat` gives a symbolic link's own time and size. Directories are listed as well; entries
    // it cannot read are skipped.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    liste.push_back({it->path(), st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec),
                     static_cast<std::uint64_t>(st.st_size)});
  }
  return liste;
}

bool sauber_am_ende(const std::vector<std::string_view>& zeilen) {
  const std::size_t ab = zeilen.size() > sauber_fenster ? zeilen.size() - sauber_fenster : 0;
  return std::any_of(zeilen.begin() + static_cast<std::ptrdiff_t>(ab), zeilen.end(), ist_sauberes_ende);
}

const Kategorie* kategorie_finden(std::string_view zeile) {
  // The texts are lowercase, so matching against the lowercased line ignores case.
  const std::string klein = klein_ascii(zeile);
  for (const auto& k : kategorien) {
    for (auto text : k.texte) {
      // Empty padding must be skipped, since an empty view is found in every line.
      if (!text.empty() && klein.find(text) != std::string::npos) return &k;
    }
  }
  return nullptr;
}

bool hat_schwere_wort(std::string_view zeile) {
  return std::any_of(schwere_woerter.begin(), schwere_woerter.end(),
                     [&](std::string_view w) { return zeile.find(w) != std::string_view::npos; });
}

bool hexziffer(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The first run of hex digits in the line that is exactly 32 digits long.
std::optional<std::string> ereignis_in(std::string_view zeile) {
  std::size_t i = 0;
  while (i < zeile.size()) {
    if (!hexziffer(zeile[i])) {
      ++i;
      continue;
    }
    std::size_t ende = i;
    while (ende < zeile.size() && hexziffer(zeile[ende])) ++ende;
    // Longer or shorter runs are passed over whole, not trimmed. A 40-digit run yields nothing,
    // and the search resumes after it. The result is lowercased.
    if (ende - i == 32) return klein_ascii(zeile.substr(i, 32));
    i = ende;
  }
  return std::nullopt;
}

std::optional<std::string> ereignis_finden(const std::vector<std::string_view>& zeilen) {
  for (auto zeile : zeilen) {
    // Only lines that contain "event", in any case, are searched for an id.
    if (klein_ascii(zeile).find("event") == std::string::npos) continue;
    if (auto id = ereignis_in(zeile)) return id;
  }
  return std::nullopt;
}

// Takes the half-open range [von, bis); callers keep `bis` within the line count.
std::string auszug(const std::vector<std::string_view>& zeilen, std::size_t von, std::size_t bis) {
  std::string text;
  for (std::size_t i = von; i < bis; ++i) {
    if (i > von) text += '\n';
    text += anonymisieren(zeilen[i]);
  }
  return zeichen_kappen(text, auszug_zeichen);
}

json sitzung_beurteilen(const Logdatei& datei, std::size_t position, std::uint64_t jetzt) {
  // Crash lines earlier than the last 3 MiB are not seen.
  const std::string text = datei_ende_lesen(datei.pfad, absturz_ende);
  const auto zeilen = zeilen_teilen(text);

  std::optional<std::size_t> absturz_zeile;
  const Kategorie* kategorie = nullptr;
  for (std::size_t i = 0; i < zeilen.size(); ++i) {
    const Kategorie* k = kategorie_finden(zeilen[i]);
    // A GPU text alone marks a crash. Memory and program texts also need a heavy word: "Warning:
    // ran out of slots" matches the memory group but is not a crash. The first qualifying line
    // decides.
    if (k && (k->grund == "gpu" || hat_schwere_wort(zeilen[i]))) {
      absturz_zeile = i;
      kategorie = k;
      break;
    }
  }

  json s;
  s["datei"] = pfad_text(datei.pfad.filename());
  s["ende"] = datei.zeit;
  s["groesse"] = datei.groesse;
  if (auto id = ereignis_finden(zeilen)) {
    s["ereignis"] = *id;
  } else {
    s["ereignis"] = nullptr;
  }
  std::string ergebnis;
  std::string grund;
  std::string satz;
  std::string ausschnitt;
  if (absturz_zeile) {
    ergebnis = "absturz";
    grund = kategorie->grund;
    satz = kategorie->satz;
    const std::size_t von = *absturz_zeile >= 20 ? *absturz_zeile - 20 : 0;
    ausschnitt = auszug(zeilen, von, std::min(*absturz_zeile + 40, zeilen.size()));
  } else if (sauber_am_ende(zeilen)) {
    ergebnis = "sauber";
  } else if (position > 0 || alter(jetzt, datei.zeit) >= hoechstalter) {
    ergebnis = "unsauber";
    grund = "unsauber";
    satz = unsauber_satz;
    // An unclean session's excerpt is its last 40 lines.
    ausschnitt = auszug(zeilen, zeilen.size() > 40 ? zeilen.size() - 40 : 0, zeilen.size());
  } else {
    ergebnis = "laeuft";
  }
  // For "sauber" and "laeuft" the reason, sentence and excerpt are empty strings.
  s["ergebnis"] = ergebnis;
  s["grund"] = grund;
  s["text"] = satz;
  s["auszug"] = ausschnitt;
  return s;
}

}  // namespace

std::optional<fs::path> spiel_log_ordner(plattform::Plattform& p) {
  const auto lokal = spiel_lokale_daten(p);
  if (!lokal) return std::nullopt;
  return *lokal / "NanosWorld" / "Saved" / "Logs";
}

std::string datei_ende_lesen(const fs::path& pfad, std::uint64_t anzahl) {
  const int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
  // An open failure gives the same "" as an empty file.
  if (fd < 0) return "";
  struct stat st {};
  // If `fstat` fails, the whole file is read. The offset uses the size at that moment, and bytes
  // written later are read too, so the text can exceed `anzahl`.
  if (::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) > anzahl) {
    ::lseek(fd, static_cast<off_t>(static_cast<std::uint64_t>(st.st_size) - anzahl), SEEK_SET);
  }
  std::string bytes;
  char puffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, puffer, sizeof puffer);
    // Reading is retried after a signal. Any other error ends it, keeping the bytes read so far.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(puffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return utf8_ersetzt(bytes);
}

bool ist_sauberes_ende(std::string_view zeile) {
  return zeile.find("Log file closed") != std::string_view::npos ||
         zeile.find("LogExit: Exiting") != std::string_view::npos ||
         zeile.find("LogExit: Preparing to exit") != std::string_view::npos;
}

bool nanos_offen(plattform::Plattform& p) {
  const auto ordner = spiel_log_ordner(p);
  if (!ordner) return false;
  const auto liste = auflisten(*ordner);
  if (!liste || liste->empty()) return false;
  const Logdatei* neueste = &liste->front();
  for (const auto& d : *liste) {
    // Every entry competes, not only ".log" files.
    if (d.zeit >= neueste->zeit) neueste = &d;  // among equal times the later one wins
  }
  // The age check comes first, so an old log is never read.
  if (alter(jetzt_sekunden(), neueste->zeit) >= hoechstalter) return false;
  const std::string text = datei_ende_lesen(neueste->pfad, laufend_ende);
  return !sauber_am_ende(zeilen_teilen(text));
}

json abstuerze(plattform::Plattform& p) {
  json antwort{{"ordner", false}, {"sitzungen", json::array()}};
  const auto ordner = spiel_log_ordner(p);
  if (!ordner) return antwort;
  auto liste = auflisten(*ordner);
  if (!liste) return antwort;
  std::vector<Logdatei> logs;
  for (auto& d : *liste) {
    // The suffix test ignores case, so ".LOG" also counts.
    if (klein_ascii(d.pfad.filename().string()).ends_with(".log")) logs.push_back(std::move(d));
  }
  // Sorted newest first; a stable sort keeps equal times in listing order.
  std::stable_sort(logs.begin(), logs.end(), [](const Logdatei& a, const Logdatei& b) { return a.zeit > b.zeit; });
  if (logs.size() > hoechstens_sitzungen) logs.resize(hoechstens_sitzungen);
  const std::uint64_t jetzt = jetzt_sekunden();
  antwort["ordner"] = true;
  // The index is the position; 0 is the newest session, the only one that can be "laeuft".
  for (std::size_t i = 0; i < logs.size(); ++i) antwort["sitzungen"].push_back(sitzung_beurteilen(logs[i], i, jetzt));
  return antwort;
}

Ergebnis<Wert> befehl_nanos_offen(const Argumente&, Umgebung& u) { return Wert{json(nanos_offen(u.plattform))}; }

Ergebnis<Wert> befehl_abstuerze(const Argumente&, Umgebung& u) { return Wert{abstuerze(u.plattform)}; }

}  // namespace zn
