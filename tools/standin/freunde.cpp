// The portal's friends: players who are friends, open requests both ways, blocked
// players, acquaintances of the characters (with cover names), one-to-one chats with
// their long poll, and the pulse. One graph for all players; each answer is drawn for
// the player the request's session belongs to (spieler_der_sitzung), so two sessions
// bound to two players befriend and write each other. Control routes for tests:
// POST /_steuerung/chat {"von","an","text"} posts a message as a player, and
// POST /_steuerung/spieler {"id", "name", "status", "figur", "anfragen", "sichtbar"}
// creates or changes a player.
#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <vector>

#include "basis/utf8.hpp"
#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

constexpr std::int64_t minute = 60000;
constexpr std::int64_t stunde = 60 * minute;
constexpr std::int64_t tag = 24 * stunde;
// Counted in characters, not bytes; senden compares through zeichen_kappen.
constexpr std::size_t nachricht_hoechstens = 1000;  // characters
// Page size for chat(): the newest 30 messages before `vor`.
constexpr std::size_t seite_nachrichten = 30;

// A player as the friends graph sees them. `zuletzt` is ms since the epoch; 0 means unknown and is
// reported as null.
struct Spieler {
  std::string id;
  std::string name;
  std::string status = "offline";  // "spiel", "launcher" or "offline"
  std::string figur;               // the character being played
  std::int64_t zuletzt = 0;
  std::string sichtbar = "freunde";  // "freunde" or "niemand"
  std::string anfragen = "alle";     // "alle" or "niemand"
};

// A pending request from `von` to `an`. anfragen_an keeps at most one per direction by replacing
// an earlier one. For a direct request `ref` is empty and `kennt` is null.
struct Anfrage {
  std::string von, an;
  std::int64_t zeit = 0;
  std::string ref;      // sent through a character: the sender's reference
  std::string als;      // the name the sender knows the recipient's character by
  json kennt;           // for the recipient: meinChar, alsName (or null)
};

// One acquaintance of one character: `besitzer` plays `figur`, which knows the character
// `ziel_figur` of player `ziel` as `name`; `ziel_figur` knows `figur` as `kennt_als`.
struct Bekannter {
  std::string besitzer, figur, ziel, ziel_figur, kennt_als;
  std::string name;
  bool alias = false;
  // Nullable JSON values. For an alias entry, `titel` and `amt` are sent as null.
  json titel, amt, ort, notiz;
  std::int64_t seit = 0;
  // A random opaque handle handed to the client instead of the target's id. It is copied into a
  // request sent through this acquaintance, so that request can later be withdrawn by ref.
  std::string ref;
};

struct Nachricht {
  std::int64_t id = 0;
  std::string von, an, text;
  std::int64_t zeit = 0;
  // A withdrawn message: its text is blanked in every answer, but it keeps its place and id.
  bool weg = false;
};

// All state of the graph. kreis() holds the single instance, and it is touched only under
// Standin::sperre.
struct Freundeskreis {
  std::map<std::string, Spieler> spieler;
  // The key is ordered by paar(), so each friendship is stored once.
  std::map<std::pair<std::string, std::string>, std::int64_t> freundschaften;  // (kleiner, groesser) -> seit
  std::vector<Anfrage> anfragen;
  std::set<std::pair<std::string, std::string>> blockiert;  // (wer, wen)
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> vorschlaege;  // -> (id, grund)
  std::vector<Bekannter> bekannte;
  std::vector<Nachricht> nachrichten;
  // Unread counts per (reader, sender). schreiben increments them and gelesen drops the whole
  // entry.
  std::map<std::pair<std::string, std::string>, int> ungelesen;  // (leser, von) -> count
  // Ids of reported messages; melden only records them here.
  std::set<std::int64_t> gemeldet;
  // Message ids only grow, so chat paging (`vor`) and the long poll (`seit`) can compare by id.
  std::int64_t naechste_id = 1;
};

// Orders the two ids by string comparison, so (a, b) and (b, a) give the same key. For example,
// paar("1001", nova_id) gives ("1000", "1001").
std::pair<std::string, std::string> paar(const std::string& a, const std::string& b) {
  return a < b ? std::pair{a, b} : std::pair{b, a};
}

