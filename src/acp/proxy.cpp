/*
 * Forwards requests from the launcher to two areas below the sternwacht origin, the portal and the
 * account, but only for method and path pairs on fixed lists. sternwacht_anfrage handles portal
 * paths: it needs the session token except on public paths, passes on only filtered query
 * parameters, and maps 401, 429 and a 404 without JSON to errors. befehl_konto handles account
 * paths: it takes tokens out of the answer and stores them, and keeps the Discord link's secret in
 * a process-wide slot from the start request to the status polls. Both answer the status and the
 * parsed body; account answers also carry a Retry-After wait in seconds.
 */
#include "acp/proxy.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>

#include "acp/token.hpp"
#include "netz/http.hpp"

namespace zn {

namespace {

using namespace std::string_view_literals;

// A path is allowed only with the method of its list; on no list, or with the other method, it is
// refused before anything is sent.
constexpr std::array konto_get{"/ich"sv, "/geraete"sv, "/pflicht"sv};
constexpr std::array konto_post{
    "/registrieren"sv, "/bestaetigen"sv,   "/code_neu"sv, "/anmelden"sv,       "/vergessen"sv,
    "/zuruecksetzen"sv, "/abmelden"sv,     "/discord_start"sv, "/discord_status"sv, "/festlegen"sv,
    "/geraet_weg"sv,   "/passwort"sv,      "/loeschen"sv, "/zweifaktor_start"sv, "/zweifaktor_an"sv,
    "/zweifaktor_aus"sv};

constexpr std::array portal_post{
    "/spielstart"sv,        "/test/einlass"sv,         "/chat/senden"sv,        "/chat/gelesen"sv,
    "/chat/melden"sv,       "/whitelist"sv,            "/whitelist/entwurf"sv,  "/whitelist/zurueckziehen"sv,
    "/rueckholung/widerruf"sv, "/puls"sv,              "/freunde/anfrage"sv,    "/freunde/annehmen"sv,
    "/freunde/ablehnen"sv,  "/freunde/entfernen"sv,    "/freunde/blockieren"sv, "/freunde/entblocken"sv,
    "/freunde/einstellungen"sv, "/bekannte/anfrage"sv, "/aufladen"sv,           "/muenzen/bezahlt"sv,
    "/tickets/neu"sv,       "/tickets/antwort"sv,      "/tickets/oeffnen"sv,    "/tickets/gelesen"sv};

// "/whitelist" is in both portal lists and so is accepted with GET and POST.
constexpr std::array portal_get{
    "/test/ich"sv, "/whitelist"sv,      "/rueckholung"sv,       "/regeln"sv,   "/charaktere"sv, "/online"sv,
    "/online/gruppe"sv, "/events"sv,    "/freunde"sv,           "/freunde/suche"sv, "/freunde/blockiert"sv,
    "/bekannte"sv, "/muenzen"sv,        "/tickets"sv,           "/vorab"sv,    "/chats"sv,      "/chat"sv,
    "/chat/warten"sv};

// These go out even without a session token, and a 401 on them keeps the session file; all three
// are on the GET list only.
constexpr std::array portal_oeffentlich{"/regeln"sv, "/online"sv, "/events"sv};

template <std::size_t N>
bool enthalten(const std::array<std::string_view, N>& liste, std::string_view pfad) {
  return std::find(liste.begin(), liste.end(), pfad) != liste.end();
}

// The secret of a pending Discord link; never written anywhere, never shown. Its lock
// is held only to copy, replace or clear it.
struct DiscordGeheimnis {
  std::mutex sperre;
  std::optional<std::string> wert;
};
DiscordGeheimnis discord;

std::string portal_basis(const Konfiguration& k) { return k.sternwacht + "/api/oeffentlich/launcher"; }

// The body as JSON; null when it is not JSON or did not arrive whole.
json koerper_lesen(const netz::HttpAntwort& antwort) {
  // A body cut short counts as no JSON even if it would parse, so a truncated 404 becomes
  // "nicht_bereit".
  if (!antwort.koerper_vollstaendig) return json(nullptr);
  auto j = json_lesen(antwort.koerper);
  return j ? std::move(*j) : json(nullptr);
}

// One code point of a valid UTF-8 text: its length in bytes, and whether it is a
// control character (U+0000 to U+001F, U+007F to U+009F).
std::pair<std::size_t, bool> zeichen(std::string_view t, std::size_t i) {
  const auto c = static_cast<unsigned char>(t[i]);
  if (c < 0x80) return {1, c < 0x20 || c == 0x7F};
  // The lead byte gives the length, 110xxxxx two bytes, 1110xxxx three, anything else four, cut to
  // the bytes left so a short tail is never read past.
  std::size_t n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
  n = std::min(n, t.size() - i);
  // The C1 controls U+0080 to U+009F are exactly the sequences C2 80 to C2 9F, so only that lead
  // byte needs a look.
  const bool c1 = c == 0xC2 && n == 2 && static_cast<unsigned char>(t[i + 1]) <= 0x9F;
  return {n, c1};
}

}  // namespace

std::string konto_basis(const Konfiguration& k) { return k.sternwacht + "/api/oeffentlich/konto"; }

std::optional<std::pair<std::string, std::string>> abfrage_filtern(std::string_view stueck) {
  // A piece is kept only when its key is mit, vor or seit and its value is 1 to 22 ASCII digits:
  // "vor=123" passes, "vor=-1", "vor=" and "x=1" are dropped.
  const auto gleich = stueck.find('=');
  if (gleich == std::string_view::npos) return std::nullopt;
  const std::string_view schluessel = stueck.substr(0, gleich);
  const std::string_view wert = stueck.substr(gleich + 1);
  if (schluessel != "mit" && schluessel != "vor" && schluessel != "seit") return std::nullopt;
  if (wert.empty() || wert.size() > 22) return std::nullopt;
  for (const char c : wert) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::pair{std::string(schluessel), std::string(wert)};
}

std::string suche_filtern(std::string_view q) {
  std::string aus;
  std::size_t anzahl = 0;
  // The limit counts kept code points only, so "a\tb" gives "ab" and dropped controls do not use
  // up the 64.
  for (std::size_t i = 0; i < q.size() && anzahl < 64;) {
    const auto [n, steuer] = zeichen(q, i);
    if (!steuer) {
      aus.append(q.substr(i, n));
      ++anzahl;
    }
    i += n;
  }
  return aus;
}

std::optional<std::uint64_t> retry_after_lesen(std::string_view wert) {
  // Whole seconds only, with an optional '+'; an HTTP date, a sign '-', an empty value or one past
  // UINT64_MAX gives no value.
  if (wert.starts_with('+')) wert.remove_prefix(1);
  if (wert.empty()) return std::nullopt;
  std::uint64_t zahl = 0;
  for (const char c : wert) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto ziffer = static_cast<std::uint64_t>(c - '0');
    // The next digit must not push past UINT64_MAX: at 1844674407370955161 a digit 5 gives exactly
    // 18446744073709551615, while 6 is refused.
    if (zahl > (UINT64_MAX - ziffer) / 10) return std::nullopt;
    zahl = zahl * 10 + ziffer;
  }
  return zahl;
}

