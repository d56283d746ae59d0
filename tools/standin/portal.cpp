// The portal service below "/api/oeffentlich/launcher" (all but the pre-download index,
// the characters, the coins, the rule book, the live count, the dates, the whitelist
// application and the tickets, which have files of their own): online groups, friends,
// acquaintances, chats with their long poll, the pulse and the tester entry. What the
// player posts is kept, so a later GET shows it.
#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <vector>

#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

constexpr const char* ich_id = "1000";

struct Nachricht {
  std::int64_t id = 0;
  std::string mit;
  bool von_mir = false;
  std::string text;
  std::int64_t zeit = 0;
};

struct PortalZustand {
  std::vector<json> personen;  // everyone the search can find: id, name, avatar
  std::vector<json> freunde, eingehend, ausgehend, vorschlaege, blockiert;
  json privat{{"sichtbar", "freunde"}, {"anfragen", "alle"}};
  std::vector<Nachricht> nachrichten;
  std::map<std::string, int> ungelesen;  // friend id -> unread messages
};

json person(const char* id, const char* name) { return {{"id", id}, {"name", name}, {"avatar", nullptr}}; }

PortalZustand& zustand(const std::string&) {
  static PortalZustand z = [&] {
    PortalZustand p;
    const std::int64_t t = jetzt_ms();
    p.personen = {person("1001", "Orion"), person("1002", "Lyra"),  person("1003", "Kael"),
                  person("2001", "Vex"),   person("3001", "Mira"),  person("4001", "Selene"),
                  person("4002", "Orsk"),  person("4003", "Liora")};
    p.freunde = {{{"id", "1001"}, {"name", "Orion"}, {"avatar", nullptr}, {"status", "spiel"},
                  {"char", "Orion Thale"}, {"zuletzt", t}, {"seit", t - 90LL * 86400000}},
                 {{"id", "1002"}, {"name", "Lyra"}, {"avatar", nullptr}, {"status", "launcher"},
                  {"char", nullptr}, {"zuletzt", t}, {"seit", t - 30LL * 86400000}},
                 {{"id", "1003"}, {"name", "Kael"}, {"avatar", nullptr}, {"status", "offline"},
                  {"char", nullptr}, {"zuletzt", t - 5LL * 3600000}, {"seit", t - 10LL * 86400000}}};
    p.eingehend = {{{"id", "2001"}, {"name", "Vex"}, {"avatar", nullptr}, {"zeit", t - 600000},
                    {"kennt", {{"meinChar", "Kira Vance"}, {"alsName", "die Pilotin"}}}}};
    p.vorschlaege = {{{"id", "3001"}, {"name", "Mira"}, {"avatar", nullptr}, {"grund", "steam"}}};
    p.blockiert = {{{"id", "4002"}, {"name", "Orsk"}, {"avatar", nullptr}}};
    p.nachrichten = {{1, "1001", false, "Kommst du heute Abend zum Hafen?", t - 7200000},
                     {2, "1001", true, "Klar, gegen acht.", t - 7000000},
                     {3, "1002", false, "Hast du die neue Regel gelesen?", t - 600000}};
    p.ungelesen = {{"1002", 1}};
    return p;
  }();
  return z;
}

json nachricht_json(const Nachricht& n) {
  return {{"id", n.id}, {"mit", n.mit}, {"von_mir", n.von_mir}, {"text", n.text}, {"zeit", n.zeit}, {"weg", false}};
}

// Removes the entry with `id` (or `ref`) from `liste`; answers it when it was there.
std::optional<json> herausnehmen(std::vector<json>& liste, const std::string& schluessel, const std::string& wert) {
  auto it = std::find_if(liste.begin(), liste.end(),
                         [&](const json& e) { return !wert.empty() && e.value(schluessel, "") == wert; });
  if (it == liste.end()) return std::nullopt;
  json e = std::move(*it);
  liste.erase(it);
  return e;
}

bool ist_freund(const PortalZustand& z, const std::string& id) {
  return std::any_of(z.freunde.begin(), z.freunde.end(), [&](const json& f) { return f["id"] == id; });
}

int ungelesen_gesamt(const PortalZustand& z) {
  int n = 0;
  for (const auto& [_, k] : z.ungelesen) n += k;
  return n;
}

std::int64_t zahl(const std::string& t) {
  try {
    return t.empty() ? 0 : std::stoll(t);
  } catch (...) {
    return 0;
  }
}

