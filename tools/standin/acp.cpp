// The acp service: the browser sign-in page with its one-time code, the launcher's poll
// for the session token, news, the older ticket list, the profile, the Steam link and
// sign-out.
#include <chrono>
#include <map>

#include "acp/anmeldung.hpp"
#include "bewerbung.hpp"
#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

using Uhr = std::chrono::steady_clock;

// One sign-in code (the challenge): seen in the browser, approved there, collected by
// the launcher.
struct Anmeldecode {
  // Set when the map entry is created, by whichever comes first: the browser confirmation or the
  // launcher's first poll for the challenge. The ten-minute limit counts from here.
  Uhr::time_point start = Uhr::now();
  bool bestaetigt = false;
  // Set once the launcher has received the token; from then on every poll for this challenge gets
  // 410.
  bool abgeholt = false;
  std::string token;
};

struct AcpZustand {
  std::map<std::string, Anmeldecode> codes;         // challenge -> state
  std::map<std::string, std::string> steam_links;  // link id -> session of an own account
};

// Shared by every route below; the reset hook replaces it with an empty state.
AcpZustand zustand;  // guarded by Standin::sperre

constexpr auto code_frist = std::chrono::minutes(10);

// A challenge is exactly 64 characters of lowercase hex. Uppercase letters or any other length are
// rejected, so a 63-character code gives false.
bool ist_challenge(const std::string& code) {
  if (code.size() != 64) return false;
  for (const char c : code) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

json news() {
  return {{"news",
           json::array(
               {{{"id", "n-0813"}, {"art", "update"}, {"titel", "Launcher 0.8.13"}, {"datum", "2026-12-01"},
                 {"version", "0.8.13"}, {"autor", "Team ZENARIS"},
                 {"teaser", "Anmeldung im Browser, schnellere Vorab-Downloads."},
                 {"text", "Die Anmeldung läuft jetzt über den Browser mit einem Einmal-Code."},
                 {"punkte", json::array({"Browser-Anmeldung", "Vorab-Download mit Fortsetzen"})}},
                {{"id", "n-ev-12"}, {"art", "event"}, {"titel", "Sternenmarkt"}, {"datum", "2026-12-12"},
                 {"autor", "Eventteam"}, {"teaser", "Doppelte EP am Wochenende."},
                 {"text", "Am Wochenende gibt es auf dem Sternenmarkt doppelte Erfahrung."},
                 {"punkte", json::array()}},
                {{"id", "n-p-7"}, {"art", "patch"}, {"titel", "Patch 7"}, {"datum", "2026-11-20"},
                 {"autor", "Technik"}, {"teaser", "Fehlerbehebungen."}, {"text", "Kleinere Korrekturen."},
                 {"punkte", json::array({"Fahrzeuge", "Inventar"})}},
                {{"id", "n-i-31"}, {"art", "info"}, {"titel", "Neue Fraktionsleitung im Orden"}, {"datum", "2026-11-14"},
                 {"autor", "Lore-Team"}, {"teaser", "Der Orden wählt eine neue Hohepriesterin."},
                 {"text", "Nach dem Fall von Korvath übernimmt Selene Var die Führung des Ordens. Bewerbungen "
                          "für Ordensrollen laufen ab sofort über den Launcher."},
                 {"punkte", json::array({"Neue Ordensrollen", "Treffen am Samstag, 20 Uhr"})}}})}};
}

// The sign-in page that the launcher opens in the default browser.
void seite_anmelden(const httplib::Request& req, httplib::Response& res) {
  const std::string code = req.get_param_value("code");
  // An invalid code gets 400 with the code echoed HTML-escaped, and no state is touched.
  if (!ist_challenge(code)) {
    res.status = 400;
    res.set_content(html_seite("Anmeldung", "<p class=\"fehler\">Ungültiger Anmeldecode: " + html_escape(code) +
                                                "</p>"),
                    "text/html; charset=utf-8");
    return;
  }
  // The page shows only the first six characters, for the user to compare with the launcher. The
  // full challenge travels in the hidden field to the POST handler.
  res.set_content(
      html_seite("Launcher anmelden",
                 "<p>Der ZENARIS Launcher möchte sich mit deinem Konto anmelden. Stimmt der Code mit dem "
                 "im Launcher überein?</p><div class=\"code\">" +
                     html_escape(code.substr(0, 6)) +
                     "</div><form method=\"post\" action=\"/launcher/anmelden\"><input type=\"hidden\" "
                     "name=\"code\" value=\"" +
                     html_escape(code) + "\"><button type=\"submit\">Anmeldung bestätigen</button></form>"),
      "text/html; charset=utf-8");
}

void seite_bestaetigen(Standin& s, const httplib::Request& req, httplib::Response& res) {
  const std::string code = req.get_param_value("code");
  if (!ist_challenge(code)) {
    res.status = 400;
    res.set_content(html_seite("Anmeldung", "<p class=\"fehler\">Ungültiger Anmeldecode.</p>"),
                    "text/html; charset=utf-8");
    return;
  }
  {
    std::lock_guard lock(s.sperre);
    // operator[] creates the entry when the browser comes first, which starts its time limit now.
    auto& eintrag = zustand.codes[code];
    // Confirming twice keeps the first token, so reloading the form does not replace a token the
    // launcher may already hold.
    if (!eintrag.bestaetigt) {
      eintrag.bestaetigt = true;
      eintrag.token = neues_token("", 48);
      // Every browser sign-in is the Discord player's.
      discord_spieler().browser_sitzungen.insert(eintrag.token);
    }
  }
  // Notified after the lock scope closes, so threads waiting on geaendert can take sperre right
  // away.
  s.geaendert.notify_all();
  res.set_content(html_seite("Angemeldet", "<p>Bestätigt. Du kannst dieses Fenster schließen und zum Launcher "
                                           "zurückkehren.</p>"),
                  "text/html; charset=utf-8");
}

// The launcher's poll: 202 until the code is approved, then the token once; 410 for a
// code that ran out or was already collected.
void anmeldung_abfragen(Standin& s, const httplib::Request& req, httplib::Response& res) {
  const json k = json_koerper(req);
  if (!k.contains("geheimnis") || !k["geheimnis"].is_string()) {
    fehler_antwort(res, 400, "geheimnis fehlt");
    return;
  }
  // The launcher sends the secret, and its SHA-256 hex digest is the challenge shown in the
  // browser. So only the holder of the secret can collect the token approved for that challenge.
  const std::string challenge = sha256_hex(k["geheimnis"].get<std::string>());
  std::lock_guard lock(s.sperre);
  // An unknown challenge is created here as unconfirmed, so a poll that comes before the browser
  // step starts the clock and answers 202.
  auto& eintrag = zustand.codes[challenge];
  // Collected and expired codes both answer 410. With code_frist at ten minutes, a poll eleven
  // minutes after the entry was created fails even if it was confirmed.
  if (eintrag.abgeholt || Uhr::now() - eintrag.start > code_frist) {
    fehler_antwort(res, 410, "abgelaufen");
    return;
  }
  if (!eintrag.bestaetigt) {
    json_antwort(res, 202, {{"ok", true}, {"wartet", true}});
    return;
  }
  // Marked collected before answering, so the token is handed out once. sitzung_angemeldet is
  // called here, at collection, not at confirmation.
  eintrag.abgeholt = true;
  sitzung_angemeldet(eintrag.token);
  json_antwort(res, 200, {{"ok", true}, {"token", eintrag.token}});
}

// Runs `weiter` for a request with a usable session token; answers 401 otherwise.
template <class F>
auto mit_sitzung(F weiter) {
  return [weiter](const httplib::Request& req, httplib::Response& res) {
    // The session is checked before weiter runs, so handlers behind this wrapper may dereference
    // bearer(req).
    if (!sitzung_gueltig(bearer(req))) {
      fehler_antwort(res, 401, "nicht angemeldet");
      return;
    }
    weiter(req, res);
  };
}

}  // namespace

