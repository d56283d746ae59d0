/*
 * Stores the account and session tokens as files in an owner-only folder under the local
 * application data, and reads them back only when they pass the token checks. Every path goes
 * through ordner, which creates or narrows the folder before the file name is joined. When the
 * folder cannot be prepared, reading answers nothing, deleting does nothing and writing returns
 * the folder's error. Reading rejects invalid UTF-8 before trimming, because the trimmer decodes
 * code points without checking them. The file also holds the HTTP client settings, the JSON reader
 * for acp answers and the two yes/no commands.
 */
#include "acp/token.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

#include "basis/datei.hpp"
#include "basis/utf8.hpp"

namespace zn {

namespace fs = std::filesystem;

namespace {

// The code point that starts at `pos` of a valid UTF-8 text, and its length in bytes.
std::pair<std::uint32_t, std::size_t> zeichen_bei(std::string_view t, std::size_t pos) {
  const auto c = static_cast<unsigned char>(t[pos]);
  // The length comes from the lead byte's high bits: 0xxxxxxx gives one byte, 110xxxxx two,
  // 1110xxxx three, and anything else four.
  std::size_t laenge = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
  // A sequence cut off at the end of the text is shortened, so no byte past the end is read.
  if (pos + laenge > t.size()) laenge = t.size() - pos;
  std::uint32_t wert = laenge == 1 ? c : laenge == 2 ? (c & 0x1F) : laenge == 3 ? (c & 0x0F) : (c & 0x07);
  // Each continuation byte adds six bits. For E2 80 AF the lead gives 0x02, then 0x80, then
  // 0x202F.
  for (std::size_t k = 1; k < laenge; ++k) wert = (wert << 6) | (static_cast<unsigned char>(t[pos + k]) & 0x3F);
  return {wert, laenge};
}

// These are the code points of Unicode's White_Space property, which weissraum_trimmen removes
// from both ends.
bool weissraum(std::uint32_t z) {
  return (z >= 0x09 && z <= 0x0D) || z == 0x20 || z == 0x85 || z == 0xA0 || z == 0x1680 ||
         (z >= 0x2000 && z <= 0x200A) || z == 0x2028 || z == 0x2029 || z == 0x202F || z == 0x205F ||
         z == 0x3000;
}

// The local data folder, created (owner only) when missing. An existing folder is
// narrowed to the owner, since it holds the tokens.
Ergebnis<fs::path> ordner(Umgebung& u) {
  const auto lokal = u.plattform.lokale_appdaten();
  if (!lokal) return fehler("Ordner der lokalen Anwendungsdaten unbekannt");
  const fs::path pfad = *lokal / u.konfig.kennung;
  std::error_code ec;
  // The parent is created with default modes; only the launcher's own folder below it is made
  // owner-only.
  fs::create_directories(*lokal, ec);
  if (ec) return fehler(lokal->string() + ": " + ec.message());
  // mkdir with 0700 creates the folder private from the start; an existing folder (EEXIST) is
  // checked and narrowed below.
  if (::mkdir(pfad.c_str(), 0700) != 0 && errno != EEXIST) return fehler(pfad.string() + ": " + systemfehler(errno));
  struct stat st {};
  if (::stat(pfad.c_str(), &st) != 0) return fehler(pfad.string() + ": " + systemfehler(errno));
  // stat follows links, so a link to a folder is accepted, while a plain file at that name is
  // refused.
  if (!S_ISDIR(st.st_mode)) return fehler(pfad.string() + ": " + systemfehler(ENOTDIR));
  // chmod runs only when a permission bit differs from 0700, with set-id and sticky bits counted.
  if ((st.st_mode & 07777) != 0700 && ::chmod(pfad.c_str(), 0700) != 0) {
    return fehler(pfad.string() + ": " + systemfehler(errno));
  }
  return pfad;
}

Ergebnis<fs::path> datei_pfad(Umgebung& u, const char* name) {
  auto o = ordner(u);
  if (!o) return fehler(o.error());
  return *o / name;
}

// Any failure (no folder, an unreadable file, invalid UTF-8, a failed check) gives nothing and no
// reason, so callers cannot tell a missing token from a broken one.
std::optional<std::string> lesen(Ergebnis<fs::path> pfad, bool (*gueltig)(std::string_view)) {
  if (!pfad) return std::nullopt;
  auto inhalt = datei_lesen(*pfad);
  // UTF-8 is checked first because weissraum_trimmen decodes code points on the assumption that
  // the input is valid.
  if (!inhalt || !utf8_gueltig(*inhalt)) return std::nullopt;
  const std::string_view token = weissraum_trimmen(*inhalt);
  if (!gueltig(token)) return std::nullopt;
  return std::string(token);
}

Ergebnis<> schreiben(Ergebnis<fs::path> pfad, std::string_view token) {
  if (!pfad) return fehler(pfad.error());
  return datei_schreiben(*pfad, token, Rechte::nur_nutzer);
}

void loeschen(Ergebnis<fs::path> pfad) {
  if (!pfad) return;
  std::error_code ec;
  fs::remove(*pfad, ec);
}

}  // namespace

std::string_view weissraum_trimmen(std::string_view t) {
  while (!t.empty()) {
    const auto [z, n] = zeichen_bei(t, 0);
    if (!weissraum(z)) break;
    t.remove_prefix(n);
  }
  while (!t.empty()) {
    std::size_t start = t.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(t[start]) & 0xC0) == 0x80) --start;
    if (!weissraum(zeichen_bei(t, start).first)) break;
    t = t.substr(0, start);
  }
  return t;
}

