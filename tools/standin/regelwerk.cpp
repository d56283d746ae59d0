// The portal's public paths: the rule book (two versions, the newer one switched on
// through the control interface), the live player count and the upcoming dates. The
// control routes below "/_steuerung/" let tests and the demo serve any answer. The
// addresses in the rule book and the dates are the stand-in's own pages (webseiten.cpp),
// which the demo build opens.
#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

// Builds a block of kind "text" that carries only the given text.
json text_block(const char* t) { return {{"art", "text"}, {"text", t}}; }
// Copies each point into a JSON array in the given order. An empty initializer list gives an empty
// "punkte" array; the flag says whether the client numbers the points.
json liste(bool geordnet, std::initializer_list<const char*> punkte) {
  json p = json::array();
  for (const char* x : punkte) p.push_back(x);
  return {{"art", "liste"}, {"geordnet", geordnet}, {"punkte", p}};
}
// Builds a titled notice block of kind "hinweis".
json hinweis(const char* titel, const char* t) { return {{"art", "hinweis"}, {"titel", titel}, {"text", t}}; }
// Moves the block array into the paragraph, so callers pass a temporary that is not used
// afterwards.
json paragraf(const char* nr, const char* titel, json bloecke) {
  return {{"nr", nr}, {"titel", titel}, {"bloecke", std::move(bloecke)}};
}

json regelwerk(bool neu, const std::string& ursprung) {
  json p = json::array({
      paragraf("§ 1", "Grundsätze",
               json::array({text_block("ZENARIS ist ein ernsthafter Rollenspielserver. Wer hier spielt, erzählt "
                                       "gemeinsam mit anderen eine Geschichte zwischen Republik und Orden.\n"
                                       "Respekt vor allen Mitspielern geht jeder Szene vor."),
                            liste(false, {"Wir spielen miteinander, nicht gegeneinander.",
                                          "Out-of-Character-Streit gehört in ein Ticket, nicht in die Szene.",
                                          "Diskriminierung jeder Art führt zum sofortigen Ausschluss."})})),
      paragraf("§ 2", "Rollenspiel",
               json::array({liste(true, {"Kein Metagaming: Wissen aus Discord oder Streams bleibt draußen.",
                                         "Kein Powergaming: Jede Handlung muss dem Gegenüber eine Reaktion lassen.",
                                         "Fear-RP: Deine Figur fürchtet um ihr Leben, wenn eine Waffe auf sie "
                                         "zeigt.",
                                         "Bleib in deiner Rolle, auch wenn die Szene für dich schlecht läuft."}),
                            hinweis("Gut zu wissen", "Eine Szene, die dir nicht gefällt, klärst du danach im "
                                                     "Support – nicht mitten im Spiel.")})),
      paragraf("§ 3", "Konflikte und Kampf",
               json::array({hinweis("Wichtig", "Ein Überfall braucht einen Anlass im Spiel und eine erkennbare "
                                               "Ansage.\nOhne Ansage kein Angriff."),
                            text_block("Schusswechsel in den Schutzzonen (Raumhafen Aurel, Krankenstation, "
                                       "Ratshalle) sind verboten."),
                            liste(true, {"Ansage im Spiel", "Mindestens 10 Sekunden Reaktionszeit",
                                         "Kampf im Spiel austragen, nicht im Chat"})})),
      paragraf("§ 4", "Figuren und Tod",
               json::array({text_block("Stirbt deine Figur im Kampf, erinnert sie sich an die letzten 30 Minuten "
                                       "nicht mehr (Neues-Leben-Regel)."),
                            liste(true, {"Ein endgültiger Figurentod braucht deine Zustimmung oder eine "
                                         "Entscheidung der Spielleitung.",
                                         "Eine neue Figur darf nicht mit der alten verwandt sein."})})),
      paragraf("§ 5", "Republik und Orden",
               json::array({text_block("Beide Seiten haben eigene Ränge und Gesetze. Wer eine Fraktion wechseln "
                                       "will, spricht vorher mit ihrer Leitung."),
                            liste(false, {"Republik: Senat, Flotte und Stadtwache", "Orden: Zirkel, Wächter und "
                                                                                    "Novizen",
                                          "Neutrale: Händler, Schmuggler, Söldner"})})),
      paragraf("§ 6", "Support und Discord",
               json::array({text_block("Fragen, Beschwerden und Entbannungsanträge stellst du als Ticket im "
                                       "Launcher oder im Discord."),
                            {{"art", "text"},
                             {"text", "Alles Weitere findest du hier:"},
                             {"links", json::array({{{"url", ursprung + "/zenaris"}, {"text", "ZENARIS-Discord"}},
                                                    {{"url", ursprung + "/regelwerk"}, {"text", "Regelwerk im Web"}}})}}})),
  });
  // Only the newer version gets a seventh paragraph. The older one ends after paragraph 6.
  if (neu) {
    p.push_back(paragraf(
        "§ 7", "Schiffe und Raumkampf",
        json::array({text_block("Raumkampf gilt als Kampf im Sinne von § 3 und braucht eine Ansage über Funk."),
                     liste(true, {"Kein Rammen im Hangar.", "Andocken nur mit Erlaubnis der Station."}),
                     hinweis("Neu in dieser Fassung", "Schiffe dürfen nicht mehr im Orbit von Aurel geparkt "
                                                      "werden.")})));
  }
  // Besides the extra paragraph, `neu` switches "stand" and "version". For example, 8 means newer
  // and 7 means older, so a client can tell the two apart by number alone.
  return {{"ok", true},
          {"titel", "ZENARIS-Regelwerk"},
          {"stand", neu ? "2026-12-10" : "2026-11-01"},
          {"version", neu ? 8 : 7},
          {"paragrafen", p}};
}