// Builds the initial graph with every time relative to one `t`, so a reset restores the same
// relative ages. For nova_id it sets up six friends, two incoming requests and one outgoing
// request, one block, two suggestions, six acquaintances and a chat history with one unread
// message. Player 4003 refuses requests.
Freundeskreis anfangen() {
  Freundeskreis k;
  const std::int64_t t = jetzt_ms();
  auto spieler = [&](const char* id, const char* name, const char* status, const char* figur, std::int64_t vor) {
    // Positional: id, name, status, figur, zuletzt; `sichtbar` and `anfragen` keep their defaults.
    k.spieler[id] = Spieler{id, name, status, figur, t - vor};
  };
  spieler(nova_id, "Nova", "launcher", "", 0);
  spieler("1001", "Orion", "spiel", "Orion Thale", 0);
  spieler("1002", "Lyra", "launcher", "", 0);
  spieler("1003", "Kael", "offline", "", 5 * stunde);
  spieler("1004", "Tarek", "offline", "", 2 * tag);
  spieler("1005", "Sera", "spiel", "Sera Dunmoor", 0);
  spieler("1006", "Brann", "offline", "", 40 * minute);
  spieler("2001", "Vex", "launcher", "", 0);
  spieler("2002", "Jorah", "offline", "", 3 * stunde);
  spieler("3001", "Mira", "offline", "", tag);
  spieler("3002", "Ilka", "spiel", "Ilka Rhen", 0);
  spieler("4001", "Selene", "launcher", "", 0);
  spieler("4002", "Orsk", "offline", "", 6 * tag);
  spieler("4003", "Liora", "offline", "", 9 * stunde);
  spieler("5001", "Dax", "spiel", "Dax Korran", 0);
  spieler("5002", "Tessa", "offline", "", 2 * stunde);
  spieler("5003", "Ansel", "launcher", "", 0);
  k.spieler["4003"].anfragen = "niemand";

  for (const auto& [id, tage] : std::vector<std::pair<const char*, std::int64_t>>{
           {"1001", 90}, {"1002", 30}, {"1003", 10}, {"1004", 200}, {"1005", 45}, {"1006", 3}}) {
    // The value is the friendship's start time, e.g. t − 90 days for 1001.
    k.freundschaften[paar(nova_id, id)] = t - tage * tag;
  }
  k.freundschaften[paar("1001", "1002")] = t - 60 * tag;
  k.anfragen.push_back({"2001", nova_id, t - 10 * minute, "", "",
                        {{"meinChar", "Kira Vance"}, {"alsName", "die Pilotin"}}});
  k.anfragen.push_back({"2002", nova_id, t - 3 * stunde, "", "", nullptr});
  k.anfragen.push_back({nova_id, "4001", t - tag, "", "", nullptr});
  k.blockiert.insert({nova_id, "4002"});
  k.vorschlaege[nova_id] = {{"3001", "steam"}, {"3002", "Hafengilde"}};

  auto bekannt = [&](const char* figur, const char* ziel, const char* ziel_figur, const char* kennt_als,
                     const char* name, bool alias, json titel, json amt, json ort, json notiz, std::int64_t vor) {
    Bekannter b{nova_id, figur, ziel, ziel_figur, kennt_als, name, alias, std::move(titel), std::move(amt),
                std::move(ort), std::move(notiz), t - vor, "ref-" + neues_token("", 12)};
    k.bekannte.push_back(std::move(b));
  };
  bekannt("Kira Vance", "5001", "Dax Korran", "die Pilotin", "der Schmuggler", true, nullptr, nullptr,
          "Hafen von Aurel", "Schuldet mir 200 Credits.", 2 * tag);
  bekannt("Kira Vance", "5002", "Tessa Vell", "Kira", "Tessa Vell", false, "Hafenmeisterin", nullptr,
          "Hafen von Aurel", nullptr, 12 * tag);
  bekannt("Kira Vance", "5003", "Bruder Ansel", "Kira Vance", "Bruder Ansel", false, nullptr,
          "Archivar des Ordens", "Zitadelle von Veyra", "Kennt die alten Sternkarten.", 30 * tag);
  bekannt("Kira Vance", "1001", "Orion Thale", "Kira", "Orion Thale", false, "Kapitän der Nachtwache", nullptr,
          "Aurel", nullptr, 80 * tag);
  bekannt("Kira Vance", "3002", "Ilka Rhen", "die Fremde", "die Frau mit der Narbe", true, nullptr, nullptr,
          "Markthalle", nullptr, 4 * stunde);
  bekannt("Borin Asch", "1003", "Kael Morrow", "Meister Asch", "Kael Morrow", false, nullptr, "Schmied der Garde",
          "Eisenhalle", "Bestellt Klingen aus Sternenstahl.", 50 * tag);

  auto schreiben = [&](const char* von, const char* an, const char* text, std::int64_t vor, bool weg = false) {
    k.nachrichten.push_back({k.naechste_id++, von, an, text, t - vor, weg});
  };
  schreiben("1001", nova_id, "Kommst du heute Abend zum Hafen?", 3 * stunde);
  schreiben(nova_id, "1001", "Klar, gegen acht. Bring die Sternkarten mit.", 3 * stunde - 5 * minute);
  schreiben("1001", nova_id, "Mach ich. Die Wache ist informiert.", 2 * stunde);
  // A withdrawn message: empty text with `weg` set.
  schreiben("1005", nova_id, "", tag, true);
  schreiben(nova_id, "1005", "Was war das denn gerade?", tag - minute);
  schreiben("1002", nova_id, "Hast du die neue Regel zum Schmuggel gelesen?", 10 * minute);
  // Only the newest message, from 1002, counts as unread.
  k.ungelesen[{nova_id, "1002"}] = 1;
  return k;
}

