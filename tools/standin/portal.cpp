// The portal service below "/api/oeffentlich/launcher" (all but the pre-download index):
// whitelist application, rule book, characters, online list and groups, events, coins,
// tickets and the tester entry (friends, chats and the pulse are in freunde.cpp). What the player posts is kept, so a later GET shows it.
#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <vector>

#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

struct PortalZustand {
  std::vector<json> tickets;
  std::set<std::string> kennungen;  // request keys already delivered
  std::int64_t naechstes_ticket = 4102;
  json whitelist;
  std::int64_t muenzen = 1250;
  std::int64_t aufgeladen = 0;
  std::optional<std::int64_t> offenes_paket;
};

json fragen(const std::string& ursprung) {
  return json::array(
      {{{"id", "figur"}, {"titel", "Deine Figur"}, {"text", "Wer ist deine Figur, woher kommt sie, was will sie?"},
        {"art", "lang"}, {"pflicht", true}, {"max", 4000}, {"richtwert", 600}},
       {{"id", "erfahrung"}, {"titel", "Erfahrung"}, {"text", "Wie lange spielst du schon Rollenspiel?"},
        {"art", "kurz"}, {"pflicht", true}, {"max", 200}},
       {{"id", "szenario"}, {"titel", "Szenario"},
        {"text", "Ein Händler wird im Hafen bestohlen. Was tut deine Figur?"}, {"art", "lang"}, {"pflicht", true},
        {"max", 3000}, {"richtwert", 400}},
       {{"id", "regeln"}, {"titel", "Regelwerk"}, {"text", "Ich habe das Regelwerk gelesen."}, {"art", "haken"},
        {"pflicht", true}, {"link", ursprung + "/regeln"}}});
}

PortalZustand& zustand(const std::string& ursprung) {
  static PortalZustand z = [&] {
    PortalZustand p;
    const std::int64_t t = jetzt_ms();
    p.tickets = {{{"id", "dc-4101"}, {"nummer", 4101}, {"titel", "Fahrzeug nach Absturz weg"},
                  {"kategorie", "zn-technisch"}, {"status", "in_arbeit"}, {"offen", true}, {"ungelesen", true},
                  {"herkunft", "discord"}, {"kanal", "ticket-4101"},
                  {"bearbeiter", {{"name", "Orion"}, {"rang", "Moderator"}, {"avatar", nullptr}}},
                  {"kannOeffnen", false}, {"erstellt", t - 86400000}, {"aktualisiert", t - 3600000},
                  {"verlauf",
                   json::array({{{"art", "spieler"}, {"name", "Nova"}, {"text", "Mein Gleiter ist nach dem Absturz weg."},
                                 {"zeit", t - 86400000}, {"ursprung", "launcher"}, {"anhaenge", json::array()}},
                                {{"art", "team"}, {"name", "Orion"}, {"rang", "Moderator"},
                                 {"text", "Ich schaue es mir an."}, {"zeit", t - 3600000}, {"ursprung", "discord"},
                                 {"anhaenge", json::array()}}})}}};
    p.whitelist = {{"ok", true},
                   {"fragen", fragen(ursprung)},
                   {"entwurf", nullptr},
                   {"stand", {{"status", "keine"}}},
                   {"rolle", false},
                   {"mitglied", true},
                   {"kannBewerben", true},
                   {"warum", nullptr},
                   {"verlauf", json::array()},
                   {"kapitel", 0},
                   {"woerter", 0},
                   {"ich", {{"name", "Nova"}}},
                   {"einladung", ursprung + "/discord"}};
    return p;
  }();
  return z;
}

int tickets_ungelesen(const PortalZustand& z) {
  return static_cast<int>(std::count_if(z.tickets.begin(), z.tickets.end(),
                                        [](const json& t) { return t.value("ungelesen", false); }));
}

json anhaenge(const json& bild) {
  if (!bild.is_object()) return json::array();
  return json::array({{{"bild", true}, {"url", text(bild, "daten")}, {"name", text(bild, "name")}}});
}

json katalog() {
  return {{"pakete",
           json::array({{{"id", 1}, {"menge", 500}, {"preis", "4,99 €"}},
                        {{"id", 2}, {"menge", 1000}, {"bonus", 100}, {"preis", "9,99 €"}},
                        {{"id", 3}, {"menge", 2500}, {"bonus", 400}, {"kisten", 1}, {"beliebt", true},
                         {"preis", "24,99 €"}},
                        {{"id", 4}, {"menge", 5000}, {"bonus", 1000}, {"kisten", 2},
                         {"reicht", json::array({{{"name", "Sternenmantel"}, {"bild", nullptr}}})},
                         {"preis", "49,99 €"}}})},
          {"treue", json::array({1000, {{"menge", 5000}, {"name", "Sammler"}, {"text", "Ein Abzeichen"}}})},
          {"erstes", {{"prozent", 20}}}};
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

void whitelist_get(Standin&, PortalZustand& z, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, z.whitelist);
}

