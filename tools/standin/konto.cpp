// The account service below "/api/oeffentlich/konto": accounts with e-mail, password,
// confirmation code, two-factor codes, devices and the Discord link, handing out
// account tokens and launcher session tokens.
#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

// Every code the stand-in mails "sends" is this one.
constexpr const char* mailcode = "123456";

// A device listed on an account; new ones get ids numbered from naechstes_geraet.
struct Geraet {
  std::string id;
  std::string name;
  // Last use in milliseconds from jetzt_ms; only reported, never compared.
  std::int64_t zuletzt = 0;
};

// An account keyed by e-mail in KontoZustand; schritt derives its sign-in progress from the
// confirmation and link flags.
struct Konto {
  std::string name;
  std::string email;
  std::string passwort;
  bool bestaetigt = false;
  bool discord = false;
  bool steam = false;
  // The Discord player's account (made by "/festlegen"): its Steam is the one the acp
  // links in the browser, not `steam`.
  bool discord_spieler = false;
  // When set, anmelden asks for a code and accepts the mail code or one emergency code, which is
  // then used up.
  bool zweifaktor = false;
  std::string spieler = nova_id;  // the player of the acp that its sign-ins belong to
  std::vector<std::string> notfallcodes;
  std::vector<Geraet> geraete;
};

// A pending Discord link, known by the secret the launcher keeps.
struct DiscordLink {
  std::string konto;  // e-mail
  std::string id;     // shown in the browser address instead of the secret
  // discord_status treats links older than ten minutes as expired, matching the 600 seconds that
  // discord_start reports.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Set by the browser form post; discord_status then returns the account.
  bool verknuepft = false;
  bool vergeben = false;  // that Discord already belongs to another account
};

// Failed sign-ins in a row; the fifth locks the address for a minute.
struct Fehlversuche {
  // Misses since the last good sign-in; reaching 5 sets the lock time.
  int anzahl = 0;
  // Stays at its zero value until the fifth miss; compared against steady_clock now.
  std::chrono::steady_clock::time_point gesperrt_bis{};
};

// All account state, held in one static instance; the routes below lock s.sperre before touching
// it.
struct KontoZustand {
  std::map<std::string, Konto> konten;            // by e-mail
  std::map<std::string, std::string> kontotoken;  // token -> e-mail
  std::map<std::string, DiscordLink> discord;     // secret -> link
  // An entry is made for any e-mail tried, even one with no account.
  std::map<std::string, Fehlversuche> fehlversuche;  // by e-mail
  std::map<std::string, std::string> sitzungen;    // launcher session -> e-mail
  // New device ids continue after the demo's g1 and g2.
  std::uint64_t naechstes_geraet = 3;
};

// The demo account, fully set up.
KontoZustand anfangszustand() {
  KontoZustand k;
  Konto demo;
  demo.name = "Nova";
  demo.email = "demo@zenaris.test";
  demo.passwort = "zenaris-demo-1";
  demo.bestaetigt = demo.discord = demo.steam = true;
  // Times are relative to startup or reset: one device a day old (86400000 ms), one current.
  demo.geraete = {{"g1", "Launcher · Windows 11", jetzt_ms() - 86400000}, {"g2", "Browser · Firefox", jetzt_ms()}};
  k.konten[demo.email] = demo;
  // One account for each demo player of the acp's roster, each in another whitelist state.
  for (const DemoSpieler& d : demo_spieler()) {
    Konto konto;
    konto.name = d.name;
    konto.email = d.email;
    konto.passwort = demo.passwort;
    konto.bestaetigt = konto.discord = true;
    // The account with this address starts without Steam, so schritt reports steam for it.
    konto.steam = std::string(d.email) != "sora@zenaris.test";
    konto.spieler = d.id;
    konto.geraete = {{"g1", "Launcher · Windows 11", jetzt_ms() - 3 * 86400000}};
    k.konten[konto.email] = konto;
  }
  return k;
}

// Built on first use; a reset replaces it with a fresh anfangszustand.
KontoZustand& zustand() {
  static KontoZustand z = anfangszustand();
  return z;
}

