// The portal's support tickets below "/api/oeffentlich/launcher/tickets": each player's
// tickets on the four surfaces (Discord channel, portal, launcher, game) with the team's
// answers, staff ranks, pictures, a closed ticket that may be reopened and an archived
// one that may not. New tickets, replies, reopening and read reports change the state;
// a request key (`kennung`) is delivered once. The control route "/_steuerung/ticket"
// lets a test or the demo have the team answer.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

// Two small screenshots of the kind players attach.
const char* const bild_gleiter =
    "data:image/jpeg;base64,"
#include "tickets_gleiter.inc"
    ;
// Like bild_gleiter, the included file gives only the Base64 part after the data-address prefix;
// bild() attaches it to the game ticket as kantina.jpg.
const char* const bild_fehler =
    "data:image/jpeg;base64,"
#include "tickets_fehler.inc"
    ;

// The portal accepts pictures up to about 600 KB: a data address of at most 800,000 characters.
constexpr std::size_t bild_hoechstens = 800000;
// Limits count code points as zeichen() counts them, not bytes: a subject needs 3 to 90, a message
// at most 1900.
constexpr std::size_t betreff_hoechstens = 90;
constexpr std::size_t text_hoechstens = 1900;

// One player's tickets and reply keys, created on first access by akte().
struct Spielerakte {
  // neu() inserts new tickets at the front, so liste() shows them first.
  std::vector<json> tickets;        // newest first
  // Only replies record their keys here; a new ticket keeps its key in its own "kennung" field,
  // which liste() strips before answering.
  std::set<std::string> kennungen;  // request keys of replies already delivered
};

struct TicketZustand {
  std::map<std::string, Spielerakte> akten;  // by player id
  // Shared by all players: the first ticket opened after start or reset is dc-4121, the next
  // dc-4122.
  std::int64_t naechste_nummer = 4121;
};

// The hook that routen_tickets() registers puts this back to its initial value and drops every
// player's tickets; the demo player's come back, with fresh times, on the next access.
TicketZustand zustand;  // guarded by Standin::sperre

// These keys are the only categories neu() accepts; every list answer carries the whole array.
const json kategorien = json::array({
    {{"key", "zn-allgemein"}, {"label", "Allgemeine Frage"}, {"beschreibung", "Alles, was in keine andere Schublade passt."}},
    {{"key", "zn-technisch"}, {"label", "Technik & Bugs"}, {"beschreibung", "Abstürze, Launcher, verschwundene Fahrzeuge oder Gegenstände."}},
    {{"key", "zn-spielerbeschwerde"}, {"label", "Spielerbeschwerde"}, {"beschreibung", "Regelverstoß eines Mitspielers, am besten mit Clip oder Screenshot."}},
    {{"key", "zn-teambeschwerde"}, {"label", "Teambeschwerde"}, {"beschreibung", "Vertraulich, landet direkt bei der Projektleitung."}},
    {{"key", "zn-shop"}, {"label", "Shop & Münzen"}, {"beschreibung", "Käufe, Münzen, Kisten und Abzeichen."}},
    {{"key", "zn-entbannung"}, {"label", "Entbannungsantrag"}, {"beschreibung", "Du wurdest gesperrt und möchtest Stellung nehmen."}},
    {{"key", "zn-bewerbungen"}, {"label", "Bewerbungen"}, {"beschreibung", "Fragen zur Whitelist oder zu Fraktionsbewerbungen."}},
    {{"key", "zn-sonstiges"}, {"label", "Sonstiges"}, {"beschreibung", "Ideen, Lob und alles andere."}},
});

// A handler with no avatar, the same shape team_antwort() writes when a ticket has none.
json bearbeiter(const char* name, const char* rang) { return {{"name", name}, {"rang", rang}, {"avatar", nullptr}}; }

// Builds one entry of a ticket's "verlauf"; `anhaenge` defaults to an empty array so every message
// has the field.
json nachricht(const char* art, const char* name, const char* rang, const std::string& text, std::int64_t zeit,
               const char* ursprung, json anhaenge = json::array()) {
  // A null rank marks players and system lines, which pass nullptr.
  return {{"art", art},   {"name", name},         {"rang", rang ? json(rang) : json(nullptr)},
          {"avatar", nullptr}, {"text", text},    {"zeit", zeit},
          {"ursprung", ursprung}, {"anhaenge", std::move(anhaenge)}};
}

// System lines carry no rank and always name the portal as their origin.
json systemmeldung(const std::string& text, std::int64_t zeit) { return nachricht("system", "System", nullptr, text, zeit, "portal"); }

