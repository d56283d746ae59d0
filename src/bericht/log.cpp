#include "bericht/log.hpp"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "basis/datei.hpp"
#include "basis/utf8.hpp"
#include "laufzeit/datenordner.hpp"
#include "plattform/plattform.hpp"

namespace zn {

namespace {

constexpr std::size_t hoechste_zeilen = 200;
constexpr std::size_t hoechstes_ende = 60000;

// Every writer reads, changes and rewrites the whole file; one lock keeps two writers
// from losing each other's lines.
std::mutex& log_sperre() {
  static std::mutex m;
  return m;
}

void schreiben_gesperrt(std::string_view nachricht) {
  const auto ordner = datenordner();
  if (!ordner) return;
  const auto pfad = *ordner / "launcher.log";

  std::vector<std::string> zeilen;
  // A log that is not UTF-8 (a line written by an older version, a path with a Latin-1
  // name) is repaired, never thrown away: each ill-formed piece becomes U+FFFD.
  if (auto alt = datei_lesen(pfad)) {
    const std::string text = utf8_ersetzt(*alt);
    for (auto zeile : zeilen_teilen(text)) zeilen.emplace_back(zeile);
  }

  std::string neu = unix_zeit_text() + " " + utf8_ersetzt(anonymisieren(nachricht));
  for (char& c : neu) {
    if (c == '\n') c = ' ';
  }
  zeilen.push_back(std::move(neu));
  const std::size_t ab = zeilen.size() > hoechste_zeilen ? zeilen.size() - hoechste_zeilen : 0;

  std::string text;
  for (std::size_t i = ab; i < zeilen.size(); ++i) {
    text += zeilen[i];
    text += '\n';
  }
  // Through a rename, so that a reader never sees half a log.
  (void)atomar_schreiben(pfad, text, Platte::nicht_sichern);
}

}  // namespace

void log_schreiben(std::string_view nachricht) {
  std::lock_guard lock(log_sperre());
  schreiben_gesperrt(nachricht);
}

void log_schreiben_im_absturz(std::string_view nachricht) {
  // The holder may be this very thread, stopped in the middle of its write: after a
  // short wait, write anyway rather than lose the crash line.
  std::unique_lock lock(log_sperre(), std::defer_lock);
  const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!lock.try_lock() && std::chrono::steady_clock::now() < bis) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  schreiben_gesperrt(nachricht);
}

std::string log_lesen() {
  const auto ordner = datenordner();
  if (!ordner) return "";
  auto text = datei_lesen(*ordner / "launcher.log");
  if (!text) return "";
  std::string maskiert = anonymisieren(utf8_ersetzt(*text));
  if (maskiert.size() > hoechstes_ende) {
    maskiert.erase(0, zeichengrenze_ab(maskiert, maskiert.size() - hoechstes_ende));
  }
  return maskiert;
}

std::string anonymisieren(std::string_view text) {
  const auto profil = plattform::system().profilpfad();
  if (!profil || profil->empty() || !utf8_gueltig(*profil)) return std::string(text);
  std::string aus;
  std::size_t pos = 0;
  for (;;) {
    const auto fund = text.find(*profil, pos);
    if (fund == std::string_view::npos) break;
    aus.append(text.substr(pos, fund - pos));
    aus += "%USERPROFILE%";
    pos = fund + profil->size();
  }
  aus.append(text.substr(pos));
  return aus;
}

std::string unix_zeit_text() {
  const auto jetzt = std::chrono::system_clock::now().time_since_epoch();
  const auto sekunden = std::chrono::duration_cast<std::chrono::seconds>(jetzt).count();
  return "@" + std::to_string(sekunden < 0 ? 0 : sekunden);
}

}  // namespace zn