// For the Discord player's account the Steam state lives in the shared discord_spieler record, so
// sitzung_steam_verknuepfen, which skips that account, does not change it.
bool steam_verknuepft(const Konto& k) { return k.discord_spieler ? discord_spieler().steam : k.steam; }

// Order matters: an unconfirmed account reports bestaetigen even when Discord and Steam are
// linked.
std::string schritt(const Konto& k) {
  if (!k.bestaetigt) return "bestaetigen";
  if (!k.discord) return "discord";
  if (!steam_verknuepft(k)) return "steam";
  return "fertig";
}

// Discord and Steam show names derived from the account name, or null when not linked.
json konto_json(const Konto& k) {
  return {{"name", k.name},
          {"email", k.email},
          {"schritt", schritt(k)},
          {"bestaetigt", k.bestaetigt},
          {"zweifaktor", k.zweifaktor},
          {"discord", k.discord ? json{{"name", k.name}} : json(nullptr)},
          {"steam", steam_verknuepft(k) ? json{{"name", k.name + "_steam"}} : json(nullptr)}};
}

// A good sign-in: a fresh account token and a launcher session, and the next step.
json angemeldet(KontoZustand& z, Konto& k, const std::string& geraet) {
  // Each call adds a new token and session; earlier ones stay valid, so repeated sign-ins
  // accumulate them.
  const std::string token = neues_token("zk_", 48);
  z.kontotoken[token] = k.email;
  // An empty device name adds no device.
  if (!geraet.empty()) {
    k.geraete.push_back({"g" + std::to_string(z.naechstes_geraet++), geraet, jetzt_ms()});
  }
  const std::string sitzung = neues_token("", 48);
  z.sitzungen[sitzung] = k.email;
  // Binding to k.spieler makes the session's sign-ins count for that player.
  sitzung_binden(sitzung, k.spieler);
  sitzung_angemeldet(sitzung);
  return {{"ok", true}, {"token", token}, {"launcherToken", sitzung}, {"konto", konto_json(k)}};
}

// The account of a session of the e-mail sign-in, unless it is the Discord player's.
Konto* eigenes_konto(KontoZustand& z, const std::string& sitzung) {
  // Null for an unknown session, a deleted account, or the Discord player's account.
  const auto s = z.sitzungen.find(sitzung);
  if (s == z.sitzungen.end()) return nullptr;
  const auto k = z.konten.find(s->second);
  return k == z.konten.end() || k->second.discord_spieler ? nullptr : &k->second;
}

Konto* konto_von(KontoZustand& z, const httplib::Request& req) {
  const auto token = bearer(req);
  // A token failing kontotoken_gueltig gives null before the map is consulted.
  if (!kontotoken_gueltig(token)) return nullptr;
  auto it = z.kontotoken.find(*token);
  if (it == z.kontotoken.end()) {
    // A token written by hand belongs to the demo account.
    auto demo = z.konten.find("demo@zenaris.test");
    return demo == z.konten.end() ? nullptr : &demo->second;
  }
  auto k = z.konten.find(it->second);
  return k == z.konten.end() ? nullptr : &k->second;
}

bool email_gueltig(const std::string& e) {
  const auto at = e.find('@');
  return at != std::string::npos && at > 0 && e.find('@', at + 1) == std::string::npos &&
         e.find('.', at) != std::string::npos && e.find(' ') == std::string::npos;
}

using Handler = void (*)(Standin&, KontoZustand&, const httplib::Request&, const json&, httplib::Response&);