// The portal's answers. Each runs under the service lock with the request's JSON body.
using Handler = void (*)(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response&);

void ok(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}});
}

void test_ich(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}, {"tester", true}});
}

void test_einlass(Standin& s, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}, {"url", s.ursprung + "/test#einlass=" + neues_token("", 32)}});
}

void rueckholung(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}, {"offen", false}, {"liste", json::array()}});
}

}

void online_gruppe(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200,
               {{"ok", true},
                {"gruppen", json::array({{{"name", "Hafengilde"}, {"online", 5}, {"gesamt", 18}},
                                         {{"name", "Stadtwache"}, {"online", 9}, {"gesamt", 24}}})}});
}

void freunde(Standin&, PortalZustand& z, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200,
               {{"ok", true}, {"freunde", z.freunde}, {"eingehend", z.eingehend}, {"ausgehend", z.ausgehend},
                {"vorschlaege", z.vorschlaege}, {"ich", z.privat}});
}

void suche(Standin&, PortalZustand& z, const httplib::Request& req, const json&, httplib::Response& res) {
  auto klein = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  const std::string q = klein(req.get_param_value("q"));
  json treffer = json::array();
  if (q.size() >= 3) {
    for (const auto& p : z.personen) {
      if (klein(p["name"]).find(q) != std::string::npos) treffer.push_back(p);
    }
  }
  json_antwort(res, 200, {{"ok", true}, {"treffer", treffer}});
}

void blockiert(Standin&, PortalZustand& z, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}, {"liste", z.blockiert}});
}

void bekannte(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  const auto t = jetzt_ms();
  json_antwort(res, 200,
               {{"ok", true},
                {"chars", json::array({{{"name", "Kira Vance"},
                                        {"bekannte", json::array({{{"name", "der Schmuggler"}, {"alias", true},
                                                                   {"titel", nullptr}, {"amt", nullptr},
                                                                   {"ort", "Hafen"}, {"seit", t - 86400000},
                                                                   {"notiz", "Schuldet mir 200 Credits."},
                                                                   {"online", true}, {"zuletzt", t},
                                                                   {"ref", "ref-7f3a"}}})}}})}});
}

void anfrage(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  const std::string id = text(k, "id");
  if (id.empty() || id == ich_id) return fehler_antwort(res, 400, "Unbekannter Spieler.");
  if (ist_freund(z, id)) return json_antwort(res, 200, {{"ok", true}, {"status", "freunde"}});
  if (auto e = herausnehmen(z.eingehend, "id", id)) {
    z.freunde.push_back({{"id", id}, {"name", (*e)["name"]}, {"avatar", nullptr}, {"status", "offline"},
                         {"char", nullptr}, {"zuletzt", nullptr}, {"seit", jetzt_ms()}});
    return json_antwort(res, 200, {{"ok", true}, {"status", "freunde"}});
  }
  auto p = std::find_if(z.personen.begin(), z.personen.end(), [&](const json& x) { return x["id"] == id; });
  if (p == z.personen.end()) return fehler_antwort(res, 404, "Unbekannter Spieler.");
  herausnehmen(z.ausgehend, "id", id);
  z.ausgehend.push_back({{"id", id}, {"name", (*p)["name"]}, {"zeit", jetzt_ms()}, {"ueberFigur", false}});
  json_antwort(res, 200, {{"ok", true}, {"status", "gesendet"}});
}

void bekannte_anfrage(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  const std::string ref = text(k, "ref");
  if (ref != "ref-7f3a") return fehler_antwort(res, 404, "Unbekannt.");
  herausnehmen(z.ausgehend, "ref", ref);
  z.ausgehend.push_back({{"ref", ref}, {"name", "der Schmuggler"}, {"zeit", jetzt_ms()}, {"ueberFigur", true}});
  json_antwort(res, 200, {{"ok", true}, {"status", "gesendet"}});
}

void annehmen(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  auto e = herausnehmen(z.eingehend, "id", text(k, "id"));
  if (!e) return fehler_antwort(res, 404, "Keine solche Anfrage.");
  z.freunde.push_back({{"id", (*e)["id"]}, {"name", (*e)["name"]}, {"avatar", nullptr}, {"status", "launcher"},
                       {"char", nullptr}, {"zuletzt", jetzt_ms()}, {"seit", jetzt_ms()}});
  json_antwort(res, 200, {{"ok", true}});
}