void whitelist_entwurf(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  if (!k.contains("antworten") || !k["antworten"].is_object()) return fehler_antwort(res, 400, "antworten fehlt");
  const auto zeit = jetzt_ms();
  z.whitelist["entwurf"] = {{"antworten", k["antworten"]}, {"zeit", zeit}};
  json_antwort(res, 200, {{"ok", true}, {"zeit", zeit}});
}

void whitelist_senden(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  if (!z.whitelist["kannBewerben"].get<bool>()) return fehler_antwort(res, 409, "Deine Bewerbung liegt schon vor.");
  const json antworten = k.contains("antworten") && k["antworten"].is_object() ? k["antworten"] : json::object();
  json liste = json::array();
  std::size_t woerter = 0;
  for (const auto& frage : z.whitelist["fragen"]) {
    const std::string id = frage["id"];
    const json a = antworten.contains(id) ? antworten[id] : json(nullptr);
    const bool leer = frage["art"] == "haken" ? a != true : (!a.is_string() || a.get<std::string>().empty());
    if (frage.value("pflicht", false) && leer) liste.push_back({{"id", id}, {"fehler", "Pflichtkapitel fehlt."}});
    if (a.is_string()) {
      const std::string t = a.get<std::string>();
      if (frage.contains("max") && t.size() > frage["max"].get<std::size_t>()) {
        liste.push_back({{"id", id}, {"fehler", "Zu lang."}});
      }
      woerter += static_cast<std::size_t>(std::count(t.begin(), t.end(), ' ')) + (t.empty() ? 0 : 1);
    }
  }
  if (!liste.empty()) {
    return json_antwort(res, 400, {{"ok", false}, {"fehler", "Bitte alle Pflichtkapitel ausfüllen."}, {"liste", liste}});
  }
  const auto zeit = jetzt_ms();
  z.whitelist["stand"] = {{"status", "neu"}, {"seit", zeit}, {"ja", 0}, {"noetig", 3}};
  z.whitelist["kannBewerben"] = false;
  z.whitelist["warum"] = "laeuft";
  z.whitelist["entwurf"] = nullptr;
  z.whitelist["kapitel"] = z.whitelist["fragen"].size();
  z.whitelist["woerter"] = woerter;
  z.whitelist["verlauf"].push_back({{"zeit", zeit}, {"text", "Bewerbung eingegangen."}});
  json_antwort(res, 200, z.whitelist);
}

void whitelist_zurueck(Standin&, PortalZustand& z, const httplib::Request&, const json&, httplib::Response& res) {
  const std::string status = z.whitelist["stand"].value("status", "keine");
  if (status != "neu" && status != "abstimmung" && status != "gespraech") {
    return fehler_antwort(res, 409, "Es gibt keine laufende Bewerbung.");
  }
  const auto zeit = jetzt_ms();
  z.whitelist["stand"] = {{"status", "zurueckgezogen"}, {"seit", zeit}};
  z.whitelist["kannBewerben"] = true;
  z.whitelist["warum"] = nullptr;
  z.whitelist["verlauf"].push_back({{"zeit", zeit}, {"text", "Bewerbung zurückgezogen."}});
  json_antwort(res, 200, z.whitelist);
}

void rueckholung(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}, {"offen", false}, {"liste", json::array()}});
}

void regeln(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(
      res, 200,
      {{"ok", true},
       {"titel", "Regelwerk"},
       {"stand", "2026-11-01"},
       {"version", 7},
       {"paragrafen",
        json::array(
            {{{"nr", "§ 1"}, {"titel", "Grundsätze"},
              {"bloecke", json::array({{{"art", "text"}, {"text", "Respekt vor allen Mitspielern geht vor."}},
                                       {{"art", "liste"}, {"geordnet", true},
                                        {"punkte", json::array({"Kein Metagaming.", "Kein Powergaming."})}}})}},
             {{"nr", "§ 2"}, {"titel", "Kampf"},
              {"bloecke", json::array({{{"art", "hinweis"}, {"titel", "Wichtig"},
                                        {"text", "Ein Überfall braucht einen Anlass im Spiel."}},
                                       {{"art", "text"}, {"text", "Details im Discord."},
                                        {"links", json::array({{{"url", "https://discord.gg/zenaris"},
                                                                {"text", "Discord"}}})}}})}}})}});
}