void anmelden(Standin&, KontoZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  const std::string email = text(k, "email");
  auto it = z.konten.find(email);
  auto& versuche = z.fehlversuche[email];
  const auto jetzt = std::chrono::steady_clock::now();
  // The lock check comes before the password check, so a locked address gets 429 even with the
  // right password.
  if (versuche.anzahl >= 5) {
    if (jetzt < versuche.gesperrt_bis) {
      // Rounded up to whole seconds, so 200 ms left gives Retry-After: 1.
      const auto rest = std::chrono::ceil<std::chrono::seconds>(versuche.gesperrt_bis - jetzt).count();
      res.set_header("Retry-After", std::to_string(rest));
      fehler_antwort(res, 429, "Zu viele Versuche. Warte eine Minute.");
      return;
    }
    // Once the lock has passed, the counter starts over with five fresh attempts.
    versuche = {};
  }
  if (it == z.konten.end() || it->second.passwort != text(k, "passwort")) {
    // The counter also grows for unknown e-mails, so any address can be locked.
    if (++versuche.anzahl >= 5) versuche.gesperrt_bis = jetzt + std::chrono::minutes(1);
    fehler_antwort(res, 401, "E-Mail oder Passwort stimmt nicht.");
    return;
  }
  // A right password clears the counter even if the confirmation or code step stops the sign-in
  // below.
  z.fehlversuche.erase(email);
  Konto& konto = it->second;
  // No token yet; /bestaetigen confirms and signs in.
  if (!konto.bestaetigt) {
    json_antwort(res, 200, {{"ok", true}, {"schritt", "bestaetigen"}});
    return;
  }
  if (konto.zweifaktor) {
    const std::string code = text(k, "code");
    // An empty code is the first round, telling the client to ask for one.
    if (code.empty()) {
      json_antwort(res, 200, {{"ok", true}, {"zweiFaktor", true}});
      return;
    }
    auto notfall = std::find(konto.notfallcodes.begin(), konto.notfallcodes.end(), code);
    if (code != mailcode && notfall == konto.notfallcodes.end()) {
      fehler_antwort(res, 401, "Der Code stimmt nicht.");
      return;
    }
    // An emergency code is removed after use; the mail code stays reusable.
    if (notfall != konto.notfallcodes.end()) konto.notfallcodes.erase(notfall);
  }
  json_antwort(res, 200, angemeldet(z, konto, text(k, "geraet")));
}

void registrieren(Standin&, KontoZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  const std::string name = text(k, "name");
  const std::string email = text(k, "email");
  // Checks run in order and the first failure answers. Length is counted in bytes, so a non-ASCII
  // letter counts more than once.
  if (name.size() < 3 || name.size() > 24) return fehler_antwort(res, 400, "Der Anzeigename braucht 3–24 Zeichen.");
  if (!email_gueltig(email)) return fehler_antwort(res, 400, "Bitte eine gültige E-Mail-Adresse eingeben.");
  if (text(k, "passwort").size() < 10) return fehler_antwort(res, 400, "Das Passwort braucht mindestens 10 Zeichen.");
  // Both flags must be present and true.
  if (k.value("volljaehrig", false) != true || k.value("datenschutz", false) != true) {
    return fehler_antwort(res, 400, "Bitte Alter und Datenschutz bestätigen.");
  }
  // Names must be unique across every account, compared case-sensitively.
  for (const auto& [_, konto] : z.konten) {
    if (konto.name == name) return fehler_antwort(res, 409, "Der Name ist schon vergeben.");
  }
  if (z.konten.contains(email)) return fehler_antwort(res, 409, "Zu dieser E-Mail gibt es schon ein Konto.");
  Konto neu;
  neu.name = name;
  neu.email = email;
  neu.passwort = text(k, "passwort");
  // The player id follows from the account count: with 6 accounts the new one is k5006.
  neu.spieler = "k" + std::to_string(5000 + z.konten.size());
  spieler_anlegen(neu.spieler, name);
  z.konten[email] = neu;
  json_antwort(res, 200, {{"ok", true}, {"schritt", "bestaetigen"}});
}

void bestaetigen(Standin&, KontoZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  auto it = z.konten.find(text(k, "email"));
  if (it == z.konten.end() || text(k, "code") != mailcode) return fehler_antwort(res, 400, "Der Code stimmt nicht.");
  it->second.bestaetigt = true;
  // Confirming also signs in, returning tokens as anmelden does.
  json_antwort(res, 200, angemeldet(z, it->second, text(k, "geraet")));
}

// Serves the resend and forgotten-password routes, which only need to succeed.
void einfach_ok(Standin&, KontoZustand&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}});
}

