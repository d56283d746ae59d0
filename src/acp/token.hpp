// The two bearer tokens of the back-end services and their files in the launcher's
// local data folder ("konto.txt", "sitzung.txt"), the token checks, the HTTP client of
// every account and acp request, and the commands `konto_da` and `angemeldet`.
//
// Tokens are secrets: their files and the folder are readable by the user alone, and no
// token ever enters the log, a report, an error text or an answer to the page.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "basis/ergebnis.hpp"
#include "laufzeit/befehle.hpp"
#include "laufzeit/umgebung.hpp"
#include "netz/http.hpp"

namespace zn {

// The account service's tokens begin with these three characters.
inline constexpr std::string_view kontotoken_praefix = "zk_";

// Path of "konto.txt" / "sitzung.txt" in the local data folder (local application data
// joined with the identifier), which is created first (owner only) when missing.
Ergebnis<std::filesystem::path> konto_pfad(Umgebung& u);
Ergebnis<std::filesystem::path> sitzung_pfad(Umgebung& u);

// The stored token when its file holds one that passes the checks (white space around
// it trimmed); nothing otherwise. A file that fails the checks stays in place.
std::optional<std::string> konto_lesen(Umgebung& u);
std::optional<std::string> sitzung_lesen(Umgebung& u);

// Writes the bare token as the whole file, readable by the user alone. The error text is
// the resolver's or the I/O error's text (it never holds the token).
Ergebnis<> konto_schreiben(Umgebung& u, std::string_view token);
Ergebnis<> sitzung_schreiben(Umgebung& u, std::string_view token);

// Delete the file; every error, a missing file included, is ignored.
void konto_datei_loeschen(Umgebung& u);
void sitzung_datei_loeschen(Umgebung& u);

// Account token: the prefix, 20 to 120 characters, the token alphabet throughout.
bool konto_token_gueltig(std::string_view text);
// Session token: 30 to 80 characters of the token alphabet.
bool sitzungstoken_gueltig(std::string_view text);
// Only ASCII letters, digits, "-" and "_" (the empty text passes).
bool token_zeichen_pruefen(std::string_view text);

// Trims every Unicode White_Space character at both ends of a valid UTF-8 text.
std::string_view weissraum_trimmen(std::string_view text);

// The client of one command call: 10 s for each whole request and the launcher's user
// agent. Settings only; the connection is made when a request is sent.
netz::Client http_client_bauen();

// A 2xx body of an acp request read as JSON. The error names the address but never the
// body (which may carry a token).
Ergebnis<json> acp_json(const std::string& koerper, const std::string& url);

// "sperre": one of the process-wide locks of the account client is no longer usable.
std::string fehler_sperre();

// Runs `f` (a short copy, compare, replace or clear) under `m`; a lock that cannot be
// taken gives "sperre".
template <class F>
auto gesperrt(std::mutex& m, F&& f) -> Ergebnis<decltype(f())> {
  std::unique_lock<std::mutex> lock(m, std::defer_lock);
  try {
    lock.lock();
  } catch (const std::system_error&) {
    return fehler(fehler_sperre());
  }
  if constexpr (std::is_void_v<decltype(f())>) {
    f();
    return {};
  } else {
    return f();
  }
}

// Brings window `main` forward (unminimise, then focus) when the shell has it; every
// failure is ignored.
void hauptfenster_vor(Umgebung& u);

Ergebnis<Wert> befehl_konto_da(const Argumente&, Umgebung& u);
Ergebnis<Wert> befehl_angemeldet(const Argumente&, Umgebung& u);

}  // namespace zn