// "bild": true marks a picture; the demo's log-file attachment sets it to false.
json bild(const char* daten, const char* name) { return {{"bild", true}, {"url", daten}, {"name", name}}; }

// The demo player's tickets, times relative to now.
std::vector<json> nova_tickets() {
  // Read once per seeding in akte(), so after a reset the times are relative to the next access,
  // not to the start.
  const std::int64_t t = jetzt_ms();
  // Milliseconds: 26 * std_ is 93,600,000, so the first demo ticket was opened 26 hours before
  // seeding.
  const std::int64_t min = 60000, std_ = 3600000, tag = 86400000;
  std::vector<json> liste;
  // Unread, in work and not reopenable; the player's first message carries a picture, the team
  // answer 40 minutes ago a non-picture attachment.
  liste.push_back(
      {{"id", "dc-4117"}, {"nummer", 4117}, {"titel", "Gleiter nach Serverneustart verschwunden"},
       {"kategorie", "zn-technisch"}, {"status", "in_arbeit"}, {"offen", true}, {"ungelesen", true},
       {"herkunft", "discord"}, {"kanal", "#ticket-4117-nova"}, {"bearbeiter", bearbeiter("Tarek Vossan", "Moderator")},
       {"kannOeffnen", false}, {"erstellt", t - 26 * std_}, {"aktualisiert", t - 40 * min},
       {"verlauf",
        json::array(
            {nachricht("spieler", "Nova", nullptr,
                       "Hallo Team, nach dem Neustart heute Nacht ist mein Gleiter „Nachtfalke“ aus der Garage am "
                       "Raumhafen von Aurel verschwunden. Kennzeichen AUR-772. Screenshot von der leeren Garage hängt an.",
                       t - 26 * std_, "launcher", json::array({bild(bild_gleiter, "garage-aurel.jpg")})),
             systemmeldung("Tarek Vossan hat das Ticket übernommen.", t - 25 * std_),
             nachricht("team", "Tarek Vossan", "Moderator",
                       "Hi Nova, danke für den Screenshot! Ich schaue in die Fahrzeug-Logs vom Neustart. Weißt du "
                       "noch ungefähr, wann du zuletzt eingeparkt hast?",
                       t - 25 * std_, "discord"),
             nachricht("spieler", "Nova", nullptr, "So gegen 23 Uhr, direkt vor dem Neustart.", t - 24 * std_, "spiel"),
             nachricht("team", "Tarek Vossan", "Moderator",
                       "Gefunden: Der Gleiter hing nach dem Neustart in der Datenbank fest. Ich habe ihn dir zurück in "
                       "die Garage gestellt, der Tank ist voll. Schau bitte beim nächsten Einloggen nach, ob alles passt.",
                       t - 40 * min, "portal",
                       json::array({{{"bild", false},
                                     {"url", "https://cdn.discordapp.com/attachments/1187/4117/fahrzeug-log.txt"},
                                     {"name", "fahrzeug-log.txt"}}}))})}});
  // Opened from the game, with "ausSpiel" naming where; its status "in Bearbeitung" is not
  // "offen", so team_antwort() leaves the status alone. Server offline and online lines sit
  // between the messages.
  liste.push_back(
      {{"id", "sp-2291"}, {"nummer", 2291}, {"titel", "Im Boden der Kantina festgesteckt"},
       {"kategorie", "zn-technisch"}, {"status", "in Bearbeitung"}, {"offen", true}, {"ungelesen", true},
       {"herkunft", "spiel"}, {"ausSpiel", "Report im Spiel · Kantina von Aurel"}, {"kanal", "#report-2291"},
       {"bearbeiter", bearbeiter("Seraphine Kord", "Admin")}, {"kannOeffnen", false},
       {"erstellt", t - 3 * std_}, {"aktualisiert", t - 12 * min},
       {"verlauf",
        json::array({nachricht("spieler", "Nova", nullptr,
                               "Ich bin in der Kantina durch den Boden gefallen und stecke unter der Theke fest. /stuck "
                               "hat nicht geholfen.",
                               t - 3 * std_, "spiel", json::array({bild(bild_fehler, "kantina.jpg")})),
                     systemmeldung("Server offline (Neustart)", t - 170 * min), systemmeldung("Server online", t - 160 * min),
                     systemmeldung("Server offline (Wartung)", t - 100 * min), systemmeldung("Server online", t - 90 * min),
                     nachricht("team", "Seraphine Kord", "Admin",
                               "Ich habe dich zum Eingang der Kantina teleportiert. Die Stelle unter der Theke melde "
                               "ich an die Bauleute weiter.",
                               t - 20 * min, "spiel"),
                     nachricht("team", "Ilja Marev", "Supporter",
                               "Kurze Rückmeldung aus dem Launcher: der Fix für den Boden kommt mit dem nächsten Patch.",
                               t - 12 * min, "launcher")})}});
  // Open with no handler: the first team answer sets one and moves the status from "offen" to
  // "in_arbeit".
  liste.push_back(
      {{"id", "dc-4109"}, {"nummer", 4109}, {"titel", "Überfall ohne Anlass am Raumhafen"},
       {"kategorie", "zn-spielerbeschwerde"}, {"status", "offen"}, {"offen", true}, {"ungelesen", false},
       {"herkunft", "discord"}, {"kanal", "#ticket-4109-nova"}, {"bearbeiter", nullptr}, {"kannOeffnen", false},
       {"erstellt", t - 2 * tag}, {"aktualisiert", t - 2 * tag},
       {"verlauf",
        json::array({nachricht("spieler", "Nova", nullptr,
                               "Zwei Spieler der Schattenhand haben mich am Raumhafen ohne jedes Rollenspiel "
                               "überfallen und meine Fracht genommen. Namen im Spiel: Varro Kest und „Der Bleiche“. "
                               "Clip kann ich nachreichen.",
                               t - 2 * tag, "portal")})}});
  // Closed with kannOeffnen true: oeffnen() may reopen it, and a reply gets 409 with the
  // "geschlossen" text.
  liste.push_back(
      {{"id", "dc-4088"}, {"nummer", 4088}, {"titel", "Münzen nach Kauf nicht angekommen"}, {"kategorie", "zn-shop"},
       {"status", "erledigt"}, {"offen", false}, {"ungelesen", false}, {"herkunft", "discord"},
       {"kanal", "#ticket-4088-nova"}, {"bearbeiter", bearbeiter("Dax Orlan", "Owner")}, {"kannOeffnen", true},
       {"erstellt", t - 9 * tag}, {"aktualisiert", t - 8 * tag},
       {"verlauf",
        json::array({nachricht("spieler", "Nova", nullptr,
                               "Ich habe das Paket mit 2500 Münzen gekauft, auf meinem Konto sind aber nur 1250.",
                               t - 9 * tag, "launcher"),
                     nachricht("team", "Dax Orlan", "Owner",
                               "Die Zahlung hing beim Anbieter. Die Münzen sind jetzt gutgeschrieben, dazu eine Kiste "
                               "als Entschuldigung. Ich schließe das Ticket, melde dich gern, falls noch was fehlt.",
                               t - 8 * tag, "discord"),
                     systemmeldung("Ticket geschlossen von Dax Orlan.", t - 8 * tag)})}});
  // Closed with kannOeffnen false, so it counts as archived: reopening and replying both get 409.
  liste.push_back(
      {{"id", "dc-3960"}, {"nummer", 3960}, {"titel", "Frage zur Fraktionsbewerbung beim Orden"},
       {"kategorie", "zn-bewerbungen"}, {"status", "erledigt"}, {"offen", false}, {"ungelesen", false},
       {"herkunft", "discord"}, {"kanal", "#ticket-3960-nova"}, {"bearbeiter", bearbeiter("Ilja Marev", "Supporter")},
       {"kannOeffnen", false}, {"erstellt", t - 40 * tag}, {"aktualisiert", t - 39 * tag},
       {"verlauf",
        json::array({nachricht("spieler", "Nova", nullptr, "Braucht man für den Orden eine eigene Vorgeschichte?",
                               t - 40 * tag, "discord"),
                     nachricht("team", "Ilja Marev", "Supporter",
                               "Ja, mindestens eine halbe Seite. Vorlagen findest du im Discord unter #orden-bewerbung.",
                               t - 39 * tag, "discord"),
                     systemmeldung("Ticket archiviert.", t - 30 * tag)})}});
  // Two of the five start unread, so the demo player's unread count begins at 2.
  return liste;
}