void zuruecksetzen(Standin&, KontoZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  auto it = z.konten.find(text(k, "email"));
  if (it == z.konten.end() || text(k, "code") != mailcode) return fehler_antwort(res, 400, "Der Code stimmt nicht.");
  if (text(k, "passwort").size() < 10) return fehler_antwort(res, 400, "Das Passwort braucht mindestens 10 Zeichen.");
  it->second.passwort = text(k, "passwort");
  // Revokes every account token of this address, both here and through token_widerrufen; launcher
  // sessions in `sitzungen` stay. erase returns the next iterator, so the loop stays valid.
  for (auto t = z.kontotoken.begin(); t != z.kontotoken.end();) {
    if (t->second == it->second.email) {
      token_widerrufen(t->first);
      t = z.kontotoken.erase(t);
    } else {
      ++t;
    }
  }
  json_antwort(res, 200, {{"ok", true}});
}

// Paths below need the account token.
void abmelden(Standin&, KontoZustand& z, const httplib::Request& req, const json&, httplib::Response& res) {
  // Reached only after konto_von found an account, which requires a bearer token, so the
  // dereference has a value.
  token_widerrufen(*bearer(req));
  z.kontotoken.erase(*bearer(req));
  json_antwort(res, 200, {{"ok", true}});
}

// The pending link is stored under a secret only the caller receives; the browser page sees just
// the short id.
void discord_start(Standin& s, KontoZustand& z, const httplib::Request& req, const json&, httplib::Response& res) {
  Konto* k = konto_von(z, req);
  DiscordLink link;
  link.konto = k->email;
  link.id = neues_token("", 16);
  const std::string geheimnis = neues_token("", 64);
  z.discord[geheimnis] = link;
  json_antwort(res, 200,
               {{"ok", true}, {"url", s.ursprung + "/konto/discord?id=" + link.id}, {"geheimnis", geheimnis},
                {"gueltig", 600}});
}

// Status tells the client what to do: 410 expired or unknown, 409 taken, 202 still waiting, 200
// linked.
void discord_status(Standin&, KontoZustand& z, const httplib::Request&, const json& k, httplib::Response& res) {
  auto it = z.discord.find(text(k, "geheimnis"));
  if (it == z.discord.end() || std::chrono::steady_clock::now() - it->second.start > std::chrono::minutes(10)) {
    return fehler_antwort(res, 410, "Die Zeit ist abgelaufen.");
  }
  if (it->second.vergeben) return fehler_antwort(res, 409, "Dieser Discord gehört schon zu einem anderen Konto.");
  if (!it->second.verknuepft) return json_antwort(res, 202, {{"ok", true}, {"wartet", true}});
  Konto& konto = z.konten.at(it->second.konto);
  json_antwort(res, 200, {{"ok", true}, {"konto", konto_json(konto)}});
}

void geraet_weg(Standin&, KontoZustand& z, const httplib::Request& req, const json& k, httplib::Response& res) {
  auto& g = konto_von(z, req)->geraete;
  const auto vorher = g.size();
  // Removes every device with that id; 404 when none matched.
  std::erase_if(g, [&](const Geraet& x) { return x.id == text(k, "id"); });
  if (g.size() == vorher) return fehler_antwort(res, 404, "Gerät nicht gefunden.");
  json_antwort(res, 200, {{"ok", true}});
}

// Tokens of the account stay valid after the change.
void passwort(Standin&, KontoZustand& z, const httplib::Request& req, const json& k, httplib::Response& res) {
  Konto* konto = konto_von(z, req);
  if (text(k, "alt") != konto->passwort) return fehler_antwort(res, 401, "Das alte Passwort stimmt nicht.");
  if (text(k, "neu").size() < 10) return fehler_antwort(res, 400, "Das Passwort braucht mindestens 10 Zeichen.");
  konto->passwort = text(k, "neu");
  json_antwort(res, 200, {{"ok", true}});
}

// Only the calling token is revoked; other tokens stay in kontotoken, but konto_von then finds no
// account for them and returns null.
void loeschen(Standin&, KontoZustand& z, const httplib::Request& req, const json& k, httplib::Response& res) {
  Konto* konto = konto_von(z, req);
  if (text(k, "passwort") != konto->passwort) return fehler_antwort(res, 401, "Das Passwort stimmt nicht.");
  token_widerrufen(*bearer(req));
  z.konten.erase(konto->email);
  json_antwort(res, 200, {{"ok", true}});
}