// Created on first use. The reset handler assigns a fresh anfangen() over it, which invalidates
// references into the old maps and vectors.
Freundeskreis& kreis() {
  static Freundeskreis k = anfangen();
  return k;
}

// The player of the session; a player the service does not know yet gets a plain entry.
Spieler& ich(Freundeskreis& k, const httplib::Request& req) {
  // A request without a token resolves through "" to nova_id unless "" is bound.
  const std::string id = spieler_der_sitzung(bearer(req).value_or(""));
  auto [it, neu] = k.spieler.try_emplace(id);
  // An id the graph lacks, such as a newly registered or hand-bound player, gets a default entry
  // that is online in the launcher. This way every handler has a `me`. std::map keeps the returned
  // reference valid while other players are added.
  if (neu) it->second = Spieler{id, "Spieler " + id, "launcher", "", jetzt_ms()};
  return it->second;
}

const Spieler* finden(const Freundeskreis& k, const std::string& id) {
  const auto it = k.spieler.find(id);
  return it == k.spieler.end() ? nullptr : &it->second;
}

bool freunde_sind(const Freundeskreis& k, const std::string& a, const std::string& b) {
  return k.freundschaften.contains(paar(a, b));
}

bool blockiert_zwischen(const Freundeskreis& k, const std::string& a, const std::string& b) {
  return k.blockiert.contains({a, b}) || k.blockiert.contains({b, a});
}

void anfragen_loeschen(Freundeskreis& k, const std::string& a, const std::string& b) {
  std::erase_if(k.anfragen, [&](const Anfrage& x) { return (x.von == a && x.an == b) || (x.von == b && x.an == a); });
}

json person(const Spieler& p) { return {{"id", p.id}, {"name", p.name}, {"avatar", nullptr}}; }

// How a friend appears to others: hidden players look offline.
json freund_json(const Freundeskreis& k, const Spieler& p, const std::string& fuer) {
  // A hidden player (sichtbar "niemand") appears offline with no character and no `zuletzt`.
  const bool zeigen = p.sichtbar != "niemand";
  const std::string status = zeigen ? p.status : "offline";
  return {{"id", p.id},
          {"name", p.name},
          {"avatar", nullptr},
          {"status", status},
          {"char", status == "spiel" && !p.figur.empty() ? json(p.figur) : json(nullptr)},
          {"zuletzt", zeigen && p.zuletzt ? json(p.zuletzt) : json(nullptr)},
          {"seit", k.freundschaften.at(paar(p.id, fuer))}};
}

// `mit` is the other party as seen from `fuer`. For example, message 1001→1000 read for 1000 gives
// mit "1001" and von_mir false.
json nachricht_json(const Nachricht& n, const std::string& fuer) {
  const bool von_mir = n.von == fuer;
  return {{"id", n.id},
          {"mit", von_mir ? n.an : n.von},
          {"von_mir", von_mir},
          {"text", n.weg ? "" : n.text},
          {"zeit", n.zeit},
          {"weg", n.weg}};
}

// Unread counts from non-friends are kept but ignored here. Removing a friend hides their count,
// and befriending them again shows it again.
int ungelesen_gesamt(const Freundeskreis& k, const std::string& leser) {
  int n = 0;
  for (const auto& [schluessel, zahl] : k.ungelesen) {
    if (schluessel.first == leser && freunde_sind(k, leser, schluessel.second)) n += zahl;
  }
  return n;
}

// Counts only requests addressed to `id`; sent ones are not counted.
int eingehend_zahl(const Freundeskreis& k, const std::string& id) {
  return static_cast<int>(std::count_if(k.anfragen.begin(), k.anfragen.end(), [&](const Anfrage& a) { return a.an == id; }));
}

// ---------------------------------------------------------------- friends

using Handler = void (*)(Standin&, Freundeskreis&, Spieler&, const httplib::Request&, const json&, httplib::Response&);

