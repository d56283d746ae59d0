// The portal's character list (GET /charaktere) for the player a session belongs to.
// Nova ("1000") plays thirteen characters, one of each species, on both factions
// ("republik", "orden") and the neutral side ("neu"); her list appears once Steam is
// linked (as the acp's profile says). Orion ("1001") plays two, Kael ("1003") none yet,
// Vex ("2001") has no Steam account; everyone else has none.
#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

// Builds the launcher's character list for the player a session is bound to. Fixed per-player
// tables of Figur records are turned into JSON by figur_json. Times are stored as offsets, so
// `seit` and `zuletzt` are computed against one `jetzt` per request. charaktere picks the table
// through spieler_der_sitzung and decides `steamVerknuepft`. routen_charaktere checks the bearer
// session before taking Standin::sperre, which the Steam lookups and session bindings need;
// players without a table get an empty list.
constexpr std::int64_t tag_ms = 86400000;
constexpr std::int64_t stunde_ms = 3600000;

// One character as fixed data. All strings are literals, and times are relative to the request
// (days of age, milliseconds since last seen), so every answer looks current whenever it is asked.
struct Figur {
  const char* name;
  const char* klasse;
  const char* seite;
  const char* spezies;
  const char* spezies_name;
  int stufe;
  std::int64_t ep_hat;
  std::int64_t ep_noetig;  // 0: top level, no needed value
  double stunden;
  int alter_tage;
  std::int64_t credits;
  std::int64_t bank;
  const char* beruf;
  const char* titel;  // nullptr: none
  // (group name, rank) pairs, emitted as {"name", "rang"} objects in this order.
  std::vector<std::pair<const char*, const char*>> gruppen;
  int fertigkeiten;
  // Plain names; each list becomes a JSON array of strings, [] when empty.
  std::vector<const char*> begleiter, schiffe, tiere;
  const char* ort;            // nullptr: offline
  std::int64_t zuletzt_vor;   // ms ago, when offline
};

// Built on the first call as a function-local static and shared by every request afterwards.
// charaktere emits the entries in this order. Only the first entry has `ort` set, so it is the
// only one reported online.
const std::vector<Figur>& novas_figuren() {
  static const std::vector<Figur> f = {
      {"Kira Vance", "Pilotin", "republik", "mensch", "Mensch", 14, 3200, 5000, 212.5, 200, 18450, 120000,
       "Händlerin", "Sternenläuferin", {{"Hafengilde", "Kapitänin"}, {"Markthalle", "Mitglied"}, {"Flottenreserve", "Leutnant"}},
       23, {"R4-K"}, {"Nachtfalke"}, {}, "Hafen von Aurel", 0},
      {"Thar Veskhal", "Wächter", "orden", "drakonid", "Drakonid", 60, 412000, 0, 980.4, 610, 2200, 845000,
       "Ordensschmied", "Flammenhüter", {{"Schwarzer Kreis", "Großmeister"}}, 58, {}, {"Aschenkrone", "Glutspur"},
       {"Skarn"}, nullptr, 3 * tag_ms},
      {"Sela Morn", "Heilerin", "neu", "sylvar", "Sylvar", 9, 800, 2600, 64.0, 45, 940, 3100,
       "Kräuterkundige", nullptr, {}, 11, {"Moosling"}, {}, {"Grauhuf"}, nullptr, 40 * 60000},
      {"Aurex Tal", "Diplomat", "republik", "aurelianer", "Aurelianer", 22, 9000, 12000, 301.2, 320, 55000, 410000,
       "Botschafter", "Stimme des Senats", {{"Senatswache", "Gesandter"}}, 31, {}, {"Silberpfeil"}, {}, nullptr, 20 * stunde_ms},
      {"Ykra", "Jägerin", "orden", "kethari", "Kethari", 17, 4100, 8000, 150.7, 140, 7300, 12000,
       "Fährtenleserin", nullptr, {{"Jagdrudel", "Rudelführerin"}, {"Schwarzer Kreis", "Novizin"}}, 19, {"Schatten"},
       {}, {"Sandläufer", "Dornbock"}, nullptr, 5 * stunde_ms},
      {"Lumenis", "Gelehrter", "neu", "lumin", "Lumin", 31, 15000, 21000, 412.0, 500, 120, 99000, "Archivar",
       "Hüter der Sterne", {{"Archiv von Nel", "Bibliothekar"}}, 44, {"Funke"}, {}, {}, nullptr, 2 * tag_ms},
      {"Dara Morvan", "Schmugglerin", "neu", "morvani", "Morvani", 12, 2500, 4200, 88.3, 70, 31000, 0,
       "Schmugglerin", "Die Leise", {}, 14, {}, {"Krähe"}, {}, nullptr, 26 * stunde_ms},
      {"Vex'Tara", "Assassinin", "orden", "nyxar", "Nyxar", 40, 30000, 45000, 620.9, 450, 88000, 230000,
       "Klingenmeisterin", "Nachtschwinge", {{"Schwarzer Kreis", "Klinge"}}, 50, {"K-7"}, {"Dolchstern"}, {},
       nullptr, 3 * stunde_ms},
      {"Grumsch", "Söldner", "republik", "orsk", "Orsk", 6, 300, 1400, 21.5, 12, 450, 0, "Lastenträger", nullptr,
       {}, 4, {}, {}, {"Brummer"}, nullptr, 12 * tag_ms},
      {"Ignis Var", "Techniker", "republik", "pyrane", "Pyrane", 27, 11000, 16000, 265.0, 260, 12500, 61000,
       "Reaktortechniker", "Funkenschläger", {{"Werftkorps", "Obermaat"}}, 29, {"Z-9"}, {"Glimmer"}, {}, nullptr,
       2 * stunde_ms},
      {"Neri Solan", "Navigatorin", "neu", "talori", "Talori", 19, 6000, 9500, 133.6, 160, 6400, 27000,
       "Kartografin", nullptr, {{"Sternenkarten-Gilde", "Gesellin"}}, 18, {}, {"Kompassrose"}, {}, nullptr, 6 * tag_ms},
      {"Ves", "Seherin", "orden", "veyl", "Veyl", 35, 20000, 33000, 505.1, 390, 300, 150000, "Orakel",
       "Stimme im Schleier", {{"Schwarzer Kreis", "Seherin"}}, 37, {}, {}, {}, nullptr, 8 * tag_ms},
      {"Korr Zeth", "Kommandant", "orden", "zerath", "Zerath", 52, 88000, 95000, 890.0, 700, 150000, 1250000,
       "Flottenkommandant", "Eiserne Faust", {{"Ordensflotte", "Admiral"}, {"Schwarzer Kreis", "Rat"}}, 55,
       {"D-12", "Wächterdrohne"}, {"Unbeugsam", "Vergeltung", "Eisenschwinge"}, {"Kriegsross"}, nullptr,
       90 * 60000},
  };
  return f;
}