void routen_acp(Standin& s) {
  // Reset drops every challenge and every Steam link id, and assigns the Discord player a
  // default-constructed value.
  s.beim_zuruecksetzen.push_back([] {
    zustand = {};
    discord_spieler() = {};
  });
  s.server.Get("/launcher/anmelden",
               seite_anmelden);
  // Same path as the page; the page's form posts back here.
  s.server.Post("/launcher/anmelden",
                [&s](const httplib::Request& req, httplib::Response& res) { seite_bestaetigen(s, req, res); });
  s.server.Post("/api/launcher/anmeldung",
                [&s](const httplib::Request& req, httplib::Response& res) { anmeldung_abfragen(s, req, res); });

  // News need no session.
  s.server.Get("/api/launcher/news",
               [](const httplib::Request&, httplib::Response& res) { json_antwort(res, 200, news()); });

  // A fixed one-ticket list, served only to a valid session.
  s.server.Get("/api/launcher/tickets", mit_sitzung([](const httplib::Request&, httplib::Response& res) {
                 json_antwort(res, 200,
                              {{"tickets", json::array({{{"id", 812},
                                                         {"titel", "Fahrzeug verschwunden"},
                                                         {"status", "erledigt"},
                                                         {"verlauf", json::array({{{"team", false},
                                                                                   {"von", "Nova"},
                                                                                   {"text", "Mein Gleiter ist weg."},
                                                                                   {"zeit", 1764000000000}},
                                                                                  {{"team", true},
                                                                                   {"von", "Orion"},
                                                                                   {"text", "Ist wieder da."},
                                                                                   {"zeit", 1764003600000}}})}}})}});
               }));

  // The profile of the session's player (spieler.cpp); its Steam is that of the
  // session's own account, else the Discord player's.
  auto ich = [&s](const httplib::Request& req, httplib::Response& res) {
    json profil;
    {
      std::lock_guard lock(s.sperre);
      // The dereference relies on mit_sitzung, which answers 401 unless bearer(req) is a valid
      // session.
      const std::string sitzung = *bearer(req);
      const std::string spieler = spieler_der_sitzung(sitzung);
      // Both reads happen under sperre, so the profile and the application overlay come from one
      // state.
      profil = spieler_profil(spieler, sitzung_steam(sitzung));
      // Once the player's application changed at the portal, the profile follows it.
      if (auto bewerbung = whitelist_im_profil(spieler)) profil.update(*bewerbung);
    }
    json_antwort(res, 200, profil);
  };
  // GET me and POST pruefen share this handler and answer identically.
  s.server.Get("/api/launcher/me", mit_sitzung(ich));
  s.server.Post("/api/launcher/pruefen", mit_sitzung(ich));

  // The Steam link in the browser: for an own account the address carries a link id, so
  // that approving it links that account.
  s.server.Post("/api/launcher/steam", mit_sitzung([&s](const httplib::Request& req, httplib::Response& res) {
                  std::string url = s.ursprung + "/launcher/steam";
                  {
                    std::lock_guard lock(s.sperre);
                    // Only a session for which sitzung_steam yields a value gets a link id. Other
                    // sessions get the bare address, whose confirmation falls to the Discord
                    // player.
                    if (sitzung_steam(*bearer(req))) {
                      const std::string id = neues_token("", 16);
                      // The id maps to the session; in this file only the reset hook removes
                      // entries.
                      zustand.steam_links[id] = *bearer(req);
                      url += "?id=" + id;
                    }
                  }
                  json_antwort(res, 200, {{"ok", true}, {"url", url}});
                }));
  // The id from the address is copied HTML-escaped into the form; an absent id gives an empty
  // field.
  s.server.Get("/launcher/steam", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(html_seite("Steam verknüpfen",
                               "<p>Steam-Konto mit ZENARIS verknüpfen?</p><form method=\"post\" "
                               "action=\"/launcher/steam\"><input type=\"hidden\" name=\"id\" value=\"" +
                                   html_escape(req.get_param_value("id")) +
                                   "\"><button type=\"submit\">Verknüpfen</button></form>"),
                    "text/html; charset=utf-8");
  });
  s.server.Post("/launcher/steam", [&s](const httplib::Request& req, httplib::Response& res) {
    {
      std::lock_guard lock(s.sperre);
      const auto link = zustand.steam_links.find(req.get_param_value("id"));
      // An unknown or empty id, or a session that sitzung_steam_verknuepfen does not link, marks
      // the Discord player as linked instead.
      if (link == zustand.steam_links.end() || !sitzung_steam_verknuepfen(link->second)) discord_spieler().steam = true;
    }
    res.set_content(html_seite("Steam verknüpft", "<p>Fertig. Zurück zum Launcher.</p>"), "text/html; charset=utf-8");
  });

  s.server.Post("/api/launcher/abmelden", mit_sitzung([](const httplib::Request& req, httplib::Response& res) {
                  // Revokes the token that authorized this request.
                  token_widerrufen(*bearer(req));
                  json_antwort(res, 200, {{"ok", true}});
                }));
}

}  // namespace zn::standin
