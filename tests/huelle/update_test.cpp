// The self-update against the stand-in's manifests and signed files.
#include <gtest/gtest.h>

#include <cstdio>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "huelle/gemeinsam/aktualisierer.hpp"
#include "huelle/gemeinsam/update.hpp"

namespace zn {
namespace {

std::vector<std::string> endpunkte(const test::Standin& s) {
  return {s.ursprung() + "/launcher/latest.json", s.ursprung() + "/zenaris-vorschau/launcher/latest.json"};
}

std::string schluessel(const test::Standin& s) { return test::http("GET", s.ursprung() + "/_update/schluessel").koerper; }

void anbieten(const test::Standin& s, const json& angebot) {
  ASSERT_EQ(test::http("POST", s.ursprung() + "/_update", angebot.dump()).status, 204);
}

// Runs the installed program and collects everything it prints, to tell which version now sits at
// the path. If popen fails, the result is an empty string.
std::string programm_ausgabe(const std::filesystem::path& p) {
  std::string aus;
  if (FILE* f = ::popen(p.c_str(), "r")) {
    char puffer[256];
    while (std::fgets(puffer, sizeof puffer, f)) aus += puffer;
    ::pclose(f);
  }
  return aus;
}

// The stand-in and an installed program that an update replaces.
struct Installation {
  test::Standin s;
  test::TempOrdner t;
  // Declared after t, so t is already built when the program path is formed from it; the member
  // order matters here.
  std::filesystem::path programm = t / "zenaris-launcher";
  // Every case starts with a small script that prints alt. A failed update is then detected by the
  // file content still being equal to alt.
  Installation() { EXPECT_TRUE(datei_schreiben(programm, alt)); }
  static constexpr std::string_view alt = "#!/bin/sh\necho alt\n";
};

// version_vergleichen returns 1, 0 or -1. Metadata after + is ignored, and a shorter version still
// compares ("0.9" beats "0.8.13"). Text that is not a version compares equal to 0.0.0.
TEST(Update, VersionenVergleichen) {
  struct Fall {
    const char* a;
    const char* b;
    int erwartet;
  } faelle[] = {{"0.8.14", "0.8.13", 1}, {"0.8.13", "0.8.13", 0}, {"0.8.9", "0.8.13", -1},
                {"1.0.0-beta", "0.9.9", 1}, {"0.8.13+abc", "0.8.13", 0}, {"0.9", "0.8.13", 1}, {"x", "0.0.0", 0}};
  for (const auto& f : faelle) EXPECT_EQ(version_vergleichen(f.a, f.b), f.erwartet) << f.a << " " << f.b;
}

TEST(Update, NeuereVersionWirdAngebotenAeltereNicht) {
  test::Standin s;
  anbieten(s, {{"version", "0.8.14"}, {"pflicht", true}, {"min_version", "0.8.14"}});
  auto r = update_pruefen(endpunkte(s), "0.8.13");
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->version, "0.8.14");
  EXPECT_EQ((*r)->aktuelle_version, "0.8.13");
  EXPECT_EQ((*r)->notizen, "- Schnellerer Start\n- Neue Kasse");
  EXPECT_EQ((*r)->datum, "2026-12-14T08:00:00Z");
  // roh keeps the whole manifest, so fields such as pflicht and min_version still reach the
  // caller.
  EXPECT_EQ((*r)->roh["pflicht"], true);
  EXPECT_EQ((*r)->roh["min_version"], "0.8.14");
  // The updater uses a client of its own, without the launcher's user agent.
  for (const auto& e : s.protokoll("/launcher/latest.json")) {
    EXPECT_NE(e["kopf"].value("user-agent", ""), "ZENARIS-Launcher/0.8.13");
  }

