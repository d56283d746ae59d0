/*
 * Builds, sends and stores launcher reports and serves the page commands that switch them.
 * bericht_bauen makes the common part with installation id and system description; the error and
 * start commands add their details and POST through bericht_senden. An undelivered error report is
 * kept as bericht-ausstehend.json, which the next start command removes and sends once. Reports go
 * out only while the data folder is set and holds no berichte-aus marker.
 */
#include "bericht/berichte.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "basis/datei.hpp"
#include "basis/utf8.hpp"
#include "basis/zahl.hpp"
#include "bericht/log.hpp"
#include "laufzeit/datenordner.hpp"
#include "netz/http.hpp"

namespace zn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view phasen[] = {"ui", "login", "start", "spiel", "update"};
constexpr std::uint32_t hoechstens_fehlerberichte = 3;

// Attempts to send an error report while reports were on, for the life of the process.
std::atomic<std::uint32_t> fehlerberichte{0};

std::string neue_kennung() {
  std::array<unsigned char, 16> b{};
  if (::sodium_init() < 0) {
    // Without libsodium's setup its random source still works; nothing else is used here.
  }
  ::randombytes_buf(b.data(), b.size());
  // Sets the version nibble to 4 and the variant bits to 10, giving a random version-4 UUID.
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout of 36 characters, the length
    // installationskennung accepts.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 0x0F];
  }
  return s;
}

bool marker_da(const fs::path& pfad) {
  std::error_code ec;
  // A file system error reads as absent instead of throwing.
  return fs::exists(pfad, ec);
}

}  // namespace

std::string windows_version(plattform::Plattform& p) {
  using plattform::Registrywurzel;
  constexpr std::string_view schluessel = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  if (!p.registry_schluessel_da(Registrywurzel::lokale_maschine, schluessel)) return "Windows";
  const auto anzeige = p.registry_text(Registrywurzel::lokale_maschine, schluessel, "DisplayVersion");
  const std::string b =
      p.registry_text(Registrywurzel::lokale_maschine, schluessel, "CurrentBuild").value_or("");
  const auto nummer = zahl_lesen<std::uint32_t>(b);
  // Builds from 22000 on count as Windows 11; a missing or non-numeric CurrentBuild gives 10.
  // Example: CurrentBuild "22631" and DisplayVersion "23H2" yield "Windows 11 23H2 (22631)".
  const std::string haupt = nummer && *nummer >= 22000 ? "11" : "10";
  return "Windows " + haupt + " " + anzeige.value_or("") + " (" + b + ")";
}

json system_objekt(plattform::Plattform& p) {
  if (auto a = p.system_angabe()) return json{{"arch", a->arch}, {"os", a->os}, {"os_version", a->version}};
  return json{{"arch", "x86_64"}, {"os", "windows"}, {"os_version", windows_version(p)}};
}

std::string system_text(plattform::Plattform& p) {
  if (auto a = p.system_angabe()) return a->version;
  return windows_version(p);
}

std::string installationskennung() {
  const auto ordner = datenordner();
  if (!ordner) return "";
  const fs::path datei = *ordner / "installation.txt";
  // An unreadable, non-UTF-8 or wrongly sized id is replaced by a new one; the write result is
  // ignored, so without a writable file every call makes a fresh id.
  if (auto text = datei_lesen(datei); text && utf8_gueltig(*text)) {
    const std::string_view id = leer_kuerzen(*text);
    if (id.size() == 36) return std::string(id);
  }
  std::string id = neue_kennung();
  (void)datei_schreiben(datei, id);
  return id;
}

bool berichte_an() {
  const auto ordner = datenordner();
  return ordner && !marker_da(*ordner / "berichte-aus");
}

json bericht_bauen(plattform::Plattform& p, const Konfiguration& k, std::string_view art, std::string_view sprache) {
  return json{
      {"art", art},
      {"installation", installationskennung()},
      {"launcher", {{"build", k.build}, {"kanal", "stabil"}, {"version", k.version}}},
      {"sprache", sprache},
      {"system", system_objekt(p)},
      {"zeit", unix_zeit_text()},
  };
}

Zustellung bericht_senden(const Konfiguration& k, const json& bericht) {
  netz::Client client;
  client.gesamt = std::chrono::seconds(8);
  netz::kennung_setzen(client);
  auto text = json_schreiben(bericht);
  // A report that cannot be written as JSON, or a request without an answer, counts as undelivered
  // with status 0.
  if (!text) return {};
  netz::Anfrage anfrage;
  anfrage.methode = "POST";
  anfrage.url = k.sternwacht + "/api/oeffentlich/welt/launcher/bericht";
  anfrage.koerper = std::move(*text);
  anfrage.inhaltstyp = "application/json";
  auto antwort = netz::senden(client, anfrage);
  if (!antwort) return {};
  const int s = antwort->status;
  return {s >= 200 && s <= 299, static_cast<std::uint16_t>(s)};
}