// Same shape as the table above. The first character is online (ort set); the second was last seen
// four days before the request.
const std::vector<Figur>& orions_figuren() {
  static const std::vector<Figur> f = {
      {"Orion Thale", "Kapitän", "republik", "mensch", "Mensch", 24, 7000, 13000, 340.0, 300, 9100, 72000,
       "Frachterkapitän", "Der Ruhige", {{"Hafengilde", "Quartiermeister"}}, 26, {}, {"Morgenstern"}, {}, "Hafen von Aurel",
       0},
      {"Rhun", "Kundschafter", "orden", "kethari", "Kethari", 8, 900, 2000, 40.0, 30, 600, 0, "Späher", nullptr, {},
       7, {}, {}, {"Dornbock"}, nullptr, 4 * tag_ms},
  };
  return f;
}

// `ep.noetig` is left out for a top-level character (ep_noetig 0). `seit` subtracts the age:
// alter_tage 200 gives jetzt − 200 × 86 400 000 = jetzt − 17 280 000 000 ms. An online character
// reports `zuletzt` as now; an offline one reports jetzt − zuletzt_vor, e.g. jetzt − 3 × tag_ms
// for three days.
json figur_json(const Figur& f, std::int64_t jetzt) {
  json ep = {{"hat", f.ep_hat}};
  if (f.ep_noetig > 0) ep["noetig"] = f.ep_noetig;
  json gruppen = json::array();
  for (const auto& [name, rang] : f.gruppen) gruppen.push_back({{"name", name}, {"rang", rang}});
  // Turns a list of C strings into a JSON array, so an empty list gives [] and never null.
  auto liste = [](const std::vector<const char*>& namen) {
    json l = json::array();
    for (const char* n : namen) l.push_back(n);
    return l;
  };
  return {{"name", f.name},
          {"klasse", f.klasse},
          {"seite", f.seite},
          {"spezies", f.spezies},
          {"speziesName", f.spezies_name},
          {"stufe", f.stufe},
          {"ep", ep},
          {"stunden", f.stunden},
          {"seit", jetzt - f.alter_tage * tag_ms},
          {"credits", f.credits},
          {"bank", f.bank},
          {"beruf", f.beruf},
          {"titel", f.titel ? json(f.titel) : json(nullptr)},
          {"gruppen", gruppen},
          {"fertigkeiten", f.fertigkeiten},
          {"begleiter", liste(f.begleiter)},
          {"schiffe", liste(f.schiffe)},
          {"tiere", liste(f.tiere)},
          {"online", f.ort != nullptr},
          {"ort", f.ort ? json(f.ort) : json(nullptr)},
          {"zuletzt", f.ort ? jetzt : jetzt - f.zuletzt_vor}};
}

// Unbound sessions resolve to nova_id through spieler_der_sitzung. Only nova_id, "1001" and "2001"
// are special-cased; every other id gets an empty list with Steam reported as linked.
json charaktere(const std::string& sitzung) {
  const std::string spieler = spieler_der_sitzung(sitzung);
  const std::int64_t jetzt = jetzt_ms();
  json liste = json::array();
  // Linked unless a branch below says otherwise, which is why players without characters still
  // report true.
  bool steam = true;
  if (spieler == nova_id) {
    // A session of an own e-mail account answers through sitzung_steam and overrides the browser
    // link in discord_spieler. Without a link the list stays empty. Both are read under
    // Standin::sperre, which the route holds.
    steam = sitzung_steam(sitzung).value_or(discord_spieler().steam);
    if (steam) {
      for (const auto& f : novas_figuren()) liste.push_back(figur_json(f, jetzt));
    }
  } else if (spieler == "1001") {
    for (const auto& f : orions_figuren()) liste.push_back(figur_json(f, jetzt));
  } else if (spieler == "2001") {
    steam = false;
  }
  return {{"ok", true}, {"steamVerknuepft", steam}, {"liste", liste}};
}

}  // namespace

// The session is checked before the lock is taken; the revocation check uses its own mutex, not
// Standin::sperre. A missing, malformed or revoked token gets 401.
void routen_charaktere(Standin& s) {
  s.server.Get("/api/oeffentlich/launcher/charaktere", [&s](const httplib::Request& req, httplib::Response& res) {
    const auto token = bearer(req);
    if (!sitzung_gueltig(token)) return fehler_antwort(res, 401, "Nicht angemeldet.");
    std::lock_guard lock(s.sperre);
    // sitzung_gueltig is false for nullopt, so `token` holds a value here.
    json_antwort(res, 200, charaktere(*token));
  });
}

}  // namespace zn::standin
