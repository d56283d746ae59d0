// The portal's whitelist application service: one application per player (by the
// session's player), with the draft kept at the service, sending with the service's own
// checks, withdrawing, and every state of the staff's review selectable through
// "POST /_steuerung/bewerbung". The demo player starts accepted with the role; every
// other player starts without an application and without the role. Once a player's
// application changed here, the acp profile's whitelist fields follow it.
#include <algorithm>
#include <map>

#include "bewerbung.hpp"
#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

// Times here are milliseconds, the unit of jetzt_ms(); tag_ms is 86,400,000.
constexpr std::int64_t stunde = 3600000;
constexpr std::int64_t tag_ms = 24 * stunde;

// Each call builds a fresh array, so a control override of one player's fragen stays with that
// player. lang and kurz take text answers; haken must be answered with JSON true.
json fragen() {
  return json::array(
      {{{"id", "figur"}, {"titel", "Deine Figur"},
        {"text", "Wer ist deine Figur, woher kommt sie und was treibt sie an?\nSchreib in ganzen Sätzen – "
                 "Name, Herkunft, Spezies und ein Ziel genügen für den Anfang."},
        {"art", "lang"}, {"pflicht", true}, {"max", 4000}, {"richtwert", 600}},
       {{"id", "herkunft"}, {"titel", "Name und Spezies"}, {"text", "Zum Beispiel: Kira Vance, Mensch"},
        {"art", "kurz"}, {"pflicht", true}, {"max", 80}},
       {{"id", "erfahrung"}, {"titel", "Erfahrung"}, {"text", "Wie lange spielst du schon Rollenspiel, und wo?"},
        {"art", "kurz"}, {"pflicht", true}, {"max", 200}, {"min", 20}},
       {{"id", "szenario"}, {"titel", "Szenario"},
        {"text", "Im Raumhafen von Aurel wird ein Händler bestohlen. Deine Figur sieht es. Was tut sie?"},
        {"art", "lang"}, {"pflicht", true}, {"max", 3000}, {"richtwert", 400}},
       {{"id", "anmerkung"}, {"titel", "Noch etwas?"}, {"text", "Was das Team sonst über dich wissen sollte."},
        {"art", "lang"}, {"pflicht", false}, {"max", 1000}},
       {{"id", "regelwerk"}, {"titel", "Regelwerk"}, {"text", "Ich habe das Regelwerk gelesen und halte mich daran."},
        {"art", "haken"}, {"pflicht", true}, {"link", "https://zenaris.de/regeln"}}});
}

// A default-constructed value means no application, a member who may apply and has no role.
// geaendert decides whether satz and whitelist_im_profil use these fields or the acp profile.
struct Bewerbung {
  json fragen = standin::fragen();
  json entwurf = nullptr;
  json stand{{"status", "keine"}};
  bool rolle = false;
  bool mitglied = true;
  bool kann = true;
  json warum = nullptr;
  json verlauf = json::array();
  std::int64_t kapitel = 0;
  std::int64_t woerter = 0;
  bool geaendert = false;  // sent, withdrawn or set through the control route
};

// Created on first use; the routes in this file call it only while holding s.sperre.
std::map<std::string, Bewerbung>& bewerbungen() {
  static std::map<std::string, Bewerbung> b;
  return b;
}

Bewerbung& von(const std::string& spieler) {
  // try_emplace constructs only for a player not yet in the map, and neu is true just then. So the
  // demo player is seeded once, and again after a reset clears the map.
  auto [it, neu] = bewerbungen().try_emplace(spieler);
  if (neu && spieler == nova_id) {
    const auto t = jetzt_ms();
    // Accepted 40 days before first access, with the role and kann false. geaendert stays false,
    // so satz still reads this player's standing from the acp profile.
    it->second.stand = {{"status", "angenommen"}, {"seit", t - 40 * tag_ms}};
    it->second.rolle = true;
    it->second.kann = false;
    it->second.warum = "schon_whitelisted";
  }
  return it->second;
}

