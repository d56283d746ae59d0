// The acp's player roster: the profile that "/api/launcher/me" answers for each player,
// with demo players in every whitelist state (each with an e-mail account of the
// account service, see konto.cpp), and the control route "POST /_profil" that changes a
// player's profile: {"spieler" or "sitzung" (neither: the player whose session signed in
// last, by e-mail or in the browser; Nova before any sign-in), and any of "name", "steam",
// "bereit", "whitelist", "bewerbung", "links"}; "zustand" sets a whole whitelist state
// at once: "frei", "kein_mitglied", "keine_bewerbung", "neu", "abstimmung", "gespraech",
// "angenommen", "abgelehnt" or "pruefung_aus".
#include <map>

#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

// One day in milliseconds, used for appointment days and the reapply wait.
constexpr std::int64_t tag_ms = 86400000;

// One roster entry. Most profile fields are kept as JSON, so "/_profil" can store any JSON value
// in them, not only the shapes the named states produce.
struct Spieler {
  std::string id;
  std::string discord_id;
  std::string name;
  json steam;            // null: not linked
  bool steam_fest = false;  // set through the control route: wins over the account's
  // A JSON value, not a bool. The profile grants its role only when this is exactly `true`, so
  // values like 1 or "ja" leave the player without it.
  json bereit = false;
  // Holds {"ok", "reason"} as built by the two helpers below, unless the control route replaced
  // it.
  json whitelist;
  // Either null, meaning no application, or an object whose "status" names the application state.
  json bewerbung;
  // An empty object by default; "/_profil" replaces it as a whole.
  json links = json::object();
};

// The unlocked whitelist result: ok with a null reason.
json whitelist_ok() { return {{"ok", true}, {"reason", nullptr}}; }
// A blocked result whose reason is a fixed code. These states use "not_member", "no_role" and
// "role_missing".
json whitelist_fehlt(const char* grund) { return {{"ok", false}, {"reason", grund}}; }

// A whole whitelist state by name (as the demo and tests pick them).
bool zustand_setzen(Spieler& s, const std::string& name) {
  // Read once, so the appointment and the reapply time share the same instant.
  const std::int64_t t = jetzt_ms();
  // Cleared first, so every state except "frei" leaves the player not ready.
  s.bereit = false;
  if (name == "frei") {
    s.bereit = true;
    s.whitelist = whitelist_ok();
    s.bewerbung = {{"status", "angenommen"}};
  } else if (name == "kein_mitglied") {
    s.whitelist = whitelist_fehlt("not_member");
    s.bewerbung = nullptr;
  } else if (name == "keine_bewerbung") {
    s.whitelist = whitelist_fehlt("no_role");
    s.bewerbung = nullptr;
  } else if (name == "neu" || name == "abstimmung" || name == "angenommen") {
    s.whitelist = whitelist_fehlt("no_role");
    s.bewerbung = {{"status", name}};
  } else if (name == "gespraech") {
    s.whitelist = whitelist_fehlt("no_role");
    // Epoch days floored, plus two days, plus 18.5 hours. For example, a call on day 100 at 09:00
    // gives day 102 at 18:30, counted in UTC milliseconds.
    s.bewerbung = {{"status", "gespraech"}, {"termin", (t / tag_ms + 2) * tag_ms + 18 * 3600000 + 1800000}};
  } else if (name == "abgelehnt") {
    s.whitelist = whitelist_fehlt("no_role");
    // "erneutAb" lies exactly ten days after the moment of the call.
    s.bewerbung = {{"status", "abgelehnt"},
                   {"grund", "Die Charaktergeschichte passt noch nicht zur Republik – bitte ausführlicher."},
                   {"erneutAb", t + 10 * tag_ms}};
  } else if (name == "pruefung_aus") {
    // A distinct reason code with no application attached.
    s.whitelist = whitelist_fehlt("role_missing");
    s.bewerbung = nullptr;
  } else {
    // Unknown names return false so that "/_profil" can answer 400.
    return false;
  }
  return true;
}