void ablehnen(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  const bool weg = herausnehmen(z.eingehend, "id", text(k, "id")) || herausnehmen(z.ausgehend, "id", text(k, "id")) ||
                   herausnehmen(z.ausgehend, "ref", text(k, "ref"));
  if (!weg) return fehler_antwort(res, 404, "Keine solche Anfrage.");
  json_antwort(res, 200, {{"ok", true}});
}

void entfernen(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  if (!herausnehmen(z.freunde, "id", text(k, "id"))) return fehler_antwort(res, 404, "Kein Freund.");
  json_antwort(res, 200, {{"ok", true}});
}

void blockieren(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  const std::string id = text(k, "id");
  auto p = std::find_if(z.personen.begin(), z.personen.end(), [&](const json& x) { return x["id"] == id; });
  if (p == z.personen.end()) return fehler_antwort(res, 404, "Unbekannter Spieler.");
  herausnehmen(z.freunde, "id", id);
  herausnehmen(z.eingehend, "id", id);
  herausnehmen(z.blockiert, "id", id);
  z.blockiert.push_back(*p);
  json_antwort(res, 200, {{"ok", true}});
}

void entblocken(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  if (!herausnehmen(z.blockiert, "id", text(k, "id"))) return fehler_antwort(res, 404, "Nicht blockiert.");
  json_antwort(res, 200, {{"ok", true}});
}

void einstellungen(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  const std::string sichtbar = text(k, "sichtbar");
  const std::string anfragen = text(k, "anfragen");
  if ((sichtbar != "freunde" && sichtbar != "niemand") || (anfragen != "alle" && anfragen != "niemand")) {
    return fehler_antwort(res, 400, "Ungültige Einstellung.");
  }
  z.privat = {{"sichtbar", sichtbar}, {"anfragen", anfragen}};
  json_antwort(res, 200, {{"ok", true}, {"ich", z.privat}});
}

void chats(Standin&, PortalZustand& z, const httplib::Request&, const json&, httplib::Response& res) {
  std::map<std::string, const Nachricht*> letzte;
  for (const auto& n : z.nachrichten) letzte[n.mit] = &n;
  json liste = json::array();
  for (const auto& [mit, n] : letzte) {
    auto f = std::find_if(z.freunde.begin(), z.freunde.end(), [&](const json& x) { return x["id"] == mit; });
    if (f == z.freunde.end()) continue;
    liste.push_back({{"mit", mit}, {"name", (*f)["name"]}, {"avatar", nullptr}, {"ungelesen", z.ungelesen[mit]},
                     {"letzte", {{"id", n->id}, {"von_mir", n->von_mir}, {"text", n->text}, {"zeit", n->zeit}}}});
  }
  std::sort(liste.begin(), liste.end(),
            [](const json& a, const json& b) { return a["letzte"]["id"] > b["letzte"]["id"]; });
  json_antwort(res, 200, {{"ok", true}, {"chats", liste}, {"ungelesen", ungelesen_gesamt(z)}});
}

void chat(Standin&, PortalZustand& z, const httplib::Request& req, const json&, httplib::Response& res) {
  const std::string mit = req.get_param_value("mit");
  if (!ist_freund(z, mit)) return fehler_antwort(res, 403, "Ihr seid keine Freunde.");
  const std::int64_t vor = req.has_param("vor") ? zahl(req.get_param_value("vor")) : INT64_MAX;
  std::vector<const Nachricht*> faden;
  for (const auto& n : z.nachrichten) {
    if (n.mit == mit && n.id < vor) faden.push_back(&n);
  }
  constexpr std::size_t seite = 30;
  const bool mehr = faden.size() > seite;
  json liste = json::array();
  for (std::size_t i = mehr ? faden.size() - seite : 0; i < faden.size(); ++i) liste.push_back(nachricht_json(*faden[i]));
  json_antwort(res, 200, {{"ok", true}, {"nachrichten", liste}, {"mehr", mehr}});
}

void senden(Standin& s, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  const std::string mit = text(k, "mit");
  const std::string t = text(k, "text");
  if (!ist_freund(z, mit)) return fehler_antwort(res, 403, "Ihr seid keine Freunde.");
  if (t.empty() || t.size() > 2000) return fehler_antwort(res, 400, "Die Nachricht ist leer oder zu lang.");
  const std::int64_t id = z.nachrichten.empty() ? 1 : z.nachrichten.back().id + 1;
  z.nachrichten.push_back({id, mit, true, t, jetzt_ms()});
  s.geaendert.notify_all();
  json_antwort(res, 200, {{"ok", true}, {"nachricht", nachricht_json(z.nachrichten.back())}});
}