// Finds or creates a player's record; callers hold Standin::sperre. References into the std::map
// stay valid when other players' records are added later.
Spielerakte& akte(const std::string& spieler) {
  auto it = zustand.akten.find(spieler);
  if (it != zustand.akten.end()) return it->second;
  Spielerakte neu;
  // Only the demo player is seeded; any other id starts with no tickets.
  if (spieler == nova_id) neu.tickets = nova_tickets();
  return zustand.akten.emplace(spieler, std::move(neu)).first->second;
}

// Linear search by "id"; the pointer lasts only while the vector is unchanged, so callers use it
// under the lock and before any insertion.
json* ticket(Spielerakte& a, const std::string& id) {
  auto it = std::find_if(a.tickets.begin(), a.tickets.end(), [&](const json& t) { return t["id"] == id; });
  return it == a.tickets.end() ? nullptr : &*it;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "Größe" is 7 bytes but 5
// characters.
std::size_t zeichen(const std::string& t) {
  return static_cast<std::size_t>(std::count_if(t.begin(), t.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Counts tickets whose "ungelesen" is true; a missing field counts as read.
int ungelesen(const Spielerakte& a) {
  return static_cast<int>(std::count_if(a.tickets.begin(), a.tickets.end(), [](const json& t) { return t.value("ungelesen", false); }));
}

// The picture of a request: absent or null gives an empty list; a picture that is not a
// JPEG data address or too large gives an error text.
std::optional<std::string> bild_pruefen(const json& k, json& anhaenge) {
  // Cleared first so callers always get an array, even when an error text is returned.
  anhaenge = json::array();
  if (!k.contains("bild") || k["bild"].is_null()) return std::nullopt;
  const json& b = k["bild"];
  // A picture that is given but is not an object with a string "daten" is rejected rather than
  // ignored.
  if (!b.is_object() || !b.contains("daten") || !b["daten"].is_string()) return "Das Bild fehlt oder ist kaputt.";
  const std::string daten = b["daten"];
  // The limit covers the whole data address, prefix included, and is checked before the type.
  if (daten.size() > bild_hoechstens) return "Das Bild ist zu groß (höchstens etwa 600 KB).";
  if (!daten.starts_with("data:image/jpeg;base64,")) return "Nur JPEG-Bilder werden angenommen.";
  const std::string name = text(b, "name");
  // An empty or missing name becomes screenshot.jpg.
  anhaenge.push_back({{"bild", true}, {"url", daten}, {"name", name.empty() ? "screenshot.jpg" : name}});
  return std::nullopt;
}

// Dereferences the bearer token; reached only from the route wrapper after sitzung_gueltig() has
// accepted it.
std::string spieler(const httplib::Request& req) { return spieler_der_sitzung(*bearer(req)); }

using Handler = void (*)(Spielerakte&, const json&, httplib::Response&);

// Answers copies, so the stored tickets keep their "kennung" for duplicate checks while the client
// never sees it.
void liste(Spielerakte& a, const json&, httplib::Response& res) {
  json tickets = json::array();
  for (const auto& t : a.tickets) {
    json ohne = t;
    ohne.erase("kennung");
    tickets.push_back(std::move(ohne));
  }
  json_antwort(res, 200, {{"ok", true}, {"tickets", tickets}, {"kategorien", kategorien}});
}

void neu(Spielerakte& a, const json& k, httplib::Response& res) {
  // A repeated key returns the first ticket's id before any check, so a retried request creates no
  // second ticket even if its fields differ; an empty key never matches.
  const std::string kennung = text(k, "kennung");
  for (const auto& t : a.tickets) {
    if (!kennung.empty() && t.value("kennung", "") == kennung) return json_antwort(res, 200, {{"ok", true}, {"id", t["id"]}});
  }
  const std::string kategorie = text(k, "kategorie");
  const bool bekannt = std::any_of(kategorien.begin(), kategorien.end(), [&](const json& c) { return c["key"] == kategorie; });
  // Category, then subject, text length and picture are checked; every rejection happens before a
  // number is drawn.
  if (!bekannt) return fehler_antwort(res, 400, "Bitte eine Kategorie wählen.");
  const std::string betreff = text(k, "betreff");
  const std::string inhalt = text(k, "text");
  // Example: a 2-character or a 91-character subject gives 400; the text itself may be empty.
  if (zeichen(betreff) < 3 || zeichen(betreff) > betreff_hoechstens) return fehler_antwort(res, 400, "Der Betreff braucht 3 bis 90 Zeichen.");
  if (zeichen(inhalt) > text_hoechstens) return fehler_antwort(res, 400, "Die Nachricht ist zu lang (höchstens 1900 Zeichen).");
  json anhaenge;
  // Picture errors answer 413, whatever the reason.
  if (auto f = bild_pruefen(k, anhaenge)) return fehler_antwort(res, 413, *f);
  const auto zeit = jetzt_ms();
  // Drawn only after all checks pass, so rejected requests leave no gap in the numbering.
  const std::int64_t nummer = zustand.naechste_nummer++;
  const std::string id = "dc-" + std::to_string(nummer);
  json verlauf = json::array({nachricht("spieler", "Nova", nullptr, inhalt, zeit, "launcher", anhaenge),
                              systemmeldung("Ticket eröffnet. Das Team wurde im Discord benachrichtigt.", zeit)});
  // The ticket goes to the front, with its key stored for later duplicate checks.
  a.tickets.insert(a.tickets.begin(),
                   json{{"id", id}, {"nummer", nummer}, {"titel", betreff}, {"kategorie", kategorie}, {"status", "offen"},
                        {"offen", true}, {"ungelesen", false}, {"herkunft", "discord"},
                        {"kanal", "#ticket-" + std::to_string(nummer)}, {"bearbeiter", nullptr}, {"kannOeffnen", false},
                        {"erstellt", zeit}, {"aktualisiert", zeit}, {"kennung", kennung}, {"verlauf", verlauf}});
  json_antwort(res, 200, {{"ok", true}, {"id", id}});
}

void antwort(Spielerakte& a, const json& k, httplib::Response& res) {
  json* t = ticket(a, text(k, "id"));
  if (!t) return fehler_antwort(res, 404, "Ticket nicht gefunden.");
  const std::string kennung = text(k, "kennung");
  // A known key answers success before the open check, so a retry after the ticket was closed
  // still reports the first delivery.
  if (!kennung.empty() && a.kennungen.contains(kennung)) return json_antwort(res, 200, {{"ok", true}});
  if (!(*t)["offen"].get<bool>()) {
    // kannOeffnen tells the two closed states apart: reopenable means closed, otherwise archived.
    return fehler_antwort(res, 409, (*t).value("kannOeffnen", false) ? "Das Ticket ist geschlossen." : "Das Ticket ist archiviert.");
  }
  const std::string inhalt = text(k, "text");
  if (zeichen(inhalt) > text_hoechstens) return fehler_antwort(res, 400, "Die Antwort ist zu lang (höchstens 1900 Zeichen).");
  json anhaenge;
  if (auto f = bild_pruefen(k, anhaenge)) return fehler_antwort(res, 413, *f);
  // Either text or a picture is enough; both empty gives 400.
  if (inhalt.empty() && anhaenge.empty()) return fehler_antwort(res, 400, "Die Antwort ist leer.");
  // The key is recorded only after every check has passed, so a rejected reply may be retried with
  // the same key.
  if (!kennung.empty()) a.kennungen.insert(kennung);
  const auto zeit = jetzt_ms();
  (*t)["verlauf"].push_back(nachricht("spieler", "Nova", nullptr, inhalt, zeit, "launcher", anhaenge));
  (*t)["aktualisiert"] = zeit;
  // Whoever answers has read the team's answers: also a game ticket, which the launcher
  // never reports as read, leaves the unread count.
  (*t)["ungelesen"] = false;
  json_antwort(res, 200, {{"ok", true}});
}

void oeffnen(Spielerakte& a, const json& k, httplib::Response& res) {
  json* t = ticket(a, text(k, "id"));
  if (!t) return fehler_antwort(res, 404, "Ticket nicht gefunden.");
  // Reopening an open ticket succeeds without changing it.
  if ((*t)["offen"].get<bool>()) return json_antwort(res, 200, {{"ok", true}});
  // Archived tickets (closed and not reopenable) stay closed.
  if (!(*t).value("kannOeffnen", false)) return fehler_antwort(res, 409, "Das Ticket ist archiviert.");
  const auto zeit = jetzt_ms();
  (*t)["offen"] = true;
  (*t)["status"] = "offen";
  (*t)["kannOeffnen"] = false;
  (*t)["aktualisiert"] = zeit;
  (*t)["verlauf"].push_back(systemmeldung("Ticket wieder geöffnet von Nova.", zeit));
  json_antwort(res, 200, {{"ok", true}});
}

void gelesen(Spielerakte& a, const json& k, httplib::Response& res) {
  json* t = ticket(a, text(k, "id"));
  if (!t) return fehler_antwort(res, 404, "Ticket nicht gefunden.");
  (*t)["ungelesen"] = false;
  // Returns the count left after this ticket is marked: reading one of the demo's two unread
  // tickets gives 1.
  json_antwort(res, 200, {{"ok", true}, {"ungelesen", ungelesen(a)}});
}

// One entry of the route table: a path below the launcher base and a handler that gets the
// caller's record and the parsed body.
struct Route {
  const char* methode;
  const char* pfad;
  Handler handler;
};

// Only "GET" registers a GET route; every other method string registers POST.
const Route routen[] = {
    {"GET", "/tickets", liste},
    {"POST", "/tickets/neu", neu},
    {"POST", "/tickets/antwort", antwort},
    {"POST", "/tickets/oeffnen", oeffnen},
    {"POST", "/tickets/gelesen", gelesen},
};

// The team answers: {"spieler" (default the demo player), "id", "text", "name", "rang",
// "ursprung", "schliessen"}. The ticket becomes unread and, with a handler, in work.
void team_antwort(Standin& s, const httplib::Request& req, httplib::Response& res) {
  // Parsed before the lock, so reading the body does not hold sperre; this control route checks no
  // session.
  const json k = json_koerper(req);
  std::lock_guard lock(s.sperre);
  const std::string wer = text(k, "spieler");
  // An unknown player gets an empty record, so the answer is then 404.
  Spielerakte& a = akte(wer.empty() ? nova_id : wer);
  json* t = ticket(a, text(k, "id"));
  if (!t) return fehler_antwort(res, 404, "Ticket nicht gefunden.");
  const std::string name = text(k, "name").empty() ? "Tarek Vossan" : text(k, "name");
  const std::string rang = text(k, "rang").empty() ? "Moderator" : text(k, "rang");
  const std::string ursprung = text(k, "ursprung").empty() ? "discord" : text(k, "ursprung");
  const auto zeit = jetzt_ms();
  // nachricht() takes C strings, so the three fields are filled afterwards from the std::string
  // values with their defaults.
  json n = nachricht("team", "", "", text(k, "text"), zeit, "");
  n["name"] = name;
  n["rang"] = rang;
  n["ursprung"] = ursprung;
  (*t)["verlauf"].push_back(n);
  (*t)["ungelesen"] = true;
  (*t)["aktualisiert"] = zeit;
  // The first answering team member becomes the handler; an existing one is kept.
  if ((*t)["bearbeiter"].is_null()) (*t)["bearbeiter"] = {{"name", name}, {"rang", rang}, {"avatar", nullptr}};
  // Closing makes the ticket reopenable; otherwise only status "offen" moves to "in_arbeit" and
  // other statuses stay.
  if (k.value("schliessen", false)) {
    (*t)["offen"] = false;
    (*t)["status"] = "erledigt";
    (*t)["kannOeffnen"] = true;
  } else if ((*t)["status"] == "offen") {
    (*t)["status"] = "in_arbeit";
  }
  // Wakes handlers waiting on geaendert, such as long polls, so they see the new answer.
  s.geaendert.notify_all();
  // Example: answering dc-4109 on a fresh demo state gives ungelesen 3.
  json_antwort(res, 200, {{"ok", true}, {"ungelesen", ungelesen(a)}});
}

}  // namespace

// Callers hold Standin::sperre; for the demo player this seeds the demo tickets if no record
// exists yet.
int tickets_ungelesen(const std::string& spieler) { return ungelesen(akte(spieler)); }

void routen_tickets(Standin& s) {
  // Runs under sperre on reset: numbering restarts at 4121 and all records, reply keys included,
  // are dropped.
  s.beim_zuruecksetzen.push_back([] { zustand = {}; });
  const std::string basis = "/api/oeffentlich/launcher";
  for (const Route& r : routen) {
    // Copies the Route and captures `s` by reference, so the Standin must outlive the server's
    // handlers.
    auto handler = [&s, r](const httplib::Request& req, httplib::Response& res) {
      // The session is checked before the body is parsed or the lock is taken; failure answers
      // 401.
      if (!sitzung_gueltig(bearer(req))) return fehler_antwort(res, 401, "Nicht angemeldet.");
      const json k = json_koerper(req);
      std::lock_guard lock(s.sperre);
      // The lock covers record creation and the handler, so two requests never change ticket state
      // at the same time.
      r.handler(akte(spieler(req)), k, res);
    };
    if (std::string_view(r.methode) == "GET") {
      s.server.Get(basis + r.pfad, handler);
    } else {
      s.server.Post(basis + r.pfad, handler);
    }
  }
  // Needs no session; see team_antwort().
  s.server.Post("/_steuerung/ticket", [&s](const httplib::Request& req, httplib::Response& res) { team_antwort(s, req, res); });
}

}  // namespace zn::standin