// Builds a roster entry and applies a named state. With `steam`, the Steam name is the display
// name lowercased with spaces turned into underscores, so "Ab Cd" becomes "ab_cd". The id is
// appended to a fixed digit prefix.
Spieler spieler(const char* id, const char* discord_id, const char* name, bool steam, const char* zustand) {
  Spieler s;
  s.id = id;
  s.discord_id = discord_id;
  s.name = name;
  if (steam) {
    std::string kurz = name;
    for (char& c : kurz) c = c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    s.steam = {{"name", kurz}, {"steamId64", "7656119800000" + std::string(id)}};
  }
  // The return value is ignored; every call in this file passes a known state name.
  zustand_setzen(s, zustand);
  return s;
}

// Builds a fresh roster keyed by player id, used both at first use and on each reset.
std::map<std::string, Spieler> anfangsliste() {
  std::map<std::string, Spieler> l;
  // Nova: unlocked; Steam follows the Discord player's link in the browser (acp.cpp).
  Spieler nova = spieler(nova_id, "318273645512", "Nova", false, "frei");
  nova.steam = nullptr;
  l[nova.id] = nova;
  // Each entry is copied into the map under its id, so a repeated id would keep the later one.
  for (Spieler s : {spieler("1101", "318273645601", "Kira Solenne", true, "kein_mitglied"),
                    spieler("1102", "318273645602", "Taro Veyn", true, "keine_bewerbung"),
                    spieler("1103", "318273645603", "Mira Aldane", true, "neu"),
                    spieler("1104", "318273645604", "Jorek Stahl", true, "abstimmung"),
                    spieler("1105", "318273645605", "Elyra Voss", true, "gespraech"),
                    spieler("1106", "318273645606", "Cassian Rhee", true, "angenommen"),
                    spieler("1107", "318273645607", "Dren Marlow", true, "abgelehnt"),
                    spieler("1108", "318273645608", "Sora Quill", false, "frei"),
                    spieler("1109", "318273645609", "Ven Ostara", true, "pruefung_aus")}) {
    l[s.id] = s;
  }
  return l;
}

// Created on first use. The reset hook assigns a fresh roster to this same object, so references
// taken earlier stay valid, although they then refer to reset data.
std::map<std::string, Spieler>& liste() {
  static std::map<std::string, Spieler> l = anfangsliste();
  return l;
}

// An unknown id is never an error. A placeholder traveller without an application is created and
// stored under that id, even an empty one, so later calls find the same entry.
Spieler& finden(const std::string& id) {
  auto& l = liste();
  auto it = l.find(id);
  if (it != l.end()) return it->second;
  Spieler neu = spieler(id.c_str(), "", "Reisender", false, "keine_bewerbung");
  neu.id = id;
  return l[id] = neu;
}

}  // namespace

// Ids match the roster built by `anfangsliste`, one account for each of the nine seeded players;
// the unlocked first player is not listed.
const std::vector<DemoSpieler>& demo_spieler() {
  static const std::vector<DemoSpieler> l = {
      {"1101", "kira@zenaris.test", "Kira Solenne"},  {"1102", "taro@zenaris.test", "Taro Veyn"},
      {"1103", "mira@zenaris.test", "Mira Aldane"},   {"1104", "jorek@zenaris.test", "Jorek Stahl"},
      {"1105", "elyra@zenaris.test", "Elyra Voss"},   {"1106", "cassian@zenaris.test", "Cassian Rhee"},
      {"1107", "dren@zenaris.test", "Dren Marlow"},   {"1108", "sora@zenaris.test", "Sora Quill"},
      {"1109", "ven@zenaris.test", "Ven Ostara"},
  };
  return l;
}

// Creates the player if needed, then overwrites only the name, leaving every other field as it
// was.
void spieler_anlegen(const std::string& id, const std::string& name) {
  Spieler& s = finden(id);
  s.name = name;
}

