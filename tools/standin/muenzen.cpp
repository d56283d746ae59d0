// Coins of the portal service: the coin record (GET /muenzen) with the shop's catalogue,
// the balance and the loyalty milestones of the player a session belongs to, the
// checkout prepared for one package (POST /aufladen) and the provider's checkout pages.
//
// A checkout is "offen" until the player pays or abandons it on the provider's page
// (over TLS, when the stand-in serves it) or a test does so through the control routes.
// Paying books the coins at once, as the provider's notice to the game server would;
// paid with {"melden": false} it waits until POST /muenzen/bezahlt asks the provider.
//
// Control routes of the plain server:
//   GET  /_kasse/liste                         every checkout: id, spieler, paket, zustand, url
//   POST /_kasse/bezahlen  {"kasse", "melden"} pays one (melden defaults to true)
//   POST /_kasse/abbrechen {"kasse"}           abandons one
#include <filesystem>
#include <map>
#include <optional>

#include "basis/datei.hpp"
#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

// Origin of the shop's pictures: the https server of the checkout provider, when the
// stand-in has one (set once at start); empty without it, and the pictures are missing.
std::string& bilder_ursprung() {
  static std::string u;
  return u;
}

// The milestone pictures painted by tools/bilder/malen.mjs, served below "/bilder/".
constexpr const char* meilenstein_bilder[] = {"meilenstein-hafenabzeichen.webp", "meilenstein-schwebegleiter.webp",
                                              "meilenstein-ehrenkapitaen.webp"};

json bild_adresse(const char* datei) {
  return bilder_ursprung().empty() ? json(nullptr) : json(bilder_ursprung() + "/bilder/" + datei);
}

// The shop's catalogue: seven packages (the last alone in its row, without items), the
// first-top-up bonus and five milestones of the total ever topped up (the two titles
// show as a band, the others with their picture).
json katalog() {
  const auto teil = [](const char* name) { return json{{"name", name}, {"bild", nullptr}}; };
  return {
      {"pakete",
       json::array({
           {{"id", 101}, {"menge", 500}, {"preis", "4,99 €"}},
           {{"id", 102}, {"menge", 1100}, {"grund", 1000}, {"preis", "9,99 €"}},
           {{"id", 103}, {"menge", 2800}, {"bonus", 300}, {"kisten", 1}, {"beliebt", true},
            {"reicht", json::array({teil("Sternenmantel")})}, {"preis", "24,99 €"}},
           {{"id", 104}, {"menge", 6000}, {"bonus", 1000}, {"kisten", 2},
            {"reicht", json::array({teil("Sternenmantel"), teil("Hafenlaterne")})}, {"preis", "49,99 €"}},
           {{"id", 105}, {"menge", 12500}, {"bonus", 2500}, {"kisten", 3},
            {"reicht", json::array({teil("Gleiter „Möwe“"), teil("Hafenlaterne"), teil("Ordensumhang"),
                                    teil("Wimpel der Flotte")})},
            {"preis", "99,99 €"}},
           {{"id", 106}, {"menge", 26000}, {"bonus", 6000}, {"kisten", 5},
            {"reicht", json::array({teil("Schwebebike „Komet“"), teil("Sternenmantel"), teil("Hafenlaterne")})},
            {"preis", "199,99 €"}},
           {{"id", 107}, {"menge", 70000}, {"bonus", 20000}, {"kisten", 12}, {"preis", "499,99 €"}},
       })},
      {"treue", json::array({
                    {{"menge", 1000}, {"name", "Hafenabzeichen"}, {"text", "Abzeichen für dein Profil"},
                     {"bild", bild_adresse(meilenstein_bilder[0])}},
                    {{"menge", 5000}, {"name", "Sternenläufer"}, {"text", "Titel „Sternenläufer“ im Spiel"}},
                    {{"menge", 15000}, {"name", "Schwebegleiter"}, {"text", "Ein Gleiter für alle Charaktere"},
                     {"bild", bild_adresse(meilenstein_bilder[1])}},
                    {{"menge", 40000}, {"name", "Flottenfreund"}, {"text", "Titel „Flottenfreund“ und ein Wimpel"}},
                    {{"menge", 100000}, {"name", "Ehrenkapitän"}, {"text", "Ein eigenes Schiff mit Namen"},
                     {"bild", bild_adresse(meilenstein_bilder[2])}},
                })},
      {"erstes", {{"prozent", 20}}},
  };
}

struct Konto {
  std::int64_t stand = 0;
  std::int64_t gesamt = 0;  // every coin ever topped up
  bool erstes = false;      // the first top-up has been made
};