void freunde(Standin&, Freundeskreis& k, Spieler& me, const httplib::Request&, const json&, httplib::Response& res) {
  json freunde = json::array(), eingehend = json::array(), ausgehend = json::array(), vorschlaege = json::array();
  for (const auto& [schluessel, seit] : k.freundschaften) {
    // Skips friendships that do not involve the caller; the map key may hold the caller on either
    // side.
    if (schluessel.first != me.id && schluessel.second != me.id) continue;
    const std::string anderer = schluessel.first == me.id ? schluessel.second : schluessel.first;
    // A friend id with no Spieler entry is left out silently.
    if (const Spieler* p = finden(k, anderer)) freunde.push_back(freund_json(k, *p, me.id));
  }
  for (const Anfrage& a : k.anfragen) {
    if (a.an == me.id) {
      const Spieler* p = finden(k, a.von);
      json e{{"id", a.von}, {"name", p ? p->name : a.von}, {"avatar", nullptr}, {"zeit", a.zeit}};
      if (!a.kennt.is_null()) e["kennt"] = a.kennt;
      eingehend.push_back(std::move(e));
    } else if (a.von == me.id) {
      // A request sent through a character shows only the ref and the name the character knows,
      // never the target's id.
      if (!a.ref.empty()) {
        ausgehend.push_back({{"ref", a.ref}, {"name", a.als}, {"zeit", a.zeit}, {"ueberFigur", true}});
      } else {
        const Spieler* p = finden(k, a.an);
        ausgehend.push_back({{"id", a.an}, {"name", p ? p->name : a.an}, {"zeit", a.zeit}, {"ueberFigur", false}});
      }
    }
  }
  // operator[] creates an empty suggestion list for players who have none. Suggestions that have
  // since become friends or blocked, in either direction, are filtered here and not removed.
  for (const auto& [id, grund] : k.vorschlaege[me.id]) {
    const Spieler* p = finden(k, id);
    if (!p || freunde_sind(k, me.id, id) || blockiert_zwischen(k, me.id, id)) continue;
    json v = person(*p);
    v["grund"] = grund;
    vorschlaege.push_back(std::move(v));
  }
  json_antwort(res, 200,
               {{"ok", true}, {"freunde", freunde}, {"eingehend", eingehend}, {"ausgehend", ausgehend},
                {"vorschlaege", vorschlaege}, {"ich", {{"sichtbar", me.sichtbar}, {"anfragen", me.anfragen}}}});
}

void suche(Standin&, Freundeskreis& k, Spieler& me, const httplib::Request& req, const json&, httplib::Response& res) {
  // Invalid UTF-8 is replaced, surrounding space is trimmed and the query is lowercased; names are
  // lowercased the same way before matching.
  const std::string q = klein_unicode(leer_kuerzen(utf8_ersetzt(req.get_param_value("q"))));
  json treffer = json::array();
  if (zeichen_kappen(q, 2).size() < q.size()) {  // three characters or more
    for (const auto& [id, p] : k.spieler) {
      // Skips the caller, players who accept no requests, and players who blocked the caller. The
      // caller's own blocks do not hide anyone.
      if (id == me.id || p.anfragen != "alle" || k.blockiert.contains({id, me.id})) continue;
      if (klein_unicode(p.name).find(q) != std::string::npos) treffer.push_back(person(p));
      // At most 20 hits, taken in the map's id order.
      if (treffer.size() >= 20) break;
    }
  }
  json_antwort(res, 200, {{"ok", true}, {"treffer", treffer}});
}

void blockierte(Standin&, Freundeskreis& k, Spieler& me, const httplib::Request&, const json&, httplib::Response& res) {
  json liste = json::array();
  for (const auto& [wer, wen] : k.blockiert) {
    if (wer != me.id) continue;
    if (const Spieler* p = finden(k, wen)) liste.push_back(person(*p));
  }
  json_antwort(res, 200, {{"ok", true}, {"liste", liste}});
}

void bekannte(Standin&, Freundeskreis& k, Spieler& me, const httplib::Request&, const json&, httplib::Response& res) {
  json chars = json::array();
  std::map<std::string, std::size_t> stelle;
  for (const Bekannter& b : k.bekannte) {
    if (b.besitzer != me.id) continue;
    // Groups the caller's acquaintances under their own character, in first-seen order; `stelle`
    // maps a character to its index in `chars`.
    if (!stelle.contains(b.figur)) {
      stelle[b.figur] = chars.size();
      chars.push_back({{"name", b.figur}, {"bekannte", json::array()}});
    }
    const Spieler* p = finden(k, b.ziel);
    // Online only while the target plays exactly the character this acquaintance refers to.
    const bool online = p && p->status == "spiel" && p->figur == b.ziel_figur;
    const bool angefragt = std::any_of(k.anfragen.begin(), k.anfragen.end(),
                                       [&](const Anfrage& a) { return a.von == me.id && a.an == b.ziel; });
    json e{{"name", b.name}, {"alias", b.alias}, {"titel", b.alias ? json(nullptr) : b.titel},
           {"amt", b.alias ? json(nullptr) : b.amt}, {"ort", b.ort}, {"seit", b.seit}, {"notiz", b.notiz},
           {"online", online}, {"zuletzt", p && p->zuletzt ? json(p->zuletzt) : json(nullptr)}};
    // A reference only while a request makes sense: never an id or a Discord name.
    if (!angefragt && !freunde_sind(k, me.id, b.ziel) && !blockiert_zwischen(k, me.id, b.ziel)) e["ref"] = b.ref;
    chars[stelle[b.figur]]["bekannte"].push_back(std::move(e));
  }
  json_antwort(res, 200, {{"ok", true}, {"chars", chars}});
}