void gelesen(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  z.ungelesen.erase(text(k, "mit"));
  json_antwort(res, 200, {{"ok", true}, {"ungelesen", ungelesen_gesamt(z)}});
}

void melden(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  const std::int64_t id = k.contains("id") && k["id"].is_number_integer() ? k["id"].get<std::int64_t>() : -1;
  const bool da = std::any_of(z.nachrichten.begin(), z.nachrichten.end(), [&](const Nachricht& n) { return n.id == id; });
  if (!da) return fehler_antwort(res, 404, "Nachricht nicht gefunden.");
  json_antwort(res, 200, {{"ok", true}});
}

void puls(Standin&, PortalZustand& z, const httplib::Request& req, const json&, httplib::Response& res) {
  json_antwort(res, 200,
               {{"ok", true}, {"anfragen", z.eingehend.size()}, {"chats", ungelesen_gesamt(z)},
                {"tickets", tickets_ungelesen(spieler_der_sitzung(*bearer(req)))}});
}

}

struct Route {
  const char* methode;
  const char* pfad;
  Handler handler;
  bool oeffentlich = false;
};

const Route routen[] = {
    {"GET", "/test/ich", test_ich},
    {"POST", "/test/einlass", test_einlass},
    {"GET", "/rueckholung", rueckholung},
    {"POST", "/rueckholung/widerruf", ok},
    {"GET", "/online/gruppe", online_gruppe},
    {"GET", "/freunde", freunde},
    {"GET", "/freunde/suche", suche},
    {"GET", "/freunde/blockiert", blockiert},
    {"GET", "/bekannte", bekannte},
    {"POST", "/freunde/anfrage", anfrage},
    {"POST", "/freunde/annehmen", annehmen},
    {"POST", "/freunde/ablehnen", ablehnen},
    {"POST", "/freunde/entfernen", entfernen},
    {"POST", "/freunde/blockieren", blockieren},
    {"POST", "/freunde/entblocken", entblocken},
    {"POST", "/freunde/einstellungen", einstellungen},
    {"POST", "/bekannte/anfrage", bekannte_anfrage},
    {"GET", "/chats", chats},
    {"GET", "/chat", chat},
    {"POST", "/chat/senden", senden},
    {"POST", "/chat/gelesen", gelesen},
    {"POST", "/chat/melden", melden},
    {"POST", "/puls", puls},
    {"POST", "/spielstart", ok},
};

// The long poll: answers as soon as a message newer than `seit` exists, or after 30 s
// with an empty list.
void chat_warten(Standin& s, const httplib::Request& req, httplib::Response& res) {
  const std::int64_t seit = zahl(req.get_param_value("seit"));
  std::unique_lock lock(s.sperre);
  auto& z = zustand(s.ursprung);
  auto neue = [&] {
    json liste = json::array();
    for (const auto& n : z.nachrichten) {
      if (n.id > seit) liste.push_back(nachricht_json(n));
    }
    return liste;
  };
  s.geaendert.wait_for(lock, std::chrono::seconds(30), [&] { return !neue().empty(); });
  json_antwort(res, 200, {{"ok", true}, {"neu", neue()}, {"tickets", {{"ungelesen", tickets_ungelesen(spieler_der_sitzung(*bearer(req)))}}}});
}

}  // namespace

void routen_portal(Standin& s) {
  const std::string basis = "/api/oeffentlich/launcher";
  for (const Route& r : routen) {
    auto handler = [&s, r](const httplib::Request& req, httplib::Response& res) {
      if (!r.oeffentlich && !sitzung_gueltig(bearer(req))) return fehler_antwort(res, 401, "Nicht angemeldet.");
      const json k = json_koerper(req);
      std::lock_guard lock(s.sperre);
      r.handler(s, zustand(s.ursprung), req, k, res);
    };
    if (std::string_view(r.methode) == "GET") {
      s.server.Get(basis + r.pfad, handler);
    } else {
      s.server.Post(basis + r.pfad, handler);
    }
  }
  s.server.Get(basis + "/chat/warten", [&s](const httplib::Request& req, httplib::Response& res) {
    if (!sitzung_gueltig(bearer(req))) return fehler_antwort(res, 401, "Nicht angemeldet.");
    chat_warten(s, req, res);
  });
}

}  // namespace zn::standin