struct Kasse {
  std::string spieler;
  std::int64_t paket = 0;
  std::string zustand = "offen";  // offen, bezahlt (not yet booked), gebucht, abgebrochen
  std::string url;
};

struct MuenzZustand {
  std::map<std::string, Konto> konten;  // by player id
  std::map<std::string, Kasse> kassen;  // by checkout id
};

MuenzZustand anfang() {
  MuenzZustand z;
  z.konten[nova_id] = {1250, 0, false};
  z.konten["1001"] = {830, 6200, true};
  z.konten["1003"] = {0, 0, false};
  return z;
}

MuenzZustand& zustand() {
  static MuenzZustand z = anfang();
  return z;
}

// Whether the player behind a session has a Steam account linked: Nova's follows the
// acp's Steam link, Vex ("2001") has none.
bool steam_da(const std::string& sitzung) {
  const std::string spieler = spieler_der_sitzung(sitzung);
  if (spieler == nova_id) return sitzung_steam(sitzung).value_or(discord_spieler().steam);
  return spieler != "2001";
}

std::optional<json> paket(std::int64_t id) {
  const json k = katalog();
  for (const auto& p : k["pakete"]) {
    if (p["id"] == id) return p;
  }
  return std::nullopt;
}

// Books a paid checkout: the package's coins and, for the first top-up, its bonus.
void buchen(MuenzZustand& z, Kasse& k) {
  const auto p = paket(k.paket);
  if (!p || k.zustand == "gebucht") return;
  Konto& konto = z.konten[k.spieler];
  std::int64_t menge = (*p)["menge"].get<std::int64_t>();
  if (!konto.erstes) menge += (menge * katalog()["erstes"]["prozent"].get<std::int64_t>() + 50) / 100;
  konto.stand += menge;
  konto.gesamt += menge;
  konto.erstes = true;
  k.zustand = "gebucht";
}

json muenzen_json(const std::string& sitzung) {
  const Konto& k = zustand().konten[spieler_der_sitzung(sitzung)];
  return {{"ok", true},
          {"steamVerknuepft", steam_da(sitzung)},
          {"stand", k.stand},
          {"konto", {{"erstes", k.erstes}, {"gesamt", k.gesamt}}},
          {"katalog", katalog()}};
}

std::string kassen_seite(const std::string& id, const Kasse& k) {
  const auto p = paket(k.paket);
  const std::string was = p ? std::to_string((*p)["menge"].get<std::int64_t>()) + " Münzen · " +
                                  (*p)["preis"].get<std::string>()
                            : "unbekanntes Paket";
  std::string inhalt = "<p>" + html_escape(was) + "</p>";
  if (k.zustand == "offen") {
    const std::string pfad = "/checkout/" + html_escape(id);
    inhalt += "<form method=\"post\" action=\"" + pfad + "/bezahlen\"><button id=\"bezahlen\" type=\"submit\" autofocus>"
              "Jetzt bezahlen</button></form><form method=\"post\" action=\"" + pfad +
              "/abbrechen\"><button id=\"abbrechen\" type=\"submit\" style=\"background:#444;margin-top:1rem\">"
              "Abbrechen</button></form>";
  } else if (k.zustand == "abgebrochen") {
    inhalt += "<p class=\"fehler\">Abgebrochen. Du kannst dieses Fenster schließen.</p>";
  } else {
    inhalt += "<p>Bezahlt. Danke! Die Münzen kommen gleich im Launcher an.</p>";
  }
  return html_seite("ZENARIS-Shop · Kasse", inhalt);
}

// Pays or abandons an open checkout; false when there is no open one with that id.
bool abschliessen(MuenzZustand& z, const std::string& id, bool bezahlt, bool melden) {
  const auto it = z.kassen.find(id);
  if (it == z.kassen.end() || it->second.zustand != "offen") return false;
  if (!bezahlt) {
    it->second.zustand = "abgebrochen";
  } else {
    it->second.zustand = "bezahlt";
    if (melden) buchen(z, it->second);
  }
  return true;
}

}  // namespace