  // An offer that is equal to or older than the current version gives a success that holds no
  // offer, not an error.
  for (const char* version : {"0.8.13", "0.8.12"}) {
    anbieten(s, {{"version", version}});
    auto alt = update_pruefen(endpunkte(s), "0.8.13");
    ASSERT_TRUE(alt) << alt.error();
    EXPECT_FALSE(alt->has_value()) << version;
  }
}

TEST(Update, ZweiterEndpunktWennDerErsteNichtAntwortet) {
  test::Standin s;
  anbieten(s, {{"version", "0.8.14"}});
  // A 503 on the first endpoint makes update_pruefen move on. The protocol shows the second
  // endpoint was asked exactly once.
  s.steuern({{"pfad", "/launcher/latest.json"}, {"status", 503}});
  auto r = update_pruefen(endpunkte(s), "0.8.13");
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ(s.protokoll("/zenaris-vorschau/launcher/latest.json").size(), 1u);

  s.steuern({{"pfad", "/launcher/latest.json"}, {"status", 503}});
  // The first endpoint fails again, and the second now answers 200 with a body that is not JSON.
  // With neither endpoint usable, the whole check fails.
  s.steuern({{"pfad", "/zenaris-vorschau/launcher/latest.json"}, {"status", 200}, {"koerper", "kein json"}});
  EXPECT_FALSE(update_pruefen(endpunkte(s), "0.8.13"));
}

TEST(Update, LadenPruefenUndInstallieren) {
  Installation i;
  auto& [s, t, programm] = i;
  anbieten(s, {{"version", "0.8.14"}, {"groesse", 700000}});
  auto angebot = update_pruefen(endpunkte(s), "0.8.13");
  ASSERT_TRUE(angebot && angebot->has_value());

  std::vector<UpdateFortschritt> ereignisse;
  // The callback first receives Started with the full length, then Progress events whose lengths
  // add up to the size, then Finished.
  auto daten = update_laden(**angebot, schluessel(s), [&](const UpdateFortschritt& f) { ereignisse.push_back(f); });
  ASSERT_TRUE(daten) << daten.error();
  EXPECT_EQ(daten->size(), 700000u);
  // At least three events are needed: Started, one or more Progress, and Finished. The loop below
  // sums only the events between the first and the last.
  ASSERT_GE(ereignisse.size(), 3u);
  EXPECT_EQ(ereignisse.front().ereignis, "Started");
  EXPECT_EQ(ereignisse.front().laenge, 700000u);
  EXPECT_EQ(ereignisse.back().ereignis, "Finished");
  std::uint64_t summe = 0;
  for (std::size_t i = 1; i + 1 < ereignisse.size(); ++i) {
    EXPECT_EQ(ereignisse[i].ereignis, "Progress");
    summe += ereignisse[i].laenge;
  }
  EXPECT_EQ(summe, 700000u);

  // The downloaded file replaces the program, and no file named after the program with .tmp is
  // left beside it.
  ASSERT_TRUE(update_installieren(programm, *daten));
  EXPECT_EQ(programm_ausgabe(programm), "ZENARIS Launcher 0.8.14\n");
  EXPECT_FALSE(std::filesystem::exists(programm.string() + ".tmp"));
}

TEST(Update, SchlechteDownloadsAendernNichts) {
  Installation i;
  auto& [s, t, programm] = i;
  struct Fall {
    const char* name;
    json angebot;
    json fehler_regel;
    std::string schluessel;
    const char* fehlertext;
  };
  const Fall faelle[] = {
      {"manipuliert", {{"manipuliert", true}}, nullptr, schluessel(s), "minisign: Signatur ungültig"},
      {"falscher Schlüssel", {{"falscher_schluessel", true}}, nullptr, schluessel(s), "minisign: Signatur stammt von"},
      {"abgeschnitten", json::object(), {{"pfad", "/launcher/dateien/zenaris-launcher-0.8.14"}, {"abbrechen", true}},
       schluessel(s), "Download"},
      {"kein Schlüssel konfiguriert", json::object(), nullptr, "", "minisign:"},
  };
  for (const auto& f : faelle) {
    anbieten(s, f.angebot);
    if (!f.fehler_regel.is_null()) s.steuern(f.fehler_regel);
    auto angebot = update_pruefen(endpunkte(s), "0.8.13");
    // Every bad case still passes the manifest check; the fault lies only in the download or in
    // the key.
    ASSERT_TRUE(angebot && angebot->has_value()) << f.name;
    bool fertig = false;
    auto daten = update_laden(**angebot, f.schluessel, [&](const UpdateFortschritt& e) {
      if (e.ereignis == "Finished") fertig = true;
    });
    ASSERT_FALSE(daten) << f.name;
    // Only the start of the error text is compared. For example, a cut-off transfer must start
    // with "Download", and an empty key with "minisign:".
    EXPECT_TRUE(daten.error().starts_with(f.fehlertext)) << f.name << ": " << daten.error();
    EXPECT_FALSE(fertig) << f.name;
    EXPECT_EQ(datei_lesen(programm).value(), Installation::alt) << f.name;
    s.zuruecksetzen();
  }
}

// Aktualisierer runs the page's updater:check, updater:download and updater:install operations,
// tied together by the id that check returns.
TEST(Update, AktualisiererFuehrtDieSeitenoperationenAus) {
  Installation i;
  auto& [s, t, programm] = i;
  anbieten(s, {{"version", "0.8.20"}, {"groesse", 1000000}});
  Konfiguration k = konfiguration_mit_diensten(konfiguration_standard(), s.ursprung());
  // The key must be set here; with an empty key the download fails with a minisign error, as the
  // bad-download cases show.
  k.update_schluessel = schluessel(s);
  Aktualisierer a(k, programm);
  std::vector<json> ereignisse;
  auto melden = [&](const json& p) { ereignisse.push_back(p); };

  auto gefunden = a.ausfuehren("updater:check", json::object(), melden);
  ASSERT_TRUE(gefunden) << gefunden.error();
  EXPECT_EQ((*gefunden)["version"], "0.8.20");
  EXPECT_EQ((*gefunden)["currentVersion"], "0.8.13");
  EXPECT_EQ((*gefunden)["rawJson"]["pflicht"], false);
  const std::string id = (*gefunden)["id"];

  // Install fails with a fixed message until the same id has been downloaded.
  auto vorzeitig = a.ausfuehren("updater:install", {{"update", id}}, melden);
  ASSERT_FALSE(vorzeitig);
  EXPECT_EQ(vorzeitig.error(), "Update ist nicht geladen");

  auto geladen = a.ausfuehren("updater:download", {{"update", id}, {"lauf", "l1"}}, melden);
  ASSERT_TRUE(geladen) << geladen.error();
  // The download's answer gives the number of events sent through melden. Each event carries the
  // given lauf value l1, and the Progress chunk lengths add up to the offered 1000000.
  EXPECT_EQ((*geladen)["ereignisse"], ereignisse.size());
  EXPECT_EQ(ereignisse.front()["event"], "Started");
  EXPECT_EQ(ereignisse.front()["data"]["contentLength"], 1000000);
  EXPECT_EQ(ereignisse.back()["event"], "Finished");
  std::uint64_t summe = 0;
  for (const auto& e : ereignisse) {
    EXPECT_EQ(e["lauf"], "l1");
    if (e["event"] == "Progress") summe += e["data"]["chunkLength"].get<std::uint64_t>();
  }
  EXPECT_EQ(summe, 1000000u);

  ASSERT_TRUE(a.ausfuehren("updater:install", {{"update", id}}, melden));
  EXPECT_EQ(programm_ausgabe(programm), "ZENARIS Launcher 0.8.20\n");
  // An id that check never returned is refused.
  EXPECT_FALSE(a.ausfuehren("updater:download", {{"update", "unbekannt"}, {"lauf", "l2"}}, melden));
}

}  // namespace
}  // namespace zn