json name_von(const std::string& spieler) { return spieler == nova_id ? "Nova" : "Spieler " + spieler; }

// The payload every route of the service returns. fragen, entwurf, verlauf and the counts always
// come from the held state; stand and the flags come from the profile until geaendert is set.
json satz(const std::string& spieler, const Bewerbung& b, const std::string& ursprung) {
  json stand = b.stand;
  bool rolle = b.rolle;
  bool mitglied = b.mitglied;
  bool kann = b.kann;
  json warum = b.warum;
  if (!b.geaendert) {
    // Until the application changes here, the acp's roster says where the player stands,
    // so that both services tell the launcher the same.
    const json p = spieler_profil(spieler, std::nullopt);
    // A role only when bereit is boolean true; a missing or non-boolean bereit counts as no role.
    rolle = p["bereit"].is_boolean() && p["bereit"].get<bool>();
    // Membership is lost only when whitelist.reason is exactly not_member, the value
    // whitelist_im_profil writes for a non-member.
    mitglied = !(p["whitelist"].is_object() && p["whitelist"].value("reason", json()) == "not_member");
    stand = p["bewerbung"].is_object() ? p["bewerbung"] : json{{"status", "keine"}};
    // A player with the role cannot apply, whatever the held kann says.
    if (rolle) {
      kann = false;
      warum = "schon_whitelisted";
    }
  }
  return {{"ok", true},           {"fragen", b.fragen},   {"entwurf", b.entwurf},   {"stand", stand},
          {"rolle", rolle},       {"mitglied", mitglied}, {"kannBewerben", kann},   {"warum", warum},
          {"verlauf", b.verlauf}, {"kapitel", b.kapitel}, {"woerter", b.woerter},
          {"ich", {{"name", name_von(spieler)}}},
          {"einladung", ursprung + "/zenaris"}};
}

