/*
 * Implements the shared helpers: JSON and error answers for httplib handlers, bearer-token
 * parsing, random tokens from libsodium, and a revocation set that makes otherwise well-formed
 * tokens invalid. It also keeps the session-to-player bindings and the last signed-in player. The
 * revocation set has its own mutex because token checks run before handlers take Standin::sperre.
 * The bindings and the last sign-in have no lock of their own and depend on callers holding
 * Standin::sperre.
 */
#include "dienst.hpp"

#include <sodium.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include "acp/token.hpp"

namespace zn::standin {

namespace {
// Guards only `widerrufen`, so token checks can run without holding Standin::sperre.
std::mutex widerruf_sperre;
// Revoked tokens stay here for the whole process. A reset through sitzungen_vergessen does not
// clear them.
std::set<std::string> widerrufen;

bool widerrufen_ist(const std::string& token) {
  std::lock_guard lock(widerruf_sperre);
  return widerrufen.contains(token);
}
}  // namespace

void json_antwort(httplib::Response& res, int status, const json& wert) {
  res.status = status;
  // indent −1 gives compact output. With the replace handler, invalid UTF-8 in strings is
  // substituted instead of making dump throw.
  res.set_content(wert.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void fehler_antwort(httplib::Response& res, int status, const std::string& text) {
  json_antwort(res, status, {{"ok", false}, {"fehler", text}});
}

std::string text(const json& k, const char* schluessel) {
  // A null or a number under the key also yields "", so callers treat it like a missing key.
  return k.contains(schluessel) && k[schluessel].is_string() ? k[schluessel].get<std::string>() : std::string();
}

json json_koerper(const httplib::Request& req) {
  auto j = json_lesen(req.body);
  // Valid JSON that is not an object, such as [1,2], is replaced by {} too, so text() lookups
  // always see an object.
  return j && j->is_object() ? std::move(*j) : json::object();
}

std::optional<std::string> bearer(const httplib::Request& req) {
  const std::string kopf = req.get_header_value("Authorization");
  // The scheme must match exactly, including case and the single space, so "bearer x" gives
  // nullopt. A header of just "Bearer " gives the empty token "".
  if (!kopf.starts_with("Bearer ")) return std::nullopt;
  return kopf.substr(7);
}

std::string neues_token(const std::string& praefix, std::size_t laenge) {
  // sodium_init runs once, on the first call; the stored result exists only to force that call.
  static const bool bereit = sodium_init() >= 0;
  (void)bereit;
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string t = praefix;
  while (t.size() < laenge) t += alphabet[randombytes_uniform(sizeof alphabet - 1)];
  return t;
}

bool sitzung_gueltig(const std::optional<std::string>& token) {
  return token && sitzungstoken_gueltig(*token) && !widerrufen_ist(*token);
}

bool kontotoken_gueltig(const std::optional<std::string>& token) {
  return token && konto_token_gueltig(*token) && !widerrufen_ist(*token);
}

void token_widerrufen(const std::string& token) {
  std::lock_guard lock(widerruf_sperre);
  widerrufen.insert(token);
}

namespace {
std::map<std::string, std::string>& bindungen() {
  static std::map<std::string, std::string> b;
  return b;
}
std::string& letzte_anmeldung() {
  static std::string spieler = nova_id;
  return spieler;
}
}  // namespace

std::string spieler_der_sitzung(const std::string& sitzung) {
  const auto it = bindungen().find(sitzung);
  // Any unbound session, including a hand-written token or "", belongs to nova_id.
  return it == bindungen().end() ? nova_id : it->second;
}

// A later binding of the same session overwrites the earlier player.
void sitzung_binden(const std::string& sitzung, const std::string& spieler) { bindungen()[sitzung] = spieler; }

void sitzungen_vergessen() {
  bindungen().clear();
  // Resets the last sign-in as well, so both return to nova_id together.
  letzte_anmeldung() = nova_id;
}

// Reads the session's current binding, so sitzung_binden must run first for the newly bound player
// to be recorded.
void sitzung_angemeldet(const std::string& sitzung) { letzte_anmeldung() = spieler_der_sitzung(sitzung); }

std::string zuletzt_angemeldet() { return letzte_anmeldung(); }

DiscordSpieler& discord_spieler() {
  static DiscordSpieler spieler;
  return spieler;
}

std::int64_t jetzt_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string html_escape(const std::string& text) {
  std::string aus;
  for (const char c : text) {
    switch (c) {
      case '&': aus += "&amp;"; break;
      case '<': aus += "&lt;"; break;
      case '>': aus += "&gt;"; break;
      case '"': aus += "&quot;"; break;
      case '\'': aus += "&#39;"; break;
      default: aus += c;
    }
  }
  return aus;
}

std::string html_seite(const std::string& titel, const std::string& inhalt) {
  return "<!doctype html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>" + html_escape(titel) +
         "</title><style>body{background:#05070d;color:#e6e9f2;font-family:sans-serif;display:flex;"
         "justify-content:center;padding-top:12vh}main{max-width:32rem;text-align:center}"
         ".code{font-size:2.6rem;letter-spacing:.4rem;color:#f5c542;margin:1.2rem 0}"
         "button{font-size:1.1rem;padding:.7rem 1.6rem;border:0;border-radius:.4rem;background:#3b6cf6;"
         "color:#fff;cursor:pointer}.fehler{color:#f26b6b}</style></head><body><main><h1>" +
         html_escape(titel) + "</h1>" + inhalt + "</main></body></html>";
}

}  // namespace zn::standin
