// The stand-in's account duties over loopback: the Discord player signed in through the
// browser sets e-mail and password once, confirms the address, and his account follows
// the Steam link he makes in the browser. The demo's profile route changes whoever
// signed in last.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

#include "acp/anmeldung.hpp"
#include "hilfe/hilfe.hpp"

namespace zn::test {
namespace {

// Prefix of every account route used below.
const std::string konto_basis = "/api/oeffentlich/konto";

struct PflichtTest : ::testing::Test {
  static Standin& standin() {
    static Standin s;
    return s;
  }
  void SetUp() override { standin().zuruecksetzen(); }

  // A transport failure throws instead of returning, so callers always get an HTTP answer to
  // check; a null body sends no JSON at all.
  static netz::HttpAntwort anfrage(const std::string& methode, const std::string& pfad,
                                   const std::optional<std::string>& token, const json& koerper = nullptr) {
    netz::Anfrage a;
    a.methode = methode;
    a.url = standin().ursprung() + pfad;
    a.bearer = token;
    if (!koerper.is_null()) a.json_koerper(koerper);
    auto antwort = netz::senden(netz::Client{}, a);
    if (!antwort) throw std::runtime_error(antwort.error());
    return *antwort;
  }
  static json daten(const netz::HttpAntwort& a) { return json::parse(a.koerper); }

  // Signs in through the browser as the launcher does: the player approves the code on
  // the sign-in page, the launcher collects the session with the secret.
  static std::string browser_sitzung() {
    static int nummer = 0;
    const std::string geheimnis = "geheimnis-" + std::to_string(++nummer) + "-" + std::to_string(jetzt());
    const auto seite = http("POST", standin().ursprung() + "/launcher/anmelden", "code=" + sha256_hex(geheimnis),
                            "application/x-www-form-urlencoded");
    EXPECT_EQ(seite.status, 200);
    const auto poll = anfrage("POST", "/api/launcher/anmeldung", std::nullopt, {{"geheimnis", geheimnis}});
    EXPECT_EQ(poll.status, 200) << poll.koerper;
    return daten(poll).at("token").get<std::string>();
  }
  static long long jetzt() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