// A request to `ziel`; through a character when `b` is given.
void anfragen_an(Standin& s, Freundeskreis& k, Spieler& me, const std::string& ziel, const Bekannter* b,
                 httplib::Response& res) {
  const Spieler* p = finden(k, ziel);
  if (!p) return fehler_antwort(res, 404, "Nutzt den Launcher nicht.");
  // Check order matters. An own block gives 409 before friendship is checked. A crossing request
  // is handled before the target's refusal, so a player who takes no requests is still befriended
  // when the caller answers that player's own request. For example, a request from nova_id to 2001
  // becomes a friendship at once.
  if (ziel == me.id) return fehler_antwort(res, 400, "Das bist du selbst.");
  if (k.blockiert.contains({me.id, ziel})) return fehler_antwort(res, 409, "Du hast diese Person blockiert.");
  if (freunde_sind(k, me.id, ziel)) return json_antwort(res, 200, {{"ok", true}, {"status", "freunde"}});
  const bool gegenanfrage = std::any_of(k.anfragen.begin(), k.anfragen.end(),
                                        [&](const Anfrage& a) { return a.von == ziel && a.an == me.id; });
  if (gegenanfrage) {
    anfragen_loeschen(k, me.id, ziel);
    k.freundschaften[paar(me.id, ziel)] = jetzt_ms();
    s.geaendert.notify_all();
    return json_antwort(res, 200, {{"ok", true}, {"status", "freunde"}});
  }
  if (k.blockiert.contains({ziel, me.id}) || p->anfragen != "alle") {
    return fehler_antwort(res, 403, "Nimmt gerade keine Anfragen an.");
  }
  // Replaces an earlier request in the same direction, which refreshes its time and ref.
  std::erase_if(k.anfragen, [&](const Anfrage& a) { return a.von == me.id && a.an == ziel; });
  Anfrage a{me.id, ziel, jetzt_ms(), "", "", nullptr};
  if (b) {
    a.ref = b->ref;
    // The sender's outgoing list shows the name their character knows the target by.
    a.als = b->name;
    // The recipient sees their own character and the name under which it knows the sender's
    // character.
    a.kennt = {{"meinChar", b->ziel_figur}, {"alsName", b->kennt_als}};
  }
  k.anfragen.push_back(std::move(a));
  s.geaendert.notify_all();
  json_antwort(res, 200, {{"ok", true}, {"status", "gesendet"}});
}

void anfrage(Standin& s, Freundeskreis& k, Spieler& me, const httplib::Request&, const json& koerper,
             httplib::Response& res) {
  const std::string ref = text(koerper, "ref");
  if (!ref.empty()) {
    // A ref takes precedence over an id. It must belong to one of the caller's own acquaintances;
    // another player's ref gives 404.
    const auto b = std::find_if(k.bekannte.begin(), k.bekannte.end(),
                                [&](const Bekannter& x) { return x.besitzer == me.id && x.ref == ref; });
    if (b == k.bekannte.end()) return fehler_antwort(res, 404, "Unbekannt.");
    // &*b points into k.bekannte, which anfragen_an leaves unchanged.
    return anfragen_an(s, k, me, b->ziel, &*b, res);
  }
  const std::string id = text(koerper, "id");
  if (id.empty()) return fehler_antwort(res, 400, "Wen denn?");
  anfragen_an(s, k, me, id, nullptr, res);
}

void annehmen(Standin& s, Freundeskreis& k, Spieler& me, const httplib::Request&, const json& koerper,
              httplib::Response& res) {
  const std::string id = text(koerper, "id");
  const auto a = std::find_if(k.anfragen.begin(), k.anfragen.end(),
                              [&](const Anfrage& x) { return x.an == me.id && x.von == id && !id.empty(); });
  if (a == k.anfragen.end()) return fehler_antwort(res, 404, "Keine solche Anfrage.");
  // Removes requests in both directions, then records the friendship starting now.
  anfragen_loeschen(k, me.id, id);
  k.freundschaften[paar(me.id, id)] = jetzt_ms();
  s.geaendert.notify_all();
  json_antwort(res, 200, {{"ok", true}, {"status", "freunde"}});
}

void ablehnen(Standin& s, Freundeskreis& k, Spieler& me, const httplib::Request&, const json& koerper,
              httplib::Response& res) {
  const std::string id = text(koerper, "id");
  const std::string ref = text(koerper, "ref");
  const auto vorher = k.anfragen.size();
  // With a ref, this withdraws the caller's own request sent through a character. With an id, it
  // declines an incoming request from that id or withdraws the caller's direct request to it. A
  // request sent through a character to that id stays, since it is known only by ref.
  std::erase_if(k.anfragen, [&](const Anfrage& a) {
    if (!ref.empty()) return a.von == me.id && a.ref == ref;
    return !id.empty() && ((a.an == me.id && a.von == id) || (a.von == me.id && a.an == id && a.ref.empty()));
  });
  // Nothing removed means 404; the size comparison detects that.
  if (k.anfragen.size() == vorher) return fehler_antwort(res, 404, "Keine solche Anfrage.");
  s.geaendert.notify_all();
  json_antwort(res, 200, {{"ok", true}});
}