// Steam is resolved in order. A value fixed through the control route is returned as it stands,
// even null. Otherwise `konto_steam` decides, and without it the browser link decides for the
// first player and the stored value for the others. A linked player with nothing stored gets a
// fixed fallback; for example, a player without seeded Steam whose account reports a link gets
// "<name>_steam".
json spieler_profil(const std::string& id, std::optional<bool> konto_steam) {
  const Spieler& s = finden(id);
  json steam = s.steam;
  if (!s.steam_fest) {
    const bool verknuepft = konto_steam.value_or(id == nova_id ? discord_spieler().steam : !s.steam.is_null());
    if (!verknuepft) steam = nullptr;
    else if (steam.is_null()) steam = id == nova_id ? json{{"name", "nova_rp"}, {"steamId64", "76561198000000042"}}
                                                    : json{{"name", s.name + "_steam"}, {"steamId64", "76561198000099999"}};
  }
  // The avatar is always null. "rollen" holds one role only when `bereit` is exactly `true`.
  return {{"discord", {{"id", s.discord_id}, {"name", s.name}, {"avatar", nullptr}}},
          {"steam", steam},
          {"bereit", s.bereit},
          {"whitelist", s.whitelist},
          {"bewerbung", s.bewerbung},
          {"links", s.links},
          {"rollen", s.bereit == true ? json::array({"Bürger"}) : json::array()}};
}

void routen_spieler(Standin& s) {
  // A reset replaces the whole roster, dropping placeholders and every change made through
  // "/_profil".
  s.beim_zuruecksetzen.push_back([] { liste() = anfangsliste(); });

  s.server.Post("/_profil", [&s](const httplib::Request& req, httplib::Response& res) {
    const auto j = json_lesen(req.body);
    if (!j || !j->is_object()) {
      res.status = 400;
      res.set_content("erwartet ein Objekt mit \"spieler\" oder \"sitzung\"", "text/plain; charset=utf-8");
      return;
    }
    std::lock_guard lock(s.sperre);
    // The id is chosen in order: an explicit "spieler", then the player bound to the given
    // "sitzung", then the most recent sign-in.
    std::string id = j->value("spieler", std::string());
    if (id.empty() && j->contains("sitzung") && (*j)["sitzung"].is_string()) {
      // If the session lookup yields an empty id, the fallback below still applies.
      id = spieler_der_sitzung((*j)["sitzung"].get<std::string>());
    }
    if (id.empty()) id = zuletzt_angemeldet();
    // Creates a placeholder when the chosen id is unknown, so the route never answers 404.
    Spieler& sp = finden(id);
    // The named state is applied before the single fields. A request such as {"zustand": "frei",
    // "bereit": false} therefore ends not ready.
    if (j->contains("zustand") && !zustand_setzen(sp, j->value("zustand", std::string()))) {
      res.status = 400;
      res.set_content("unbekannter Zustand", "text/plain; charset=utf-8");
      return;
    }
    // Unknown keys, including "spieler", "sitzung" and "zustand", are ignored here. "name" is
    // applied only when it is a string; the other fields accept any JSON.
    for (const auto& [k, v] : j->items()) {
      if (k == "name" && v.is_string()) sp.name = v.get<std::string>();
      else if (k == "steam") {
        sp.steam = v;
        // From now on the stored Steam value wins over the account, until a reset rebuilds the
        // roster.
        sp.steam_fest = true;
      } else if (k == "bereit") sp.bereit = v;
      else if (k == "whitelist") sp.whitelist = v;
      else if (k == "bewerbung") sp.bewerbung = v;
      else if (k == "links") sp.links = v;
    }
    // Answers the resulting profile. Without `konto_steam`, Steam is resolved from stored data
    // alone.
    json_antwort(res, 200, spieler_profil(id, std::nullopt));
  });
}

}  // namespace zn::standin