void bericht_ablegen(const json& bericht) {
  const auto ordner = datenordner();
  if (!ordner) return;
  if (auto text = json_schreiben(bericht)) (void)datei_schreiben(*ordner / "bericht-ausstehend.json", *text);
}

std::string sprache_kuerzen(std::string_view sprache) {
  std::string aus;
  for (char c : sprache) {
    // Other bytes are dropped rather than ending the tag, so "en_US.UTF-8" becomes "enUSUTF-8";
    // copying stops after 16 kept bytes.
    if (aus.size() == 16) break;
    if (c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) aus += c;
  }
  return aus;
}

Ergebnis<Wert> befehl_bericht_fehler(const Argumente& a, Umgebung& u) {
  std::string phase = a.text("phase");
  if (std::find(std::begin(phasen), std::end(phasen), phase) == std::end(phasen)) phase = "ui";
  const std::string typ = a.text("typ");
  const std::string nachricht = a.text("nachricht");
  // Logged before the switches are checked, so the error reaches the log even while reports are
  // off.
  log_schreiben("Fehler [" + phase + "] " + typ + ": " + nachricht);
  if (!berichte_an()) return Wert{json(false)};
  // fetch_add counts every attempt, so the fourth and later error reports in a process return
  // false even if earlier ones failed to send.
  if (fehlerberichte.fetch_add(1) >= hoechstens_fehlerberichte) return Wert{json(false)};

  json bericht = bericht_bauen(u.plattform, u.konfig, "fehler", a.text("sprache"));
  // Masking comes before cutting, so a profile path lying across the cut is still replaced.
  bericht["fehler"] = json{
      {"nachricht", zeichen_kappen(anonymisieren(nachricht), 2000)},
      {"phase", phase},
      {"stack", zeichen_kappen(anonymisieren(a.text("stack")), 16000)},
      {"typ", zeichen_kappen(anonymisieren(typ), 200)},
  };
  bericht["log"] = log_lesen();
  const Zustellung z = bericht_senden(u.konfig, bericht);
  // Only an undelivered report is kept for the next start, replacing any older pending one.
  if (!z.zugestellt) bericht_ablegen(bericht);
  return Wert{json(z.zugestellt)};
}

Ergebnis<Wert> befehl_bericht_start(const Argumente& a, Umgebung& u) {
  log_schreiben("Start " + u.konfig.version + " (" + u.konfig.build + ")");
  if (!berichte_an()) return Wert{json(false)};
  const std::string sprache = sprache_kuerzen(a.text("sprache"));

  // A pending report is offered exactly once: taken off the disk before it is sent.
  if (const auto ordner = datenordner()) {
    const fs::path datei = *ordner / "bericht-ausstehend.json";
    // A non-UTF-8 file stays on disk; a removed file that is not valid JSON is dropped without
    // sending.
    if (auto text = datei_lesen(datei); text && utf8_gueltig(*text)) {
      std::error_code ec;
      fs::remove(datei, ec);
      // The delivery result is ignored, so a failed resend is not stored again.
      if (auto alt = json_lesen(*text)) (void)bericht_senden(u.konfig, *alt);
    }
  }

  const Zustellung z = bericht_senden(u.konfig, bericht_bauen(u.plattform, u.konfig, "start", sprache));
  if (!z.zugestellt) log_schreiben("Start-Bericht nicht zugestellt (" + std::to_string(z.status) + ")");
  return Wert{json(z.zugestellt)};
}

Ergebnis<Wert> befehl_berichte_einstellen(const Argumente& a, Umgebung&) {
  const bool an = a.wahr("an");
  if (const auto ordner = datenordner()) {
    const fs::path marker = *ordner / "berichte-aus";
    std::error_code ec;
    if (an) {
      // Reports are on unless the marker exists; removing a missing marker only sets ec.
      fs::remove(marker, ec);
    } else {
      (void)datei_schreiben(marker, "aus");
    }
  }
  log_schreiben(an ? "Berichte an" : "Berichte aus");
  return Wert{json(an)};
}

Ergebnis<Wert> befehl_berichte_an(const Argumente&, Umgebung&) { return Wert{json(berichte_an())}; }

Ergebnis<Wert> befehl_spielberichte(const Argumente& a, Umgebung&) {
  const auto ordner = datenordner();
  if (!ordner) return Wert{json(false)};
  const fs::path marker = *ordner / "spielberichte-an";
  // Without an "an" argument nothing changes; the answer is whether the marker exists after any
  // change.
  if (const auto an = a.wahr_opt("an")) {
    if (*an) {
      (void)datei_schreiben(marker, "an");
      log_schreiben("Spiel-Absturzberichte: automatisch an");
    } else {
      std::error_code ec;
      fs::remove(marker, ec);
      log_schreiben("Spiel-Absturzberichte: automatisch aus");
    }
  }
  return Wert{json(marker_da(marker))};
}

}  // namespace zn