void entfernen(Standin& s, Freundeskreis& k, Spieler& me, const httplib::Request&, const json& koerper,
               httplib::Response& res) {
  // A missing id gives paar(me, ""), which matches no friendship, so the answer is 404. Requests,
  // chat history and unread counts stay untouched.
  if (k.freundschaften.erase(paar(me.id, text(koerper, "id"))) == 0) return fehler_antwort(res, 404, "Kein Freund.");
  s.geaendert.notify_all();
  json_antwort(res, 200, {{"ok", true}});
}

void blockieren(Standin& s, Freundeskreis& k, Spieler& me, const httplib::Request&, const json& koerper,
                httplib::Response& res) {
  const std::string id = text(koerper, "id");
  // Blocking ends the friendship and drops requests in both directions. Storage is
  // one-directional, but blockiert_zwischen checks both directions.
  if (!finden(k, id) || id == me.id) return fehler_antwort(res, 404, "Unbekannter Spieler.");
  k.freundschaften.erase(paar(me.id, id));
  anfragen_loeschen(k, me.id, id);
  k.blockiert.insert({me.id, id});
  s.geaendert.notify_all();
  json_antwort(res, 200, {{"ok", true}});
}

void entblocken(Standin&, Freundeskreis& k, Spieler& me, const httplib::Request&, const json& koerper,
                httplib::Response& res) {
  // Removes only the caller's own block; the ended friendship is not restored.
  if (k.blockiert.erase({me.id, text(koerper, "id")}) == 0) return fehler_antwort(res, 404, "Nicht blockiert.");
  json_antwort(res, 200, {{"ok", true}});
}

void einstellungen(Standin&, Freundeskreis&, Spieler& me, const httplib::Request&, const json& koerper,
                   httplib::Response& res) {
  const std::string sichtbar = text(koerper, "sichtbar");
  const std::string anfragen = text(koerper, "anfragen");
  // Both settings must be present and valid. A body with only one of them is rejected without any
  // change.
  if ((sichtbar != "freunde" && sichtbar != "niemand") || (anfragen != "alle" && anfragen != "niemand")) {
    return fehler_antwort(res, 400, "Ungültige Einstellung.");
  }
  me.sichtbar = sichtbar;
  me.anfragen = anfragen;
  json_antwort(res, 200, {{"ok", true}, {"ich", {{"sichtbar", sichtbar}, {"anfragen", anfragen}}}});
}

// ---------------------------------------------------------------- chats

void chats(Standin&, Freundeskreis& k, Spieler& me, const httplib::Request&, const json&, httplib::Response& res) {
  std::map<std::string, const Nachricht*> letzte;
  for (const Nachricht& n : k.nachrichten) {
    // Messages are in id order, so later ones overwrite and `letzte` ends with the newest message
    // per partner.
    if (n.von == me.id) letzte[n.an] = &n;
    else if (n.an == me.id) letzte[n.von] = &n;
  }
  json liste = json::array();
  for (const auto& [mit, n] : letzte) {
    const Spieler* p = finden(k, mit);
    // Chats with non-friends or unknown players are hidden, though their messages stay stored.
    if (!p || !freunde_sind(k, me.id, mit)) continue;
    const auto u = k.ungelesen.find({me.id, mit});
    json l = nachricht_json(*n, me.id);
    // The partner already sits in the outer object's `mit`.
    l.erase("mit");
    liste.push_back({{"mit", mit}, {"name", p->name}, {"avatar", nullptr},
                     {"ungelesen", u == k.ungelesen.end() ? 0 : u->second}, {"letzte", l}});
  }
  // Newest conversation first, by the id of its latest message.
  std::sort(liste.begin(), liste.end(), [](const json& a, const json& b) { return a["letzte"]["id"] > b["letzte"]["id"]; });
  json_antwort(res, 200, {{"ok", true}, {"chats", liste}, {"ungelesen", ungelesen_gesamt(k, me.id)}});
}

std::int64_t zahl_von(const std::string& t, std::int64_t sonst) {
  // At most 18 digits, so std::stoll cannot overflow (10^18 − 1 < 2^63). Signs, spaces and
  // anything else give `sonst`; for example "-5" gives `sonst`.
  if (t.empty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return sonst;
  }
  return std::stoll(t);
}

void chat(Standin&, Freundeskreis& k, Spieler& me, const httplib::Request& req, const json&, httplib::Response& res) {
  const std::string mit = req.get_param_value("mit");
  if (!freunde_sind(k, me.id, mit)) return fehler_antwort(res, 403, "Ihr seid keine Freunde.");
  // With no `vor`, INT64_MAX lets every message through, so the first page holds the newest ones.
  const std::int64_t vor = zahl_von(req.get_param_value("vor"), INT64_MAX);
  std::vector<const Nachricht*> faden;
  for (const Nachricht& n : k.nachrichten) {
    const bool hier = (n.von == me.id && n.an == mit) || (n.von == mit && n.an == me.id);
    if (hier && n.id < vor) faden.push_back(&n);
  }
  const bool mehr = faden.size() > seite_nachrichten;
  json liste = json::array();
  // For 45 messages before `vor`, `mehr` is true and indices 15 to 44 are sent, oldest first.
  // Passing the lowest returned id as `vor` yields the page before.
  for (std::size_t i = mehr ? faden.size() - seite_nachrichten : 0; i < faden.size(); ++i) {
    liste.push_back(nachricht_json(*faden[i], me.id));
  }
  json_antwort(res, 200, {{"ok", true}, {"nachrichten", liste}, {"mehr", mehr}});
}