json antwort_json(const Antwort& a, bool mit_warten) {
  json j{{"status", a.status}, {"daten", a.daten}};
  // "warten" is added only for account answers, and is null when no valid Retry-After arrived.
  if (mit_warten) j["warten"] = a.warten ? json(*a.warten) : json(nullptr);
  return j;
}

Ergebnis<Antwort> sternwacht_anfrage(Umgebung& u, std::string_view methode, std::string_view pfad,
                                     const std::optional<json>& daten, const std::optional<std::string>& q) {
  const bool ist_get = methode == "GET" && enthalten(portal_get, pfad);
  const bool ist_post = methode == "POST" && enthalten(portal_post, pfad);
  if (!ist_get && !ist_post) return fehler("pfad_nicht_erlaubt");

  const auto token = sitzung_lesen(u);
  const bool oeffentlich = enthalten(portal_oeffentlich, pfad);
  // Without a token only public paths go out, and then without a bearer.
  if (!token && !oeffentlich) return fehler("not_logged_in");

  const netz::Client client = http_client_bauen();
  netz::Anfrage anfrage;
  anfrage.methode = std::string(methode);
  anfrage.url = portal_basis(u.konfig) + std::string(pfad);
  // A POST always carries a JSON body, an empty object when daten is missing or null.
  if (ist_post) anfrage.json_koerper(daten && !daten->is_null() ? *daten : json::object());

  // q is used only by the search and the two chat paths and ignored elsewhere.
  if (q) {
    if (pfad == "/freunde/suche") {
      anfrage.query.emplace_back("q", suche_filtern(*q));
    } else if (pfad == "/chat" || pfad == "/chat/warten") {
      // The chat query is split on '&' and each piece filtered alone, so "mit=5&x=1&vor=9" sends
      // only mit=5 and vor=9.
      std::string_view rest = *q;
      for (;;) {
        const auto und = rest.find('&');
        if (auto paar = abfrage_filtern(rest.substr(0, und))) anfrage.query.push_back(std::move(*paar));
        if (und == std::string_view::npos) break;
        rest.remove_prefix(und + 1);
      }
    }
  }
  // The long poll gets 35 s in all and the top-up 20 s; other paths keep what the request holds by
  // default.
  if (pfad == "/chat/warten") anfrage.gesamt = std::chrono::seconds(35);
  if (pfad == "/aufladen") anfrage.gesamt = std::chrono::seconds(20);
  if (token) anfrage.bearer = *token;
  anfrage.teilantwort = true;

  auto antwort = netz::senden(client, anfrage);
  if (!antwort) return fehler("offline");
  // A 429 is checked first and gives "gedrosselt"; no Retry-After is read on portal answers.
  if (antwort->status == 429) return fehler("gedrosselt");
  if (antwort->status == 401) {
    if (!oeffentlich) sitzung_datei_loeschen(u);
    return fehler("not_logged_in");
  }
  Antwort aus;
  aus.status = static_cast<std::uint16_t>(antwort->status);
  aus.daten = koerper_lesen(*antwort);
  // A 404 with a JSON body is passed on as an ordinary answer; only one without JSON means the
  // service is not ready.
  if (aus.status == 404 && aus.daten.is_null()) return fehler("nicht_bereit");
  aus.koerper = std::move(antwort->koerper);
  return aus;
}