// Every account gets the same fixed key and URI; zweifaktor_an checks the mail code, not a
// time-based code.
void zweifaktor_start(Standin&, KontoZustand& z, const httplib::Request& req, const json&, httplib::Response& res) {
  Konto* konto = konto_von(z, req);
  json_antwort(res, 200,
               {{"ok", true},
                {"schluessel", "JBFHX9CSUMMI2IFV"},
                {"uri", "otpauth://totp/ZENARIS:" + konto->email + "?secret=JBFHX9CSUMMI2IFV&issuer=ZENARIS"}});
}

void zweifaktor_an(Standin&, KontoZustand& z, const httplib::Request& req, const json& k, httplib::Response& res) {
  if (text(k, "code") != mailcode) return fehler_antwort(res, 400, "Der Code stimmt nicht.");
  Konto* konto = konto_von(z, req);
  konto->zweifaktor = true;
  // Enabling replaces any earlier emergency codes with the same three fixed ones.
  konto->notfallcodes = {"A1B2C3D4E5", "F6A7B8C9D0", "0A1B2C3D4E"};
  json_antwort(res, 200, {{"ok", true}, {"notfallcodes", konto->notfallcodes}});
}

void zweifaktor_aus(Standin&, KontoZustand& z, const httplib::Request& req, const json& k, httplib::Response& res) {
  if (text(k, "code") != mailcode) return fehler_antwort(res, 400, "Der Code stimmt nicht.");
  Konto* konto = konto_von(z, req);
  konto->zweifaktor = false;
  konto->notfallcodes.clear();
  json_antwort(res, 200, {{"ok", true}});
}

}  // namespace

// nullopt for unknown sessions and for the Discord player's, whose Steam state lives elsewhere.
// Takes no lock itself.
std::optional<bool> sitzung_steam(const std::string& sitzung) {
  const Konto* k = eigenes_konto(zustand(), sitzung);
  return k ? std::optional<bool>(k->steam) : std::nullopt;
}

// Returns whether an account was found and marked.
bool sitzung_steam_verknuepfen(const std::string& sitzung) {
  Konto* k = eigenes_konto(zustand(), sitzung);
  if (k) k->steam = true;
  return k != nullptr;
}