// Adds a message from `von` to `an`; the long polls of both wake.
const Nachricht& schreiben(Standin& s, Freundeskreis& k, const std::string& von, const std::string& an,
                           const std::string& t) {
  // The returned reference stays valid only until the next push_back into `nachrichten`.
  k.nachrichten.push_back({k.naechste_id++, von, an, t, jetzt_ms(), false});
  // Only the recipient's unread count grows; the sender's own thread is unaffected.
  k.ungelesen[{an, von}] += 1;
  s.geaendert.notify_all();
  return k.nachrichten.back();
}

void senden(Standin& s, Freundeskreis& k, Spieler& me, const httplib::Request&, const json& koerper,
            httplib::Response& res) {
  const std::string mit = text(koerper, "mit");
  // Trimmed before the checks, so a text of only spaces counts as empty.
  const std::string t(leer_kuerzen(text(koerper, "text")));
  if (!freunde_sind(k, me.id, mit)) return fehler_antwort(res, 403, "Ihr seid keine Freunde.");
  // An empty text, invalid UTF-8 or more than 1000 characters gives 400.
  if (t.empty() || !utf8_gueltig(t) || zeichen_kappen(t, nachricht_hoechstens).size() < t.size()) {
    return fehler_antwort(res, 400, "Die Nachricht ist leer oder zu lang.");
  }
  json_antwort(res, 200, {{"ok", true}, {"nachricht", nachricht_json(schreiben(s, k, me.id, mit, t), me.id)}});
}

void gelesen(Standin&, Freundeskreis& k, Spieler& me, const httplib::Request&, const json& koerper,
             httplib::Response& res) {
  // Clears the count for that partner with no friendship check; a missing `mit` erases nothing.
  k.ungelesen.erase({me.id, text(koerper, "mit")});
  json_antwort(res, 200, {{"ok", true}, {"ungelesen", ungelesen_gesamt(k, me.id)}});
}

void melden(Standin&, Freundeskreis& k, Spieler& me, const httplib::Request&, const json& koerper,
            httplib::Response& res) {
  // A missing or non-integer id becomes −1, which matches no message because ids start at 1. Only
  // messages the caller received and that are not withdrawn can be reported; reporting the same
  // one twice leaves the set unchanged.
  const std::int64_t id = koerper.contains("id") && koerper["id"].is_number_integer() ? koerper["id"].get<std::int64_t>() : -1;
  const auto n = std::find_if(k.nachrichten.begin(), k.nachrichten.end(),
                              [&](const Nachricht& x) { return x.id == id && x.an == me.id && !x.weg; });
  if (n == k.nachrichten.end()) return fehler_antwort(res, 404, "Nachricht nicht gefunden.");
  k.gemeldet.insert(id);
  json_antwort(res, 200, {{"ok", true}});
}

void puls(Standin&, Freundeskreis& k, Spieler& me, const httplib::Request&, const json&, httplib::Response& res) {
  // Refreshes the caller's `zuletzt`, which friends see in freund_json.
  me.zuletzt = jetzt_ms();
  json_antwort(res, 200,
               {{"ok", true}, {"anfragen", eingehend_zahl(k, me.id)}, {"chats", ungelesen_gesamt(k, me.id)},
                {"tickets", tickets_ungelesen(me.id)}});
}

// The long poll: answers as soon as a message to or from the player newer than `seit`
// exists, or after 25 s with an empty list.
void chat_warten(Standin& s, const httplib::Request& req, httplib::Response& res) {
  const std::int64_t seit = zahl_von(req.get_param_value("seit"), 0);
  // Takes Standin::sperre itself with a unique_lock, because wait_for releases it while waiting.
  // Other handlers can then change the graph and notify.
  std::unique_lock lock(s.sperre);
  Freundeskreis& k = kreis();
  // Copies the id, because a reset during the wait replaces the graph and would leave a Spieler
  // reference dangling.
  const std::string me = ich(k, req).id;
  auto neue = [&] {
    json liste = json::array();
    for (const Nachricht& n : kreis().nachrichten) {
      if (n.id > seit && (n.von == me || n.an == me)) liste.push_back(nachricht_json(n, me));
    }
    return liste;
  };
  // The predicate is checked before waiting, so messages already newer than `seit` answer at once.
  // A wake without a matching message waits again, up to 25 s in total.
  s.geaendert.wait_for(lock, std::chrono::seconds(25), [&] { return !neue().empty(); });
  // neue() runs again, so a timeout returns whatever matches at that moment.
  json_antwort(res, 200, {{"ok", true}, {"neu", neue()}, {"tickets", {{"ungelesen", tickets_ungelesen(me)}}}});
}