void charaktere(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  const auto t = jetzt_ms();
  json_antwort(
      res, 200,
      {{"ok", true},
       {"steamVerknuepft", true},
       {"liste",
        json::array(
            {{{"name", "Kira Vance"}, {"klasse", "Pilotin"}, {"seite", "republik"}, {"spezies", "mensch"},
              {"speziesName", "Mensch"}, {"stufe", 14}, {"ep", {{"hat", 3200}, {"noetig", 5000}}},
              {"stunden", 212.5}, {"seit", t - 200LL * 86400000}, {"credits", 18450}, {"bank", 120000},
              {"beruf", "Händlerin"}, {"titel", "Sternenläuferin"},
              {"gruppen", json::array({{{"name", "Hafengilde"}, {"rang", "Kapitänin"}},
                                       {{"name", "Markthalle"}, {"rang", "Mitglied"}}})},
              {"fertigkeiten", 23}, {"begleiter", json::array({"R4-K"})}, {"schiffe", json::array({"Nachtfalke"})},
              {"tiere", json::array()}, {"online", true}, {"ort", "Hafen von Aurel"}, {"zuletzt", t}},
             {{"name", "Borin Asch"}, {"klasse", "Schmied"}, {"seite", "neu"}, {"spezies", "zwerg"},
              {"speziesName", "Zwerg"}, {"stufe", 50}, {"ep", {{"hat", 99000}}}, {"stunden", 480},
              {"seit", t - 400LL * 86400000}, {"credits", 300}, {"bank", 5000}, {"beruf", "Schmied"},
              {"titel", nullptr}, {"gruppen", json::array()}, {"fertigkeiten", 40}, {"begleiter", json::array()},
              {"schiffe", json::array()}, {"tiere", json::array({"Grauhuf"})}, {"online", false},
              {"ort", nullptr}, {"zuletzt", t - 3LL * 86400000}}})}});
}

void online(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}, {"erreichbar", true}, {"anzahl", 47}, {"imAnflug", 3}});
}

void online_gruppe(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200,
               {{"ok", true},
                {"gruppen", json::array({{{"name", "Hafengilde"}, {"online", 5}, {"gesamt", 18}},
                                         {{"name", "Stadtwache"}, {"online", 9}, {"gesamt", 24}}})}});
}

void events(Standin&, PortalZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  const auto t = jetzt_ms();
  json_antwort(res, 200,
               {{"ok", true},
                {"liste", json::array({{{"titel", "Sternenmarkt"}, {"start", t + 86400000},
                                        {"ende", t + 86400000 + 4 * 3600000}, {"ort", "Aurel"}, {"ep", 2},
                                        {"discordUrl", "https://discord.com/events/1/2"}}})}});
}

void muenzen(Standin&, PortalZustand& z, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200,
               {{"ok", true}, {"steamVerknuepft", true}, {"stand", z.muenzen},
                {"konto", {{"erstes", z.aufgeladen > 0}, {"gesamt", z.aufgeladen}}}, {"katalog", katalog()}});
}

void aufladen(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  const std::int64_t paket = k.contains("paket") && k["paket"].is_number_integer() ? k["paket"].get<std::int64_t>() : 0;
  const json kat = katalog();
  for (const auto& p : kat["pakete"]) {
    if (p["id"] != paket) continue;
    z.offenes_paket = paket;
    return json_antwort(res, 200,
                        {{"ok", true}, {"url", "https://checkout.tebex.io/checkout/zn-" + neues_token("", 12)}});
  }
  fehler_antwort(res, 400, "Unbekanntes Paket.");
}

void bezahlt(Standin&, PortalZustand& z, const httplib::Request&, const json&, httplib::Response& res) {
  if (z.offenes_paket) {
    const json kat = katalog();
    for (const auto& p : kat["pakete"]) {
      if (p["id"] != *z.offenes_paket) continue;
      const std::int64_t menge = p["menge"].get<std::int64_t>() + p.value("bonus", 0);
      z.muenzen += menge;
      z.aufgeladen += p["menge"].get<std::int64_t>();
    }
    z.offenes_paket.reset();
  }
  json_antwort(res, 200, {{"ok", true}, {"stand", z.muenzen}});
}

const json kategorien = json::array(
    {{{"key", "zn-allgemein"}, {"label", "Allgemein"}, {"beschreibung", "Fragen aller Art"}},
     {{"key", "zn-technisch"}, {"label", "Technik"}, {"beschreibung", "Fehler, Abstürze, Launcher"}},
     {{"key", "zn-spielerbeschwerde"}, {"label", "Spielerbeschwerde"}, {"beschreibung", "Regelverstöße"}},
     {{"key", "zn-shop"}, {"label", "Shop"}, {"beschreibung", "Münzen und Käufe"}}});

json* ticket(PortalZustand& z, const std::string& id) {
  auto it = std::find_if(z.tickets.begin(), z.tickets.end(), [&](const json& t) { return t["id"] == id; });
  return it == z.tickets.end() ? nullptr : &*it;
}

