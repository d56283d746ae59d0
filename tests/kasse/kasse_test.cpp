// The checkout commands over the shell interface, and the bridge's answer without
// windows.
#include <gtest/gtest.h>

#include "basis/datei.hpp"
#include "bericht/log.hpp"
#include "hilfe/hilfe.hpp"
#include "huelle/gemeinsam/navigation.hpp"
#include "kasse/kasse.hpp"
#include "laufzeit/datenordner.hpp"
#include "plattform/fake.hpp"

namespace zn {
namespace {

// A shell that keeps its windows as labels and records what it was asked.
class FensterHuelle final : public Huelle {
 public:
  // Starts with only main open, so a checkout window gets main as its owner unless a test clears
  // this list.
  std::vector<std::string> fenster{"main"};
  std::vector<FensterAuftrag> erstellt;
  std::vector<std::string> geschlossen;

  bool fenster_da(std::string_view l) override { return std::ranges::find(fenster, l) != fenster.end(); }
  Ergebnis<bool> fenster_hat_fokus(std::string_view) override { return true; }
  Ergebnis<> fenster_aufmerksamkeit(std::string_view) override { return {}; }
  Ergebnis<> fenster_wiederherstellen(std::string_view) override { return {}; }
  Ergebnis<> fenster_zeigen(std::string_view) override { return {}; }
  Ergebnis<> fenster_fokussieren(std::string_view) override { return {}; }
  // Refuses a label that is already open. A second checkout open therefore only succeeds if the
  // command closes the old window first.
  Ergebnis<> fenster_erstellen(const FensterAuftrag& a) override {
    if (fenster_da(a.label)) return fehler("existiert");
    erstellt.push_back(a);
    fenster.push_back(a.label);
    return {};
  }
  // Records every close and drops the label, so fenster_da returns false for it afterwards.
  Ergebnis<> fenster_schliessen(std::string_view l) override {
    geschlossen.emplace_back(l);
    std::erase(fenster, std::string(l));
    return {};
  }
  Ergebnis<> hinweis_zeigen(const std::string&, const std::string&) override { return {}; }
  void ereignis_senden(std::string_view, const geordnet&) override {}
};

// Points the data folder at its own temp folder and resets it again at the end, so the launcher
// log written by commands lands where the test reads it.
struct Aufbau {
  test::TempOrdner daten;
  FensterHuelle huelle;
  plattform::FakePlattform plattform;
  Konfiguration konfig = konfiguration_standard();
  Laufzeit laufzeit;
  Umgebung u{huelle, plattform, konfig, laufzeit};
  Aufbau() {
    // Resets first, in case an earlier test left a data folder set.
    test::datenordner_zuruecksetzen();
    datenordner_setzen(daten.pfad());
  }
  ~Aufbau() { test::datenordner_zuruecksetzen(); }
  // Only the url key is copied into the command's arguments; any other key in args is ignored.
  Ergebnis<Wert> rufen(Koerper k, const json& args = json::object()) {
    Argumente a;
    if (args.contains("url")) a.setzen("url", args["url"]);
    return k(a, u);
  }
};

// Assumes a successful result that holds json; callers check for success first.
json wert(const Ergebnis<Wert>& e) { return std::get<json>(*e); }

TEST(Kasse, OeffnenErstelltDasFensterMitSeinenEinstellungen) {
  Aufbau a;
  // The allowed domain is set by each test rather than taken from the built-in configuration.
  a.konfig.kasse_domain = "checkout.tebex.io";
  auto r = a.rufen(befehl_kasse_oeffnen, {{"url", "https://Checkout.tebex.io/pay/1"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(wert(r).is_null());
  ASSERT_EQ(a.huelle.erstellt.size(), 1u);
  const FensterAuftrag& f = a.huelle.erstellt[0];
  EXPECT_EQ(f.label, "kasse");
  // The host is stored lowered, as the address check returns it.
  EXPECT_EQ(f.url, "https://checkout.tebex.io/pay/1");
  EXPECT_EQ(f.titel, "ZENARIS · Kasse");
  // The window is 560 by 780, with a minimum of 420 by 560.
  EXPECT_EQ(std::tie(f.breite, f.hoehe, f.min_breite, f.min_hoehe), std::make_tuple(560, 780, 420, 560));
  EXPECT_EQ(f.besitzer, "main");
  // Compared by function address: the window must get exactly the checkout navigation filter.
  EXPECT_EQ(f.navigationsfilter, &kasse_navigation_pruefen);
  // Read from the test's own data folder. value_or("") turns a missing log into a failed find.
  EXPECT_NE(datei_lesen(a.daten / "launcher.log").value_or("").find("Kasse geöffnet"), std::string::npos);

  EXPECT_EQ(wert(a.rufen(befehl_kasse_offen)), true);
  // A second open replaces the first: the old one is asked to close first.
  ASSERT_TRUE(a.rufen(befehl_kasse_oeffnen, {{"url", "https://checkout.tebex.io/pay/2"}}));
  // Before creating the new window, the second open closed kasse exactly once.
  EXPECT_EQ(a.huelle.geschlossen, std::vector<std::string>{"kasse"});
  EXPECT_EQ(a.huelle.erstellt.back().url, "https://checkout.tebex.io/pay/2");

  // Closing returns true when a window was open and false when none was, as the repeated close
  // shows.
  EXPECT_EQ(wert(a.rufen(befehl_kasse_schliessen)), true);
  EXPECT_EQ(wert(a.rufen(befehl_kasse_offen)), false);
  EXPECT_EQ(wert(a.rufen(befehl_kasse_schliessen)), false);
}

TEST(Kasse, FalscheAdresseOeffnetNichts) {
  Aufbau a;
  a.konfig.kasse_domain = "checkout.tebex.io";
  // Plain http, a lookalike host and text that is not an address all fail with the error adresse,
  // and none of them creates a window.
  for (const char* url : {"http://checkout.tebex.io/", "https://checkout.tebex.io.x.de/", "kaputt"}) {
    auto r = a.rufen(befehl_kasse_oeffnen, {{"url", url}});
    ASSERT_FALSE(r) << url;
    EXPECT_EQ(r.error(), "adresse");
  }
  EXPECT_TRUE(a.huelle.erstellt.empty());
}

// With no main window, the checkout window is created with an empty owner.
TEST(Kasse, OhneHauptfensterOhneBesitzer) {
  Aufbau a;
  a.huelle.fenster.clear();
  a.konfig.kasse_domain = "checkout.tebex.io";
  ASSERT_TRUE(a.rufen(befehl_kasse_oeffnen, {{"url", "https://checkout.tebex.io/"}}));
  EXPECT_EQ(a.huelle.erstellt.at(0).besitzer, "");
}

// The bridge shows no windows; it records the checkout window with its address (the page
// tests read it at GET /_fenster) until it is closed.
TEST(Kasse, DieBrueckeMerktSichDasKassenfenster) {
  test::Standin s;
  test::Bruecke b(s.ursprung());
  EXPECT_EQ(b.aufrufen("kasse_offen").wert, false);
  auto r = b.aufrufen("kasse_oeffnen", {{"url", "https://checkout.tebex.io/pay"}});
  ASSERT_TRUE(r.ok) << r.fehler;
  EXPECT_EQ(b.aufrufen("kasse_offen").wert, true);
  // The body is compared as exact JSON text, mapping the window label to its address.
  EXPECT_EQ(test::http("GET", b.ursprung() + "/_fenster").koerper, json({{"kasse", "https://checkout.tebex.io/pay"}}).dump());
  EXPECT_EQ(b.aufrufen("kasse_schliessen").wert, true);
  EXPECT_EQ(b.aufrufen("kasse_offen").wert, false);
}

}  // namespace
}  // namespace zn