  static json pflicht(const std::string& sitzung) {
    const auto a = anfrage("GET", konto_basis + "/pflicht", sitzung);
    EXPECT_EQ(a.status, 200) << a.koerper;
    return daten(a);
  }
  static netz::HttpAntwort festlegen(const std::string& sitzung, const std::string& email) {
    return anfrage("POST", konto_basis + "/festlegen", sitzung,
                   {{"name", "Nova_neu"}, {"email", email}, {"passwort", "sternenstaub-42"},
                    {"volljaehrig", true}, {"datenschutz", true}});
  }
  // Copies the HTTP status into the returned body under "status", so one value carries both.
  static json bestaetigen(const std::string& email, const std::string& code) {
    const auto a = anfrage("POST", konto_basis + "/bestaetigen", std::nullopt,
                           {{"email", email}, {"code", code}, {"geraet", "Launcher · Test"}});
    json j = daten(a);
    j["status"] = a.status;
    return j;
  }
  static void steam_im_browser() {
    ASSERT_EQ(http("POST", standin().ursprung() + "/launcher/steam", "", "application/x-www-form-urlencoded").status,
              200);
  }
};

// A fresh browser session needs an e-mail; after setting it the next step is "bestaetigen" and the
// need is gone for this and later browser sessions. Setting the same address from a new session
// then gives 409.
TEST_F(PflichtTest, BrowserSitzungBrauchtEmailBisSieFestgelegtIst) {
  const std::string sitzung = browser_sitzung();
  const json vorher = pflicht(sitzung);
  EXPECT_EQ(vorher["emailNoetig"], true);
  EXPECT_EQ(vorher["bestaetigungNoetig"], false);
  EXPECT_EQ(vorher["datenschutz"]["url"], standin().ursprung() + "/datenschutz");

  const auto f = festlegen(sitzung, "nova@zenaris.test");
  ASSERT_EQ(f.status, 200) << f.koerper;
  EXPECT_EQ(daten(f)["schritt"], "bestaetigen");
  EXPECT_EQ(pflicht(sitzung)["emailNoetig"], false);
  // Later browser sign-ins are the same player's: nothing left to set.
  EXPECT_EQ(pflicht(browser_sitzung())["emailNoetig"], false);
  // The address is taken now.
  EXPECT_EQ(festlegen(browser_sitzung(), "nova@zenaris.test").status, 409);
}

// Neither an e-mail sign-in token nor a hand-written 40-character token needs anything; without
// any token the route answers 401.
TEST_F(PflichtTest, AndereSitzungenBrauchenNichts) {
  const auto anmeldung = anfrage("POST", konto_basis + "/anmelden", std::nullopt,
                                 {{"email", "demo@zenaris.test"}, {"passwort", "zenaris-demo-1"}, {"geraet", "Test"}});
  ASSERT_EQ(anmeldung.status, 200) << anmeldung.koerper;
  const std::pair<const char*, std::string> faelle[] = {
      {"E-Mail-Anmeldung", daten(anmeldung).at("launcherToken").get<std::string>()},
      {"von Hand geschrieben", std::string(40, 'h')},
  };
  for (const auto& [was, sitzung] : faelle) EXPECT_EQ(pflicht(sitzung)["emailNoetig"], false) << was;
  EXPECT_EQ(anfrage("GET", konto_basis + "/pflicht", std::nullopt).status, 401);
}

// Before confirmation the e-mail sign-in asks for the code. 654321 is refused with 400 and 123456
// is accepted; the account's step is "steam" until the browser links Steam, then "fertig" for the
// account token, a later sign-in and the browser profile.
TEST_F(PflichtTest, FestgelegtesKontoFolgtDemSteamDesBrowsers) {
  const std::string email = "nova@zenaris.test";
  ASSERT_EQ(festlegen(browser_sitzung(), email).status, 200);
  // Not confirmed yet: the e-mail sign-in asks for the code first.
  const auto frueh = anfrage("POST", konto_basis + "/anmelden", std::nullopt,
                             {{"email", email}, {"passwort", "sternenstaub-42"}});
  EXPECT_EQ(daten(frueh)["schritt"], "bestaetigen");
  EXPECT_EQ(bestaetigen(email, "654321")["status"], 400);

  const json b = bestaetigen(email, "123456");
  ASSERT_EQ(b["status"], 200) << b.dump();
  EXPECT_EQ(b["konto"]["schritt"], "steam");
  EXPECT_EQ(b["konto"]["discord"].is_object(), true);
  const std::string kontotoken = b.at("token").get<std::string>();
  EXPECT_EQ(pflicht(b.at("launcherToken").get<std::string>())["emailNoetig"], false);

  steam_im_browser();
  const auto ich = anfrage("GET", konto_basis + "/ich", kontotoken);
  ASSERT_EQ(ich.status, 200);
  EXPECT_EQ(daten(ich)["konto"]["schritt"], "fertig");
  const auto profil = anfrage("GET", "/api/launcher/me", browser_sitzung());
  EXPECT_TRUE(daten(profil)["steam"].is_object());
  const auto spaeter = anfrage("POST", konto_basis + "/anmelden", std::nullopt,
                               {{"email", email}, {"passwort", "sternenstaub-42"}});
  EXPECT_EQ(daten(spaeter)["konto"]["schritt"], "fertig");
}

// A reset brings back the start: the browser player needs an e-mail again and has no Steam, the
// address set before is unknown (401), while the demo account still signs in and is "fertig".
TEST_F(PflichtTest, ZuruecksetzenStelltDenAnfangWiederHer) {
  const std::string email = "nova@zenaris.test";
  ASSERT_EQ(festlegen(browser_sitzung(), email).status, 200);
  ASSERT_EQ(bestaetigen(email, "123456")["status"], 200);
  steam_im_browser();

  standin().zuruecksetzen();
  const std::string sitzung = browser_sitzung();
  EXPECT_EQ(pflicht(sitzung)["emailNoetig"], true);
  EXPECT_TRUE(daten(anfrage("GET", "/api/launcher/me", sitzung))["steam"].is_null());
  EXPECT_EQ(anfrage("POST", konto_basis + "/anmelden", std::nullopt,
                    {{"email", email}, {"passwort", "sternenstaub-42"}})
                .status,
            401);
  const auto demo = anfrage("POST", konto_basis + "/anmelden", std::nullopt,
                            {{"email", "demo@zenaris.test"}, {"passwort", "zenaris-demo-1"}});
  ASSERT_EQ(demo.status, 200);
  EXPECT_EQ(daten(demo)["konto"]["schritt"], "fertig");
}

// Five wrong passwords each give 401; the sixth attempt, right or wrong, gives 429 with
// "retry-after" between 1 and 60. A missing header reads as 0 and fails the first check.
TEST_F(PflichtTest, FuenfFalschePasswoerterSperrenDieAdresseEineMinute) {
  const auto versuch = [](const char* passwort) {
    return anfrage("POST", konto_basis + "/anmelden", std::nullopt,
                   {{"email", "demo@zenaris.test"}, {"passwort", passwort}});
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(versuch("falsch").status, 401) << i;
  // Locked: the right password too is refused, with the seconds left of the minute.
  const auto gesperrt = versuch("zenaris-demo-1");
  ASSERT_EQ(gesperrt.status, 429);
  const int rest = std::stoi(gesperrt.kopf_wert("retry-after").value_or("0"));
  EXPECT_GT(rest, 0);
  EXPECT_LE(rest, 60);
  // The lock belongs to the address; another one signs in.
  EXPECT_EQ(anfrage("POST", konto_basis + "/anmelden", std::nullopt, {{"email", "x@zenaris.test"}, {"passwort", "y"}}).status,
            401);
  // The reset also clears the lock.
  standin().zuruecksetzen();
  EXPECT_EQ(versuch("zenaris-demo-1").status, 200);
}

// A self-registered account starts at step "discord" with no Steam. Its Steam link begins at
// /api/launcher/steam, whose URL carries an id that the page repeats in its form; posting that id
// links Steam to this account only, not to the browser player.
TEST_F(PflichtTest, EigenesKontoVerknuepftSeinSteamImBrowser) {
  const std::string email = "neu@zenaris.test";
  const auto r = anfrage("POST", konto_basis + "/registrieren", std::nullopt,
                         {{"name", "Neuling"}, {"email", email}, {"passwort", "sternenstaub-42"},
                          {"volljaehrig", true}, {"datenschutz", true}});
  ASSERT_EQ(r.status, 200) << r.koerper;
  const json b = bestaetigen(email, "123456");
  ASSERT_EQ(b["status"], 200) << b.dump();
  EXPECT_EQ(b["konto"]["schritt"], "discord");
  const std::string sitzung = b.at("launcherToken").get<std::string>();
  EXPECT_TRUE(daten(anfrage("GET", "/api/launcher/me", sitzung))["steam"].is_null());

  const auto start = anfrage("POST", "/api/launcher/steam", sitzung);
  ASSERT_EQ(start.status, 200);
  const std::string url = daten(start).at("url").get<std::string>();
  const std::string praefix = standin().ursprung() + "/launcher/steam?id=";
  ASSERT_TRUE(url.starts_with(praefix)) << url;
  const auto seite = http("GET", url);
  EXPECT_NE(seite.koerper.find("value=\"" + url.substr(praefix.size()) + "\""), std::string::npos);
  ASSERT_EQ(http("POST", standin().ursprung() + "/launcher/steam", "id=" + url.substr(praefix.size()),
                 "application/x-www-form-urlencoded")
                .status,
            200);

  EXPECT_TRUE(daten(anfrage("GET", "/api/launcher/me", sitzung))["steam"].is_object());
  const auto ich = anfrage("GET", konto_basis + "/ich", b.at("token").get<std::string>());
  EXPECT_EQ(daten(ich)["konto"]["steam"].is_object(), true);
  // The Discord player's Steam is his own.
  EXPECT_TRUE(daten(anfrage("GET", "/api/launcher/me", browser_sitzung()))["steam"].is_null());
}

// "/_profil" without "spieler" or "sitzung" changes the player whose session signed in
// last, by e-mail or in the browser (Nova before any sign-in and after a reset); a
// binding by hand is no sign-in, and a named player or session is still the one changed.
TEST_F(PflichtTest, ProfilOhneNamenTrifftDieLetzteAnmeldung) {
  // Falls back to 40 'x' characters when no launcherToken comes back, so a failed sign-in still
  // yields a string.
  const auto email_sitzung = [](const char* email) {
    const auto a = anfrage("POST", konto_basis + "/anmelden", std::nullopt,
                           {{"email", email}, {"passwort", "zenaris-demo-1"}});
    EXPECT_EQ(a.status, 200) << a.koerper;
    return daten(a).value("launcherToken", std::string(40, 'x'));
  };
  const auto profil = [](const json& aenderung) {
    const auto a = anfrage("POST", "/_profil", std::nullopt, aenderung);
    EXPECT_EQ(a.status, 200) << a.koerper;
    return daten(a)["discord"]["name"];
  };
  const auto zustand = [](const std::string& sitzung) {
    return daten(anfrage("GET", "/api/launcher/me", sitzung))["bewerbung"]["status"];
  };

  // Before any sign-in the change lands on Nova.
  EXPECT_EQ(profil({{"zustand", "abstimmung"}}), "Nova");
  const std::string nova = email_sitzung("demo@zenaris.test");
  const std::string kira = email_sitzung("kira@zenaris.test");
  // After Kira's e-mail sign-in she is the last one, and only her state changes.
  EXPECT_EQ(profil({{"zustand", "abgelehnt"}}), "Kira Solenne");
  EXPECT_EQ(zustand(kira), "abgelehnt");
  EXPECT_EQ(zustand(nova), "abstimmung");

  // The browser sign-in is Nova's.
  const std::string browser = browser_sitzung();
  // The browser sign-in is now the last one, so Nova is changed again and Kira keeps her state.
  EXPECT_EQ(profil({{"zustand", "neu"}}), "Nova");
  EXPECT_EQ(zustand(browser), "neu");
  EXPECT_EQ(zustand(kira), "abgelehnt");

  // Named players and sessions as before.
  EXPECT_EQ(profil({{"spieler", "1101"}, {"zustand", "gespraech"}}), "Kira Solenne");
  EXPECT_EQ(profil({{"sitzung", kira}, {"zustand", "angenommen"}}), "Kira Solenne");
  EXPECT_EQ(zustand(kira), "angenommen");
  EXPECT_EQ(zustand(nova), "neu");

  const std::string von_hand(40, 'm');
  ASSERT_EQ(http("POST", standin().ursprung() + "/_spieler", json{{"sitzung", von_hand}, {"spieler", "1103"}}.dump())
                .status,
            204);
  // The binding of 1103 by hand is no sign-in, so Nova from the browser stays the one changed, and
  // the bound session's state remains "neu".
  EXPECT_EQ(profil({{"zustand", "frei"}}), "Nova");
  EXPECT_EQ(zustand(von_hand), "neu");

  email_sitzung("kira@zenaris.test");
  standin().zuruecksetzen();
  // Kira signed in just before the reset, yet afterwards the change lands on Nova again.
  EXPECT_EQ(profil({{"zustand", "abgelehnt"}}), "Nova");
}

}  // namespace
}  // namespace zn::test