struct Route {
  const char* methode;
  const char* pfad;
  Handler handler;
};

// Both request paths use `anfrage`, which accepts a ref or an id either way.
const Route routen[] = {
    {"GET", "/freunde", freunde},
    {"GET", "/freunde/suche", suche},
    {"GET", "/freunde/blockiert", blockierte},
    {"GET", "/bekannte", bekannte},
    {"POST", "/freunde/anfrage", anfrage},
    {"POST", "/bekannte/anfrage", anfrage},
    {"POST", "/freunde/annehmen", annehmen},
    {"POST", "/freunde/ablehnen", ablehnen},
    {"POST", "/freunde/entfernen", entfernen},
    {"POST", "/freunde/blockieren", blockieren},
    {"POST", "/freunde/entblocken", entblocken},
    {"POST", "/freunde/einstellungen", einstellungen},
    {"GET", "/chats", chats},
    {"GET", "/chat", chat},
    {"POST", "/chat/senden", senden},
    {"POST", "/chat/gelesen", gelesen},
    {"POST", "/chat/melden", melden},
    {"POST", "/puls", puls},
};

const Spieler* steuer_spieler(Freundeskreis& k, const json& j, const char* schluessel) {
  return finden(k, text(j, schluessel));
}

}  // namespace

void routen_freunde(Standin& s) {
  const std::string basis = "/api/oeffentlich/launcher";
  for (const Route& r : routen) {
    auto handler = [&s, r](const httplib::Request& req, httplib::Response& res) {
      // The session is checked before the body is parsed and before Standin::sperre is taken.
      if (!sitzung_gueltig(bearer(req))) return fehler_antwort(res, 401, "Nicht angemeldet.");
      const json k = json_koerper(req);
      std::lock_guard lock(s.sperre);
      // `ich` may add the caller to the graph before the handler runs; both calls to kreis()
      // happen under the lock.
      r.handler(s, kreis(), ich(kreis(), req), req, k, res);
    };
    // Every method other than "GET" is registered as POST.
    if (std::string_view(r.methode) == "GET") s.server.Get(basis + r.pfad, handler);
    else s.server.Post(basis + r.pfad, handler);
  }
  // Registered apart from the table because chat_warten takes the lock itself and waits on it.
  s.server.Get(basis + "/chat/warten", [&s](const httplib::Request& req, httplib::Response& res) {
    if (!sitzung_gueltig(bearer(req))) return fehler_antwort(res, 401, "Nicht angemeldet.");
    chat_warten(s, req, res);
  });

  // A control route without a session check. Both players must exist in the graph. The message
  // raises `an`'s unread count, and the answer is drawn from `an`'s view.
  s.server.Post("/_steuerung/chat", [&s](const httplib::Request& req, httplib::Response& res) {
    const json j = json_koerper(req);
    std::lock_guard lock(s.sperre);
    Freundeskreis& k = kreis();
    const Spieler* von = steuer_spieler(k, j, "von");
    const Spieler* an = steuer_spieler(k, j, "an");
    const std::string t = text(j, "text");
    if (!von || !an || t.empty()) return fehler_antwort(res, 400, "erwartet {\"von\", \"an\", \"text\"} bekannter Spieler");
    json_antwort(res, 200, nachricht_json(schreiben(s, k, von->id, an->id, t), an->id));
  });
  s.server.Post("/_steuerung/spieler", [&s](const httplib::Request& req, httplib::Response& res) {
    const json j = json_koerper(req);
    const std::string id = text(j, "id");
    if (id.empty()) return fehler_antwort(res, 400, "erwartet {\"id\", …}");
    std::lock_guard lock(s.sperre);
    auto [it, neu] = kreis().spieler.try_emplace(id);
    Spieler& p = it->second;
    if (neu) p = Spieler{id, "Spieler " + id, "launcher", "", jetzt_ms()};
    // Only string members present in the body are copied onto the player; other fields keep their
    // values. A new player first gets the defaults of `ich`.
    for (auto [schluessel, feld] : {std::pair{"name", &p.name}, {"status", &p.status}, {"figur", &p.figur},
                                    {"anfragen", &p.anfragen}, {"sichtbar", &p.sichtbar}}) {
      if (j.contains(schluessel) && j[schluessel].is_string()) *feld = j[schluessel].get<std::string>();
    }
    // Wakes the long polls, which go back to waiting unless a matching message exists.
    s.geaendert.notify_all();
    json_antwort(res, 200, person(p));
  });
  // On reset, the whole graph is rebuilt by anfangen, with fresh refs and times.
  s.beim_zuruecksetzen.push_back([] { kreis() = anfangen(); });
}

}  // namespace zn::standin