// The demo dates, fixed from the full hour before the stand-in started (`anker`): a market
// that runs now, a senate session the next evening, a race and a trial later on. Ended
// dates drop out of the list, as on the real service.
json termine_vorgabe(std::int64_t anker, const std::string& ursprung) {
  // One hour in milliseconds. Every time in the demo dates is `anker` plus or minus whole hours.
  constexpr std::int64_t stunde = 3600000;
  // Each date is an offset from `anker`. With `anker` at 14:00, the market runs from 13:00 to
  // 17:00, and the senate session runs from 16:00 to 18:00 the next day. The null "ende", "ep" and
  // "discordUrl" values exercise how the client handles missing fields.
  const json alle = json::array(
      {{{"titel", "Sternenmarkt auf Aurel"}, {"start", anker - stunde}, {"ende", anker + 3 * stunde},
        {"ort", "Raumhafen Aurel"}, {"ep", 2}, {"discordUrl", ursprung + "/termine/sternenmarkt"}},
       {{"titel", "Senatssitzung"}, {"start", anker + 26 * stunde}, {"ende", anker + 28 * stunde},
        {"ort", "Ratshalle"}, {"ep", nullptr}, {"discordUrl", ursprung + "/termine/senatssitzung"}},
       {{"titel", "Wüstenrennen auf Khar"}, {"start", anker + 51 * stunde}, {"ende", nullptr}, {"ort", "Khar"},
        {"ep", 1.5}, {"discordUrl", nullptr}},
       {{"titel", "Ordensprüfung"}, {"start", anker + 98 * stunde}, {"ende", nullptr}, {"ort", "Tempel"},
        {"ep", nullptr}, {"discordUrl", nullptr}}});
  // Read on every request, while `anker` stays fixed. As real time passes, dates drop out of the
  // same list.
  const std::int64_t jetzt = jetzt_ms();
  json liste = json::array();
  for (const auto& t : alle) {
    // A date without an end counts as ending two hours after its start. For example, the race
    // starting at `anker` + 51 h counts as over from `anker` + 53 h.
    const std::int64_t ende = t["ende"].is_number() ? t["ende"].get<std::int64_t>() : t["start"].get<std::int64_t>() + 2 * stunde;
    // The comparison is strict, so a date whose end equals the current millisecond is already
    // dropped.
    if (ende > jetzt) liste.push_back(t);
  }
  return {{"ok", true}, {"liste", liste}};
}