Ergebnis<fs::path> konto_pfad(Umgebung& u) { return datei_pfad(u, "konto.txt"); }
Ergebnis<fs::path> sitzung_pfad(Umgebung& u) { return datei_pfad(u, "sitzung.txt"); }

std::optional<std::string> konto_lesen(Umgebung& u) { return lesen(konto_pfad(u), konto_token_gueltig); }
std::optional<std::string> sitzung_lesen(Umgebung& u) { return lesen(sitzung_pfad(u), sitzungstoken_gueltig); }

Ergebnis<> konto_schreiben(Umgebung& u, std::string_view token) { return schreiben(konto_pfad(u), token); }
Ergebnis<> sitzung_schreiben(Umgebung& u, std::string_view token) { return schreiben(sitzung_pfad(u), token); }

void konto_datei_loeschen(Umgebung& u) { loeschen(konto_pfad(u)); }
void sitzung_datei_loeschen(Umgebung& u) { loeschen(sitzung_pfad(u)); }

// Checks single bytes, so any non-ASCII byte fails.
bool token_zeichen_pruefen(std::string_view text) {
  for (const char c : text) {
    const bool erlaubt = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                         c == '-' || c == '_';
    if (!erlaubt) return false;
  }
  return true;
}

bool konto_token_gueltig(std::string_view text) {
  if (!text.starts_with(kontotoken_praefix)) return false;
  // The length counts bytes and includes the three-character prefix.
  if (text.size() < 20 || text.size() > 120) return false;
  return token_zeichen_pruefen(text);
}

bool sitzungstoken_gueltig(std::string_view text) {
  return text.size() >= 30 && text.size() <= 80 && token_zeichen_pruefen(text);
}

netz::Client http_client_bauen() {
  netz::Client client;
  client.gesamt = std::chrono::seconds(10);
  netz::kennung_setzen(client);
  return client;
}

Ergebnis<json> acp_json(const std::string& koerper, const std::string& url) {
  auto dokument = json_lesen(koerper);
  if (!dokument) return fehler("Antwort von " + url + " ist kein JSON");
  return std::move(*dokument);
}

std::string fehler_sperre() { return "sperre"; }

void hauptfenster_vor(Umgebung& u) {
  const std::string_view label = u.konfig.fenster_main.label;
  // Without window main nothing happens; the results of restore and focus are discarded.
  if (!u.huelle.fenster_da(label)) return;
  (void)u.huelle.fenster_wiederherstellen(label);
  (void)u.huelle.fenster_fokussieren(label);
}

// True only when the file holds a token that passes the checks; a file with an invalid token
// answers false.
Ergebnis<Wert> befehl_konto_da(const Argumente&, Umgebung& u) { return Wert{json(konto_lesen(u).has_value())}; }

Ergebnis<Wert> befehl_angemeldet(const Argumente&, Umgebung& u) {
  return Wert{json(sitzung_lesen(u).has_value())};
}

}  // namespace zn