// Characters as a player sees them: code points, after CR LF became LF and trimming.
std::size_t zeichen(std::string t) {
  std::string n;
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Drops the CR of each CR LF pair; a lone CR stays and is later trimmed or counted.
    if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') continue;
    n += t[i];
  }
  // Trailing blanks are popped and leading ones skipped through the offset a. Code points are then
  // counted by skipping UTF-8 continuation bytes. For example, "  ä\r\n" becomes "  ä\n", then "
  // ä" with a = 2, and of the bytes C3 A4 only C3 counts, giving 1.
  const auto leer = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  while (!n.empty() && leer(n.back())) n.pop_back();
  std::size_t a = 0;
  while (a < n.size() && leer(n[a])) ++a;
  return static_cast<std::size_t>(
      std::count_if(n.begin() + static_cast<std::ptrdiff_t>(a), n.end(),
                    [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Counts the starts of runs of non-blank bytes: " zwei  Wörter\n" gives 2; an empty or all-blank
// text gives 0.
std::int64_t woerter_in(const std::string& t) {
  std::int64_t n = 0;
  bool im_wort = false;
  for (const char c : t) {
    const bool leer = c == ' ' || c == '\n' || c == '\t' || c == '\r';
    if (!leer && !im_wort) ++n;
    im_wort = !leer;
  }
  return n;
}

void verlauf(Bewerbung& b, std::int64_t zeit, const char* text) {
  b.verlauf.push_back({{"zeit", zeit}, {"text", text}});
}

// A state of the review with believable details; the control body may override them.
void status_setzen(Bewerbung& b, const json& j) {
  // A missing status means keine. Every field is reset first, so nothing of the previous state
  // survives except what this status and the body set.
  const std::string status = j.value("status", "keine");
  // Any status, even keine, marks the application as changed. From then on satz and the profile
  // use the held state instead of the acp roster.
  b.geaendert = true;
  const auto t = jetzt_ms();
  b.stand = {{"status", status}};
  b.verlauf = json::array();
  b.fragen = fragen();
  b.entwurf = nullptr;
  b.mitglied = true;
  b.rolle = false;
  // The default for a running review: the player cannot apply, and the reason is laeuft.
  b.kann = false;
  b.warum = "laeuft";
  if (status == "keine") {
    b.kann = true;
    b.warum = nullptr;
    // keine zeroes the chapter and word counts. Every other status gets 6 chapters, 742 words and
    // an entry three days back.
    b.kapitel = b.woerter = 0;
  } else {
    b.kapitel = 6;
    b.woerter = 742;
    verlauf(b, t - 3 * tag_ms, "Bewerbung eingegangen.");
    b.stand["seit"] = t - 3 * tag_ms;
  }
  if (status == "abstimmung" || status == "gespraech" || status == "angenommen" || status == "abgelehnt") {
    verlauf(b, t - 2 * tag_ms, "Das Team stimmt ab.");
    // Two of three votes while voting; three of three at the talk stage or once decided.
    b.stand["ja"] = status == "abstimmung" ? 2 : 3;
    b.stand["noetig"] = 3;
  }
  if (status == "gespraech") {
    verlauf(b, t - tag_ms, "Einladung zum Gespräch verschickt.");
    // Rounds one day from now down to a half-hour boundary. If t + tag_ms is 1,000,000,000, then
    // 1,000,000,000 / 1,800,000 = 555, and termin is 999,000,000.
    b.stand["termin"] = (t + tag_ms) / (30 * 60000) * (30 * 60000);
    b.stand["kanal"] = "Wartebereich Gespräch";
  }
  if (status == "angenommen") {
    verlauf(b, t - stunde, "Angenommen. Willkommen auf ZENARIS!");
    b.rolle = true;
    b.warum = "schon_whitelisted";
  }
  if (status == "abgelehnt") {
    verlauf(b, t - stunde, "Entscheidung getroffen.");
    b.stand["grund"] =
        "Deine Figur bleibt noch zu vage: Woher kommt sie, was will sie?\nIm Szenario greift sie ohne Anlass ein.";
    // A rejected player may reapply seven days from now; warum is wartezeit and kann stays false.
    b.stand["erneutAb"] = t + 7 * tag_ms;
    b.warum = "wartezeit";
  }
  if (status == "zurueckgezogen") {
    verlauf(b, t - stunde, "Bewerbung zurückgezogen.");
    // Only keine and zurueckgezogen let the player apply again.
    b.kann = true;
    b.warum = nullptr;
  }
  // Body fields are applied after the defaults, so a test can fix values such as seit or grund.
  // Only these seven keys of stand are taken.
  for (const char* k : {"seit", "termin", "kanal", "ja", "noetig", "grund", "erneutAb"}) {
    if (j.contains(k)) b.stand[k] = j[k];
  }
  // Flags are taken only when boolean. warum, fragen and entwurf take any value, and verlauf takes
  // only an array.
  if (j.contains("rolle") && j["rolle"].is_boolean()) b.rolle = j["rolle"].get<bool>();
  if (j.contains("mitglied") && j["mitglied"].is_boolean()) b.mitglied = j["mitglied"].get<bool>();
  if (j.contains("kannBewerben") && j["kannBewerben"].is_boolean()) b.kann = j["kannBewerben"].get<bool>();
  if (j.contains("warum")) b.warum = j["warum"];
  if (j.contains("verlauf") && j["verlauf"].is_array()) b.verlauf = j["verlauf"];
  if (j.contains("fragen")) b.fragen = j["fragen"];
  if (j.contains("entwurf")) b.entwurf = j["entwurf"];
}

void senden(const std::string& spieler, Bewerbung& b, const json& k, const std::string& ursprung,
            httplib::Response& res) {
  // A running, accepted or rejected application answers 409 before any answer is looked at.
  if (!b.kann) return fehler_antwort(res, 409, "Für dich liegt schon eine Bewerbung vor.");
  // Without an antworten object, every answer counts as missing.
  const json antworten = k.contains("antworten") && k["antworten"].is_object() ? k["antworten"] : json::object();
  json liste = json::array();
  std::int64_t woerter = 0;
  for (const auto& frage : b.fragen) {
    // Questions without a string id are skipped: neither checked nor counted for words.
    if (!frage.is_object() || !frage.contains("id") || !frage["id"].is_string()) continue;
    const std::string id = frage["id"];
    const json a = antworten.contains(id) ? antworten[id] : json(nullptr);
    const bool pflicht = frage.value("pflicht", false);
    if (frage.value("art", "") == "haken") {
      // A required checkbox passes only with JSON true; the string "true" or the number 1 fails.
      if (pflicht && a != true) liste.push_back({{"id", id}, {"fehler", "Bitte bestätigen."}});
      continue;
    }
    // A non-string answer counts as empty text, so on a required question it gets the
    // missing-chapter error.
    const std::string t = a.is_string() ? a.get<std::string>() : "";
    const std::size_t n = zeichen(t);
    if (pflicht && n == 0) liste.push_back({{"id", id}, {"fehler", "Dieses Kapitel fehlt noch."}});
    // Compares the code-point count n with an unsigned max; the message repeats that limit.
    if (frage.contains("max") && frage["max"].is_number_unsigned() && n > frage["max"].get<std::size_t>()) {
      liste.push_back({{"id", id}, {"fehler", "Höchstens " + std::to_string(frage["max"].get<std::size_t>()) +
                                                   " Zeichen."}});
    }
    // Words are summed over all text answers, required or not.
    woerter += woerter_in(t);
  }
  // All errors are collected first; on 400 the held application stays unchanged.
  if (!liste.empty()) {
    return json_antwort(res, 400, {{"ok", false}, {"fehler", "Bitte prüfe die markierten Kapitel."}, {"liste", liste}});
  }
  const auto t = jetzt_ms();
  // A fresh review: status neu, zero of three votes, and a history restarted with one entry.
  b.stand = {{"status", "neu"}, {"seit", t}, {"ja", 0}, {"noetig", 3}};
  b.geaendert = true;
  b.kann = false;
  b.warum = "laeuft";
  b.entwurf = nullptr;
  // Counts every entry of fragen, including optional and skipped ones.
  b.kapitel = static_cast<std::int64_t>(b.fragen.size());
  b.woerter = woerter;
  b.verlauf = json::array();
  verlauf(b, t, "Bewerbung eingegangen.");
  json_antwort(res, 200, satz(spieler, b, ursprung));
}

void zurueckziehen(const std::string& spieler, Bewerbung& b, const std::string& ursprung, httplib::Response& res) {
  // Reads the held stand, not the profile-derived one from satz. Only neu, abstimmung and
  // gespraech can be withdrawn; anything else gets 409.
  const std::string status = b.stand.value("status", "keine");
  if (status != "neu" && status != "abstimmung" && status != "gespraech") {
    return fehler_antwort(res, 409, "Es gibt keine laufende Bewerbung.");
  }
  const auto t = jetzt_ms();
  b.stand = {{"status", "zurueckgezogen"}, {"seit", t}};
  b.geaendert = true;
  b.kann = true;
  b.warum = nullptr;
  verlauf(b, t, "Bewerbung zurückgezogen.");
  json_antwort(res, 200, satz(spieler, b, ursprung));
}

// A route of the service: needs a session; runs under the service lock.
template <class F>
auto mit_spieler(Standin& s, F weiter) {
  // The session is checked and the body parsed before sperre is taken. The player's lookup and the
  // handler then run under the lock.
  return [&s, weiter](const httplib::Request& req, httplib::Response& res) {
    if (!sitzung_gueltig(bearer(req))) return fehler_antwort(res, 401, "Nicht angemeldet.");
    const json k = json_koerper(req);
    std::lock_guard lock(s.sperre);
    const std::string spieler = spieler_der_sitzung(*bearer(req));
    // von creates the player's entry on the first request, which seeds the demo player.
    weiter(spieler, von(spieler), k, res);
  };
}

}  // namespace

// nullopt until the application changed here, so acp keeps its own roster values. After that,
// these fields overwrite the profile's.
std::optional<json> whitelist_im_profil(const std::string& spieler) {
  const Bewerbung& b = von(spieler);
  if (!b.geaendert) return std::nullopt;
  json bewerbung{{"status", b.stand.value("status", "keine")}};
  // Of stand, only termin, grund and erneutAb are passed on.
  for (const char* k : {"termin", "grund", "erneutAb"}) {
    if (b.stand.contains(k)) bewerbung[k] = b.stand[k];
  }
  // Without the role, the reason is not_member when mitglied is false and no_role otherwise; satz
  // reads not_member back the other way.
  const json grund = b.rolle ? json(nullptr) : json(b.mitglied ? "no_role" : "not_member");
  return json{{"bereit", b.rolle}, {"whitelist", {{"ok", b.rolle}, {"reason", grund}}}, {"bewerbung", bewerbung}};
}

void routen_bewerbung(Standin& s) {
  // Reset empties the map; the demo player is seeded again on next access.
  s.beim_zuruecksetzen.push_back([] { bewerbungen().clear(); });
  const std::string basis = "/api/oeffentlich/launcher";
  s.server.Get(basis + "/whitelist",
               mit_spieler(s, [&s](const std::string& spieler, Bewerbung& b, const json&, httplib::Response& res) {
                 json_antwort(res, 200, satz(spieler, b, s.ursprung));
               }));
  s.server.Post(basis + "/whitelist/entwurf",
                mit_spieler(s, [](const std::string&, Bewerbung& b, const json& k, httplib::Response& res) {
                  if (!k.contains("antworten") || !k["antworten"].is_object()) {
                    return fehler_antwort(res, 400, "antworten fehlt");
                  }
                  const auto zeit = jetzt_ms();
                  // Keeps the whole antworten object with its time. It changes neither stand nor
                  // geaendert, and a successful send clears it.
                  b.entwurf = {{"antworten", k["antworten"]}, {"zeit", zeit}};
                  json_antwort(res, 200, {{"ok", true}, {"zeit", zeit}});
                }));
  s.server.Post(basis + "/whitelist",
                mit_spieler(s, [&s](const std::string& spieler, Bewerbung& b, const json& k, httplib::Response& res) {
                  senden(spieler, b, k, s.ursprung, res);
                }));
  s.server.Post(basis + "/whitelist/zurueckziehen",
                mit_spieler(s, [&s](const std::string& spieler, Bewerbung& b, const json&, httplib::Response& res) {
                  zurueckziehen(spieler, b, s.ursprung, res);
                }));

  // {"spieler": id (default the demo player), "status": …, and any field of the state to
  // set beside the believable defaults of that status}.
  s.server.Post("/_steuerung/bewerbung", [&s](const httplib::Request& req, httplib::Response& res) {
    const auto j = json_lesen(req.body);
    // status may be absent, which gives keine, but must be a string if present.
    if (!j || !j->is_object() || !(*j).value("status", json("")).is_string()) {
      res.status = 400;
      res.set_content("erwartet {\"spieler\", \"status\", …}", "text/plain; charset=utf-8");
      return;
    }
    std::lock_guard lock(s.sperre);
    // Without a string spieler, the demo player is meant.
    const std::string spieler = j->contains("spieler") && (*j)["spieler"].is_string() ? (*j)["spieler"].get<std::string>()
                                                                                    : std::string(nova_id);
    // von seeds first, so status_setzen overwrites any seeded state.
    status_setzen(von(spieler), *j);
    // 204 with no body.
    res.status = 204;
  });
  // The application as the service holds it, draft included, for tests.
  s.server.Get("/_steuerung/bewerbung", [&s](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(s.sperre);
    // Without a spieler parameter, the demo player is shown.
    const std::string spieler = req.has_param("spieler") ? req.get_param_value("spieler") : std::string(nova_id);
    json_antwort(res, 200, satz(spieler, von(spieler), s.ursprung));
  });
}

}  // namespace zn::standin