void tickets(Standin&, PortalZustand& z, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}, {"tickets", z.tickets}, {"kategorien", kategorien}});
}

void ticket_neu(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  const std::string kennung = text(k, "kennung");
  for (const auto& t : z.tickets) {
    if (!kennung.empty() && t.value("kennung", "") == kennung) return json_antwort(res, 200, {{"ok", true}, {"id", t["id"]}});
  }
  const bool bekannt = std::any_of(kategorien.begin(), kategorien.end(),
                                   [&](const json& c) { return c["key"] == text(k, "kategorie"); });
  if (!bekannt) return fehler_antwort(res, 400, "Bitte eine Kategorie wählen.");
  if (text(k, "betreff").empty() || text(k, "text").empty()) return fehler_antwort(res, 400, "Betreff und Text fehlen.");
  const auto zeit = jetzt_ms();
  const std::int64_t nummer = z.naechstes_ticket++;
  const std::string id = "dc-" + std::to_string(nummer);
  z.tickets.insert(z.tickets.begin(),
                   json{{"id", id}, {"nummer", nummer}, {"titel", text(k, "betreff")}, {"kategorie", text(k, "kategorie")},
                    {"status", "offen"}, {"offen", true}, {"ungelesen", false}, {"herkunft", "discord"},
                    {"kanal", "ticket-" + std::to_string(nummer)}, {"bearbeiter", nullptr}, {"kannOeffnen", false},
                    {"erstellt", zeit}, {"aktualisiert", zeit}, {"kennung", kennung},
                    {"verlauf", json::array({{{"art", "spieler"}, {"name", "Nova"}, {"text", text(k, "text")},
                                              {"zeit", zeit}, {"ursprung", "launcher"},
                                              {"anhaenge", anhaenge(k.value("bild", json(nullptr)))}}})}});
  json_antwort(res, 200, {{"ok", true}, {"id", id}});
}

void ticket_antwort(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  json* t = ticket(z, text(k, "id"));
  if (!t) return fehler_antwort(res, 404, "Ticket nicht gefunden.");
  if (!(*t)["offen"].get<bool>()) return fehler_antwort(res, 409, "Das Ticket ist geschlossen.");
  const std::string kennung = text(k, "kennung");
  if (!kennung.empty() && !z.kennungen.insert(kennung).second) return json_antwort(res, 200, {{"ok", true}});
  if (text(k, "text").empty()) return fehler_antwort(res, 400, "Die Antwort ist leer.");
  const auto zeit = jetzt_ms();
  (*t)["verlauf"].push_back({{"art", "spieler"}, {"name", "Nova"}, {"text", text(k, "text")}, {"zeit", zeit},
                             {"ursprung", "launcher"}, {"anhaenge", anhaenge(k.value("bild", json(nullptr)))}});
  (*t)["aktualisiert"] = zeit;
  json_antwort(res, 200, {{"ok", true}});
}

void ticket_oeffnen(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  json* t = ticket(z, text(k, "id"));
  if (!t) return fehler_antwort(res, 404, "Ticket nicht gefunden.");
  (*t)["offen"] = true;
  (*t)["status"] = "offen";
  json_antwort(res, 200, {{"ok", true}});
}

void ticket_gelesen(Standin&, PortalZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  json* t = ticket(z, text(k, "id"));
  if (!t) return fehler_antwort(res, 404, "Ticket nicht gefunden.");
  (*t)["ungelesen"] = false;
  json_antwort(res, 200, {{"ok", true}, {"ungelesen", tickets_ungelesen(z)}});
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
    {"GET", "/whitelist", whitelist_get},
    {"POST", "/whitelist", whitelist_senden},
    {"POST", "/whitelist/entwurf", whitelist_entwurf},
    {"POST", "/whitelist/zurueckziehen", whitelist_zurueck},
    {"GET", "/rueckholung", rueckholung},
    {"POST", "/rueckholung/widerruf", ok},
    {"GET", "/regeln", regeln, true},
    {"GET", "/charaktere", charaktere},
    {"GET", "/online", online, true},
    {"GET", "/online/gruppe", online_gruppe},
    {"GET", "/events", events, true},
    {"POST", "/spielstart", ok},
    {"GET", "/muenzen", muenzen},
    {"POST", "/aufladen", aufladen},
    {"POST", "/muenzen/bezahlt", bezahlt},
    {"GET", "/tickets", tickets},
    {"POST", "/tickets/neu", ticket_neu},
    {"POST", "/tickets/antwort", ticket_antwort},
    {"POST", "/tickets/oeffnen", ticket_oeffnen},
    {"POST", "/tickets/gelesen", ticket_gelesen},
};

}  // namespace

int tickets_ungelesen_zahl(Standin& s) { return tickets_ungelesen(zustand(s.ursprung)); }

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
}

}  // namespace zn::standin