Ergebnis<Wert> befehl_sternwacht(const Argumente& a, Umgebung& u) {
  auto antwort = sternwacht_anfrage(u, a.text("methode"), a.text("pfad"), a.json_opt("daten"), a.text_opt("q"));
  if (!antwort) return fehler(antwort.error());
  return Wert{antwort_json(*antwort, false)};
}

Ergebnis<Wert> befehl_konto(const Argumente& a, Umgebung& u) {
  const std::string methode = a.text("methode");
  const std::string pfad = a.text("pfad");
  const bool ist_get = methode == "GET" && enthalten(konto_get, pfad);
  const bool ist_post = methode == "POST" && enthalten(konto_post, pfad);
  if (!ist_get && !ist_post) return fehler("pfad_nicht_erlaubt");

  // Only /pflicht and /festlegen send the session token; the other account paths send the account
  // token, or none when it is missing.
  const bool mit_sitzung = pfad == "/pflicht" || pfad == "/festlegen";
  std::optional<json> koerper;
  if (ist_post) {
    const auto daten = a.json_opt("daten");
    koerper = daten ? *daten : json::object();
  }
  if (pfad == "/discord_status") {
    // The status poll sends the secret kept from /discord_start in place of the caller's body, and
    // fails before sending when none is kept.
    auto geheimnis = gesperrt(discord.sperre, [] { return discord.wert; });
    if (!geheimnis) return fehler(geheimnis.error());
    if (!*geheimnis) return fehler("kein_discord_start");
    koerper = json{{"geheimnis", **geheimnis}};
  }

  const netz::Client client = http_client_bauen();
  netz::Anfrage anfrage;
  anfrage.methode = methode;
  anfrage.url = konto_basis(u.konfig) + pfad;
  if (koerper) anfrage.json_koerper(*koerper);
  if (auto token = mit_sitzung ? sitzung_lesen(u) : konto_lesen(u)) anfrage.bearer = std::move(*token);
  anfrage.teilantwort = true;

  auto antwort = netz::senden(client, anfrage);
  if (!antwort) return fehler("offline");

  Antwort aus;
  aus.status = static_cast<std::uint16_t>(antwort->status);
  // A Retry-After header that is not whole seconds leaves warten empty.
  if (auto kopf = antwort->kopf_wert("retry-after")) aus.warten = retry_after_lesen(*kopf);
  aus.daten = koerper_lesen(*antwort);
  if (aus.status == 404 && aus.daten.is_null()) return fehler("nicht_bereit");

  if (aus.daten.is_object()) {
    json& d = aus.daten;
    // A "token" is always taken out of the answer; it is stored only when konto_token_gueltig
    // accepts it, and a failed write fails the whole command.
    if (auto it = d.find("token"); it != d.end()) {
      const json wert = std::move(*it);
      d.erase(it);
      if (wert.is_string() && konto_token_gueltig(wert.get_ref<const std::string&>())) {
        if (auto r = konto_schreiben(u, wert.get_ref<const std::string&>()); !r) return fehler(r.error());
      }
    }
    if (auto it = d.find("launcherToken"); it != d.end()) {
      const json wert = std::move(*it);
      bool gespeichert = false;
      if (wert.is_string() && sitzungstoken_gueltig(wert.get_ref<const std::string&>())) {
        if (auto r = sitzung_schreiben(u, wert.get_ref<const std::string&>()); !r) return fehler(r.error());
        gespeichert = true;
      }
      // The caller sees only true or false, whether a valid session token was stored, never the
      // token.
      d["launcherToken"] = gespeichert;
    }
    // The link's secret stays inside the process, whatever the status.
    std::optional<json> geheimnis;
    if (pfad == "/discord_start" || pfad == "/discord_status") {
      if (auto it = d.find("geheimnis"); it != d.end()) {
        geheimnis = std::move(*it);
        d.erase(it);
      }
    }
    if (pfad == "/discord_start" && aus.status == 200) {
      auto it = d.find("url");
      if (it == d.end() || !it->is_string()) return fehler("keine Adresse");
      const std::string url = it->get<std::string>();
      d.erase(it);
      if (!url.starts_with(u.konfig.discord_web + "/") && !url.starts_with(u.konfig.sternwacht + "/")) {
        return fehler("Adresse nicht erlaubt");
      }
      // A secret that is not a string is not kept, and any secret from an earlier start stays in
      // the slot.
      if (geheimnis && geheimnis->is_string()) {
        auto r = gesperrt(discord.sperre, [&] { discord.wert = geheimnis->get<std::string>(); });
        if (!r) return fehler(r.error());
      }
      if (auto offen = u.plattform.adresse_oeffnen(url); !offen) return fehler(offen.error());
    }
    if (pfad == "/discord_status") {
      // 409 and 410 end the pending link, so a further poll fails with "kein_discord_start"; other
      // statuses keep the secret for another poll.
      if (aus.status == 409 || aus.status == 410) {
        auto r = gesperrt(discord.sperre, [] { discord.wert.reset(); });
        if (!r) return fehler(r.error());
      } else if (aus.status == 200) {
        hauptfenster_vor(u);
      }
    }
  }

  // /abmelden removes the account file whatever the status; a 401 does so only on paths sent with
  // the account token.
  if (pfad == "/abmelden" || (aus.status == 401 && !mit_sitzung)) konto_datei_loeschen(u);
  // Account deletion removes both token files, but only when it succeeded.
  if (pfad == "/loeschen" && aus.status == 200) {
    konto_datei_loeschen(u);
    sitzung_datei_loeschen(u);
  }
  return Wert{antwort_json(aus, true)};
}

}  // namespace zn