void routen_muenzen(Standin& s, httplib::Server* tls, int tls_port) {
  s.beim_zuruecksetzen.push_back([] { zustand() = anfang(); });
  const std::string basis = "/api/oeffentlich/launcher";
  // Without its own TLS server the checkout lives at the provider's real host (tests
  // that use the headless bridge never load it).
  const std::string kassen_ursprung =
      tls ? "https://127.0.0.1:" + std::to_string(tls_port) : std::string("https://checkout.tebex.io");

  auto mit_sitzung = [&s](auto weiter) {
    return [&s, weiter](const httplib::Request& req, httplib::Response& res) {
      const auto token = bearer(req);
      if (!sitzung_gueltig(token)) return fehler_antwort(res, 401, "Nicht angemeldet.");
      std::lock_guard lock(s.sperre);
      weiter(*token, req, res);
    };
  };

  s.server.Get(basis + "/muenzen", mit_sitzung([](const std::string& sitzung, const httplib::Request&,
                                                  httplib::Response& res) {
                 json_antwort(res, 200, muenzen_json(sitzung));
               }));

  s.server.Post(basis + "/aufladen", mit_sitzung([kassen_ursprung](const std::string& sitzung,
                                                                   const httplib::Request& req, httplib::Response& res) {
                  const json k = json_koerper(req);
                  const std::int64_t id = k.contains("paket") && k["paket"].is_number_integer()
                                              ? k["paket"].get<std::int64_t>()
                                              : 0;
                  if (!paket(id)) return fehler_antwort(res, 400, "Unbekanntes Paket.");
                  if (!steam_da(sitzung)) return fehler_antwort(res, 409, "Kein Steam-Konto verknüpft.");
                  const std::string kasse = "zn-" + neues_token("", 16);
                  Kasse neu{spieler_der_sitzung(sitzung), id, "offen", kassen_ursprung + "/checkout/" + kasse};
                  zustand().kassen[kasse] = neu;
                  json_antwort(res, 200, {{"ok", true}, {"url", neu.url}});
                }));

  // Asks the provider at once: books what the player paid but was not booked yet.
  s.server.Post(basis + "/muenzen/bezahlt", mit_sitzung([](const std::string& sitzung, const httplib::Request&,
                                                           httplib::Response& res) {
                  const std::string spieler = spieler_der_sitzung(sitzung);
                  for (auto& [id, k] : zustand().kassen) {
                    if (k.spieler == spieler && k.zustand == "bezahlt") buchen(zustand(), k);
                  }
                  json_antwort(res, 200, {{"ok", true}, {"stand", zustand().konten[spieler].stand}});
                }));

  s.server.Get("/_kasse/liste", [&s](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(s.sperre);
    json liste = json::array();
    for (const auto& [id, k] : zustand().kassen) {
      liste.push_back({{"id", id}, {"spieler", k.spieler}, {"paket", k.paket}, {"zustand", k.zustand}, {"url", k.url}});
    }
    json_antwort(res, 200, liste);
  });
  const auto steuern = [&s](bool bezahlt) {
    return [&s, bezahlt](const httplib::Request& req, httplib::Response& res) {
      const json k = json_koerper(req);
      const bool melden = !(k.contains("melden") && k["melden"] == false);
      std::lock_guard lock(s.sperre);
      if (!abschliessen(zustand(), text(k, "kasse"), bezahlt, melden)) return fehler_antwort(res, 404, "Keine offene Kasse.");
      res.status = 204;
    };
  };
  s.server.Post("/_kasse/bezahlen", steuern(true));
  s.server.Post("/_kasse/abbrechen", steuern(false));

  if (!tls) return;
  bilder_ursprung() = kassen_ursprung;
  for (const char* datei : meilenstein_bilder) {
    tls->Get(std::string("/bilder/") + datei, [datei](const httplib::Request&, httplib::Response& res) {
      const auto bytes = datei_lesen(std::filesystem::path(ZN_STANDIN_BILDER) / datei);
      if (!bytes) {
        res.status = 404;
        return res.set_content(bytes.error(), "text/plain; charset=utf-8");
      }
      res.set_header("Cache-Control", "max-age=86400");
      res.set_content(*bytes, "image/webp");
    });
  }
  tls->Get(R"(/checkout/([A-Za-z0-9_-]+))", [&s](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(s.sperre);
    const auto it = zustand().kassen.find(req.matches[1]);
    if (it == zustand().kassen.end()) {
      res.status = 404;
      return res.set_content(html_seite("Kasse", "<p class=\"fehler\">Diese Kasse gibt es nicht.</p>"),
                             "text/html; charset=utf-8");
    }
    res.set_content(kassen_seite(it->first, it->second), "text/html; charset=utf-8");
  });
  for (const bool bezahlt : {true, false}) {
    tls->Post(std::string(R"(/checkout/([A-Za-z0-9_-]+)/)") + (bezahlt ? "bezahlen" : "abbrechen"),
              [&s, bezahlt](const httplib::Request& req, httplib::Response& res) {
                std::lock_guard lock(s.sperre);
                abschliessen(zustand(), req.matches[1], bezahlt, true);
                res.set_redirect("/checkout/" + std::string(req.matches[1]));
              });
  }
}

}  // namespace zn::standin
