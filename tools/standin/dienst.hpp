// Helpers shared by the stand-in's account, portal and acp services: JSON answers,
// bearer tokens, the sessions they hand out, and HTML escaping for browser pages.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "basis/json.hpp"

namespace zn::standin {

// Sets a JSON answer.
void json_antwort(httplib::Response& res, int status, const json& wert);

// {"ok": false, "fehler": text} with the status.
void fehler_antwort(httplib::Response& res, int status, const std::string& text);

// The text member `schluessel` of a body; "" when absent or not a text.
std::string text(const json& koerper, const char* schluessel);

// The request's JSON object body; an empty or broken body gives {}.
json json_koerper(const httplib::Request& req);

// The token of "Authorization: Bearer …", when there is one.
std::optional<std::string> bearer(const httplib::Request& req);

// A fresh random token of `laenge` characters of the token alphabet after `praefix`.
std::string neues_token(const std::string& praefix, std::size_t laenge);

// Session tokens: any well-formed token counts until it is revoked (tokens written by
// hand in a test are accepted like issued ones).
bool sitzung_gueltig(const std::optional<std::string>& token);
bool kontotoken_gueltig(const std::optional<std::string>& token);
void token_widerrufen(const std::string& token);

// The community's older Discord-only player, the demo player "Nova", as the acp and the
// account service both know him. Guarded by Standin::sperre.
struct DiscordSpieler {
  std::set<std::string> browser_sitzungen;  // sessions the browser sign-in handed out
  bool email_gesetzt = false;               // has set e-mail and password once
  bool steam = false;                       // Steam linked in the browser
};
DiscordSpieler& discord_spieler();

// Steam of the account that a session of the e-mail sign-in belongs to, when that account
// is not the Discord player's (whose Steam is `DiscordSpieler::steam`); nullopt for every
// other session. The second links it. Both under Standin::sperre; in the account service.
std::optional<bool> sitzung_steam(const std::string& sitzung);
bool sitzung_steam_verknuepfen(const std::string& sitzung);

// The player a launcher session belongs to, by the player's id in the portal service.
// "1000" is the demo player Nova: sessions of the browser sign-in and tokens written by
// hand are his unless bound to another player, by a sign-in of that player's account or
// through the control route "POST /_spieler" {"sitzung", "spieler"}. A reset forgets every
// binding. All under Standin::sperre.
inline constexpr const char* nova_id = "1000";
std::string spieler_der_sitzung(const std::string& sitzung);
void sitzung_binden(const std::string& sitzung, const std::string& spieler);
void sitzungen_vergessen();

// The player whose session signed in last, by e-mail or in the browser: Nova until one
// has, and again after a reset. `sitzung_angemeldet` records a session handed out by a
// sign-in (a binding by hand is none).
void sitzung_angemeldet(const std::string& sitzung);
std::string zuletzt_angemeldet();

// The acp's player roster (spieler.cpp), under Standin::sperre. The demo players each
// have an e-mail account (password "zenaris-demo-1") whose sign-in binds the session to
// them; `spieler_anlegen` adds a player for a newly registered account. The profile's
// Steam is the account's (`konto_steam`, when the session has an own account), else
// Nova's link in the browser, else the roster's.
struct DemoSpieler {
  const char* id;
  const char* email;
  const char* name;
};
const std::vector<DemoSpieler>& demo_spieler();
void spieler_anlegen(const std::string& id, const std::string& name);
json spieler_profil(const std::string& id, std::optional<bool> konto_steam);

// Milliseconds since 1970.
std::int64_t jetzt_ms();

// Ampersand, less-than, greater-than and both quotes as entities.
std::string html_escape(const std::string& text);

// A small HTML page in the community's look.
std::string html_seite(const std::string& titel, const std::string& inhalt);

}  // namespace zn::standin