// Answers that tests and the demo set through the control routes. Each optional, when set,
// replaces the built answer completely.
struct RegelZustand {
  // False serves the older rule book, and it is also the state after a reset.
  bool neu = false;
  // When set, this takes precedence over `neu`, which is then ignored.
  std::optional<json> regeln;  // served as it stands when set
  // The default "/online" answer, replaced as a whole by "/_steuerung/online". Clients only ever
  // see this stored object.
  json online{{"ok", true}, {"erreichbar", true}, {"anzahl", 47}, {"imAnflug", 3}};
  // When set, it is served unchanged, so it is not filtered by time the way the demo dates are.
  std::optional<json> termine;
};

// A single instance for every route in this file. It is reset to its member defaults through
// `beim_zuruecksetzen`.
RegelZustand zustand;  // guarded by Standin::sperre

// Registers "POST /_steuerung/<pfad>". The body must parse as a JSON object, or the answer is 400
// and nothing changes. The setter runs under the service lock, the same lock the public routes
// take, so a reader never sees a half-set state.
void steuerung(Standin& s, const char* pfad, void (*setzen)(const json&)) {
  s.server.Post(std::string("/_steuerung/") + pfad, [&s, setzen](const httplib::Request& req, httplib::Response& res) {
    const auto j = json_lesen(req.body);
    if (!j || !j->is_object()) {
      res.status = 400;
      res.set_content("erwartet ein JSON-Objekt", "text/plain; charset=utf-8");
      return;
    }
    std::lock_guard lock(s.sperre);
    setzen(*j);
    // 204 carries no body; the caller checks the effect through the public route.
    res.status = 204;
  });
}

}  // namespace

// Registers the three public routes and their three control routes, and adds a reset hook for the
// shared state.
void routen_regelwerk(Standin& s) {
  constexpr std::int64_t stunde = 3600000;
  // Integer division floors to the full hour, so 14:37:12 gives 14:00:00. It is computed once at
  // registration, so a reset does not move the demo dates.
  const std::int64_t anker = jetzt_ms() / stunde * stunde;
  // Restores every field to its default: older version, no overrides, and the default live count.
  s.beim_zuruecksetzen.push_back([] { zustand = {}; });
  const std::string basis = "/api/oeffentlich/launcher";
  s.server.Get(basis + "/regeln", [&s](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(s.sperre);
    // Rebuilt on every request unless an override is stored, so a change of `neu` shows on the
    // next call.
    json_antwort(res, 200, zustand.regeln ? *zustand.regeln : regelwerk(zustand.neu, s.ursprung));
  });
  s.server.Get(basis + "/online", [&s](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(s.sperre);
    json_antwort(res, 200, zustand.online);
  });
  // `anker` is captured by value, so every request uses the same hour as the origin for the dates.
  s.server.Get(basis + "/events", [&s, anker](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(s.sperre);
    json_antwort(res, 200, zustand.termine ? *zustand.termine : termine_vorgabe(anker, s.ursprung));
  });

  // {"fassung": "neu" | "alt"} switches the version; {"regelwerk": <any JSON>} serves that.
  steuerung(s, "regelwerk", [](const json& j) {
    // Any value other than "neu", including "alt" or a non-string, selects the older version. If
    // the key is missing, the version stays as it was.
    if (j.contains("fassung")) zustand.neu = j["fassung"] == "neu";
    // Because of the else branch, a call without "regelwerk" also drops an override stored
    // earlier. Switching only "fassung" therefore returns to the built rule book.
    if (j.contains("regelwerk")) zustand.regeln = j["regelwerk"];
    else zustand.regeln.reset();
  });
  // The whole answer of "/online".
  steuerung(s, "online", [](const json& j) { zustand.online = j; });
  // {"termine": <any JSON>}: the whole answer of "/events"; without it the demo dates.
  steuerung(s, "termine", [](const json& j) {
    // Same rule as for the rule book: a body without "termine" brings the time-filtered demo dates
    // back.
    if (j.contains("termine")) zustand.termine = j["termine"];
    else zustand.termine.reset();
  });
}

}  // namespace zn::standin