void routen_konto(Standin& s) {
  // A reset restores the demo state, dropping new accounts, tokens, links and lockouts.
  s.beim_zuruecksetzen.push_back([] { zustand() = anfangszustand(); });
  const std::string basis = "/api/oeffentlich/konto";
  struct Route {
    const char* pfad;
    Handler handler;
    bool braucht_konto;
  };
  // With braucht_konto the wrapper answers 401 before the handler when no account matches the
  // bearer token, which lets those handlers use konto_von's result directly.
  static const Route posts[] = {
      {"/registrieren", registrieren, false},   {"/bestaetigen", bestaetigen, false},
      {"/code_neu", einfach_ok, false},         {"/anmelden", anmelden, false},
      {"/vergessen", einfach_ok, false},        {"/zuruecksetzen", zuruecksetzen, false},
      {"/abmelden", abmelden, true},            {"/discord_start", discord_start, true},
      {"/discord_status", discord_status, true}, {"/geraet_weg", geraet_weg, true},
      {"/passwort", passwort, true},            {"/loeschen", loeschen, true},
      {"/zweifaktor_start", zweifaktor_start, true}, {"/zweifaktor_an", zweifaktor_an, true},
      {"/zweifaktor_aus", zweifaktor_aus, true},
  };
  for (const Route& r : posts) {
    s.server.Post(basis + r.pfad, [&s, r](const httplib::Request& req, httplib::Response& res) {
      // The body is parsed outside the lock.
      const json k = json_koerper(req);
      std::lock_guard lock(s.sperre);
      auto& z = zustand();
      if (r.braucht_konto && !konto_von(z, req)) return fehler_antwort(res, 401, "Nicht angemeldet.");
      r.handler(s, z, req, k, res);
    });
  }

  s.server.Post(basis + "/festlegen", [&s](const httplib::Request& req, httplib::Response& res) {
    // Needs a launcher session, not an account token.
    if (!sitzung_gueltig(bearer(req))) return fehler_antwort(res, 401, "Nicht angemeldet.");
    const json k = json_koerper(req);
    std::lock_guard lock(s.sperre);
    auto& z = zustand();
    if (!email_gueltig(text(k, "email"))) return fehler_antwort(res, 400, "Bitte eine gültige E-Mail-Adresse eingeben.");
    if (z.konten.contains(text(k, "email"))) return fehler_antwort(res, 409, "Zu dieser E-Mail gibt es schon ein Konto.");
    Konto neu;
    neu.name = text(k, "name");
    neu.email = text(k, "email");
    neu.passwort = text(k, "passwort");
    // Marked as the Discord player's account and already linked to Discord but unconfirmed;
    // spieler keeps its default.
    neu.discord = neu.discord_spieler = true;
    z.konten[neu.email] = neu;
    // Turns emailNoetig off in /pflicht.
    discord_spieler().email_gesetzt = true;
    json_antwort(res, 200, {{"ok", true}, {"schritt", "bestaetigen"}});
  });

  s.server.Get(basis + "/ich", [&s](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(s.sperre);
    Konto* k = konto_von(zustand(), req);
    if (!k) return fehler_antwort(res, 401, "Nicht angemeldet.");
    json_antwort(res, 200, {{"ok", true}, {"konto", konto_json(*k)}});
  });
  s.server.Get(basis + "/geraete", [&s](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(s.sperre);
    Konto* k = konto_von(zustand(), req);
    if (!k) return fehler_antwort(res, 401, "Nicht angemeldet.");
    json liste = json::array();
    for (const auto& g : k->geraete) liste.push_back({{"id", g.id}, {"name", g.name}, {"zuletzt", g.zuletzt}});
    json_antwort(res, 200, {{"ok", true}, {"geraete", liste}});
  });
  // A browser sign-in session belongs to the Discord player, who sets e-mail and
  // password once; any other session has them.
  s.server.Get(basis + "/pflicht", [&s](const httplib::Request& req, httplib::Response& res) {
    const auto token = bearer(req);
    if (!sitzung_gueltig(token)) return fehler_antwort(res, 401, "Nicht angemeldet.");
    bool noetig;
    {
      std::lock_guard lock(s.sperre);
      const DiscordSpieler& spieler = discord_spieler();
      // True only for a browser session of the Discord player before /festlegen has run.
      noetig = !spieler.email_gesetzt && spieler.browser_sitzungen.contains(*token);
    }
    json_antwort(res, 200,
                 {{"ok", true},
                  {"emailNoetig", noetig},
                  {"bestaetigungNoetig", false},
                  {"datenschutz", {{"url", s.ursprung + "/datenschutz"}}}});
  });

  // The browser page behind the Discord address: approving it links Discord.
  s.server.Get("/konto/discord", [](const httplib::Request& req, httplib::Response& res) {
    // The id is escaped before being placed in the form.
    const std::string id = req.get_param_value("id");
    res.set_content(html_seite("Discord verknüpfen",
                               "<p>ZENARIS möchte dein Discord-Konto verknüpfen.</p><form method=\"post\" "
                               "action=\"/konto/discord\"><input type=\"hidden\" name=\"id\" value=\"" +
                                   html_escape(id) + "\"><button type=\"submit\">Autorisieren</button></form>"),
                    "text/html; charset=utf-8");
  });
  s.server.Post("/konto/discord", [&s](const httplib::Request& req, httplib::Response& res) {
    const std::string id = req.get_param_value("id");
    bool gefunden = false;
    {
      std::lock_guard lock(s.sperre);
      auto& z = zustand();
      // Every link with this id is marked and its account gets Discord; the loop does not stop at
      // the first match.
      for (auto& [_, link] : z.discord) {
        if (link.id != id) continue;
        link.verknuepft = gefunden = true;
        if (auto k = z.konten.find(link.konto); k != z.konten.end()) k->second.discord = true;
      }
    }
    // 404 when no pending link had that id.
    res.status = gefunden ? 200 : 404;
    res.set_content(html_seite("Discord", gefunden ? "<p>Verknüpft. Zurück zum Launcher.</p>"
                                                   : "<p class=\"fehler\">Unbekannte Verknüpfung.</p>"),
                    "text/html; charset=utf-8");
  });
}

}  // namespace zn::standin
