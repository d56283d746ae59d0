#include <gtest/gtest.h>

#include <fstream>

#include "vorab_kern/pruefung.hpp"
#include "vorab_kern/vorab_hilfe.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;
using test::VorabLauf;

// Unwraps a run that must end in a plan; an error or a final message throws, which gtest reports
// as a test failure naming the error or the phase.
Planung geplant(Ergebnis<std::variant<VorabMeldung, Planung>> r) {
  if (!r) throw std::runtime_error("Lauf endete mit " + r.error());
  if (auto* m = std::get_if<VorabMeldung>(&*r)) throw std::runtime_error("Lauf endete mit Phase " + m->phase);
  return std::get<Planung>(std::move(*r));
}

// The counterpart of `geplant`: accepts only a run that ended with a message and throws if it
// planned jobs instead.
VorabMeldung beendet(Ergebnis<std::variant<VorabMeldung, Planung>> r) {
  if (!r) throw std::runtime_error("Lauf endete mit " + r.error());
  if (std::holds_alternative<Planung>(*r)) throw std::runtime_error("Lauf plante Aufträge");
  return std::get<VorabMeldung>(std::move(*r));
}

// Gives a fixed placeholder when there is no error, so an `EXPECT_EQ` against an expected error
// text prints a readable mismatch instead of failing on access.
std::string fehlertext(const Ergebnis<std::variant<VorabMeldung, Planung>>& r) {
  return r ? std::string("(kein Fehler)") : r.error();
}

// Two entries: "karte" with four files of 5000, 0, 70000 and 5000 bytes, and the package "autos"
// with one 1234-byte file. Since file 3 repeats file 0's content, there are five files but only
// four distinct digests.
inhalt::Plan zwei_packs() {
  inhalt::Plan plan{11, {inhalt::pack_plan("karte", {5000, 0, 70000, 5000}), inhalt::pack_plan("autos", {1234})}};
  plan.packs[0].gleich = {{3, 0}};  // the fourth file carries the first one's content
  plan.packs[1].paket = true;
  return plan;
}

TEST(VorabLauf, LeeresZielPlantJedeDatei) {
  VorabLauf l(zwei_packs());
  const Planung p = geplant(vorab_planen(l.konfig()));

  // One job per distinct digest; equal content gets two targets.
  const auto& karte = l.erzeugt.packs[0];
  const auto& autos = l.erzeugt.packs[1];
  // Four jobs: three distinct digests in "karte", the 0-byte file included, plus one in "autos".
  ASSERT_EQ(p.auftraege.size(), 4u);
  const LadeAuftrag& doppelt = p.auftraege.at(karte.dateien[0].blake3);
  ASSERT_EQ(doppelt.ziele.size(), 2u);
  EXPECT_EQ(doppelt.gepackt, karte.dateien[0].gepackt);
  // Targets keep the manifest's file order, so the first file's path comes before the duplicate's.
  EXPECT_EQ(doppelt.ziele[0].ziel, *l.ziel / "karte" / karte.dateien[0].pfad);
  EXPECT_EQ(doppelt.ziele[1].ziel, *l.ziel / "karte" / karte.dateien[3].pfad);
  const LadeAuftrag& paket = p.auftraege.at(autos.dateien[0].blake3);
  ASSERT_EQ(paket.ziele.size(), 1u);
  // A package target is keyed "paket." plus the entry name and lies under the package folder, not
  // the target folder.
  EXPECT_EQ(paket.ziele[0].schluessel, "paket.autos");
  EXPECT_EQ(paket.ziele[0].ziel, *l.pakete / "autos" / autos.dateien[0].pfad);
  EXPECT_EQ(p.basis, l.standin.ursprung() + "/vorab/inhalt");
  EXPECT_EQ(p.arbeitsordner, l.ordner.pfad() / "spiel" / "Server" / ".zenaris-vorab");
  EXPECT_TRUE(fs::is_directory(p.arbeitsordner));
  // Files are counted, not digests: 4 in "karte" plus 1 in "autos" gives 5.
  EXPECT_EQ(p.meldung.zu_pruefen, 5u);
  EXPECT_EQ(p.meldung.bytes_zu_pruefen, karte.groesse + autos.groesse);
  EXPECT_EQ(p.meldung.geprueft, 5u);
  EXPECT_EQ(p.meldung.liste_fertig, 2u);

  // The state files exist but claim nothing: no file of either entry is there yet.
  EXPECT_EQ(l.stand("karte").version, 0u);
  EXPECT_EQ(l.stand("paket.autos").version, 0u);
  EXPECT_TRUE(fs::exists(l.stand_ordner / "stand" / "paket.autos.json"));
  EXPECT_EQ(l.anfragen("/vorab/inhalt/manifeste/pakete/autos.json.zst"), 1u);

  // The whole run goes on through the download phase to its end.
  auto lauf = vorab_kern_lauf(l.konfig());
  ASSERT_TRUE(lauf) << lauf.error();
  EXPECT_EQ(lauf->phase, "fertig");
}

TEST(VorabLauf, VollstaendigeInstallationWirdAufgezeichnetUndDannOhneHashenBestaetigt) {
  VorabLauf l(zwei_packs());
  l.installieren();
  // First run: sizes match and nothing is recorded: accepted and recorded, no jobs.
  const VorabMeldung erst = beendet(vorab_planen(l.konfig()));
  EXPECT_EQ(erst.phase, "fertig");
  const Stand s = l.stand("karte");
  EXPECT_EQ(s.version, 1u);
  EXPECT_EQ(s.fingerabdruck, l.erzeugt.packs[0].fingerabdruck);
  ASSERT_EQ(s.dateien.size(), 4u);
  const auto& d2 = l.erzeugt.packs[0].dateien[2];
  EXPECT_EQ(s.dateien.at(d2.pfad).blake3, d2.blake3);
  EXPECT_EQ(l.stand("paket.autos").version, 1u);

  // Replace one file's content, keeping size and time: a hash would notice it.
  const fs::path datei = *l.ziel / "karte" / d2.pfad;
  const auto zeit = fs::last_write_time(datei);
  std::string anders(d2.groesse, 'x');
  // Same size, other bytes; restoring the old write time below leaves size and time unchanged, so
  // only hashing could notice.
  std::ofstream(datei, std::ios::binary | std::ios::trunc) << anders;
  fs::last_write_time(datei, zeit);

  l.standin.zuruecksetzen();
  l.meldungen.clear();
  const VorabMeldung zweit = beendet(vorab_planen(l.konfig()));
  EXPECT_EQ(zweit.phase, "fertig");
  // No manifest is listed at all: both entries are confirmed from their recorded state, which the
  // zero fetch counts below confirm.
  EXPECT_EQ(zweit.liste_gesamt, 0u);
  EXPECT_EQ(l.anfragen("/vorab/inhalt/manifeste/karte.json.zst"), 0u);
  EXPECT_EQ(l.anfragen("/vorab/inhalt/manifeste/pakete/autos.json.zst"), 0u);
  const auto meldungen = l.gemeldet();
  const auto letzte_bestand = std::find_if(meldungen.rbegin(), meldungen.rend(),
                                           [](const VorabMeldung& m) { return m.text == "vorhanden"; });
  ASSERT_NE(letzte_bestand, meldungen.rend());
  // Two entries with five files in all are confirmed.
  EXPECT_EQ(letzte_bestand->vorhanden_gesamt, 2u);
  EXPECT_EQ(letzte_bestand->vorhanden_fertig, 2u);
  EXPECT_EQ(letzte_bestand->vorhanden_dateien, 5u);
}

TEST(VorabLauf, GeaenderteDateiWirdGehashtUndGeplant) {
  VorabLauf l(zwei_packs());
  l.installieren();
  beendet(vorab_planen(l.konfig()));

  // Same size, other content and another time: the inventory does not confirm the
  // entry, the verification hashes the file and plans it.
  const auto& d2 = l.erzeugt.packs[0].dateien[2];
  const fs::path datei = *l.ziel / "karte" / d2.pfad;
  std::ofstream(datei, std::ios::binary | std::ios::trunc) << std::string(d2.groesse, 'x');
  // The time is given in seconds; the state records it in nanoseconds, so 1'600'000'000 s becomes
  // 1'600'000'000'000'000'000.
  test::zeit_setzen(datei, 1'600'000'000);

  const Planung p = geplant(vorab_planen(l.konfig()));
  ASSERT_EQ(p.auftraege.size(), 1u);
  EXPECT_EQ(p.auftraege.begin()->first, d2.blake3);
  EXPECT_EQ(p.auftraege.begin()->second.ziele.at(0).ziel, datei);
  EXPECT_EQ(l.anfragen("/vorab/inhalt/manifeste/pakete/autos.json.zst"), 1u);  // confirmed: fetched once only
  // The entry is incomplete on disk, so its state claims no version; the changed file
  // is recorded as found wrong, as it stands.
  const Stand s = l.stand("karte");
  EXPECT_EQ(s.version, 0u);
  EXPECT_EQ(s.dateien.size(), 4u);
  // The changed file is stored with its size, its time and the marker "falsch" in place of a
  // digest.
  EXPECT_EQ(s.dateien.at(d2.pfad), (StandDatei{d2.groesse, 1'600'000'000'000'000'000ull, "falsch"}));
}

TEST(VorabLauf, FremdeDateiBleibtUnberuehrt) {
  inhalt::Plan plan{5, {inhalt::pack_plan("stadt", {100, 200})}};
  const std::int64_t erstellt = 1'700'000'000;
  plan.packs[0].erstellt = erstellt;
  VorabLauf l(plan);
  l.installieren();
  const auto& dateien = l.erzeugt.packs[0].dateien;
  const fs::path alt = *l.ziel / "stadt" / dateien[0].pfad;
  const fs::path fremd = *l.ziel / "stadt" / dateien[1].pfad;
  // Per these two files the limit is 120 s after `erstellt`: at +120 a file is judged against the
  // manifest, at +121 it counts as someone else's and is left alone.
  test::zeit_setzen(alt, erstellt + 120);  // not later than erstellt + 120 s: judged normally
  std::ofstream(fremd, std::ios::binary | std::ios::trunc) << "von jemand anderem";
  test::zeit_setzen(fremd, erstellt + 121);

  const VorabMeldung m = beendet(vorab_planen(l.konfig()));
  EXPECT_EQ(m.phase, "fertig");
  EXPECT_EQ(datei_lesen(fremd).value(), "von jemand anderem");
  const Stand s = l.stand("stadt");
  EXPECT_EQ(s.dateien.at(dateien[1].pfad).blake3, "fremd");
  // 18 is the length of "von jemand anderem"; a foreign file is recorded with its own size and the
  // marker "fremd".
  EXPECT_EQ(s.dateien.at(dateien[1].pfad).groesse, 18u);
  EXPECT_EQ(s.dateien.at(dateien[0].pfad).blake3, dateien[0].blake3);
  // The entry still reaches version 1: the foreign file does not make it incomplete.
  EXPECT_EQ(s.version, 1u);
}

// Both manifests are refused three times each; after three index fetches the run gives up with
// "schein", and "karte" is requested once per index fetch.
TEST(VorabLauf, AbgelehnteManifesteEndenNachDreiIndexAbrufenMitSchein) {
  VorabLauf l(zwei_packs());
  l.standin.steuern({{"pfad", "/vorab/inhalt/manifeste/karte.json.zst"}, {"status", 403}, {"anzahl", 3}});
  l.standin.steuern({{"pfad", "/vorab/inhalt/manifeste/pakete/autos.json.zst"}, {"status", 401}, {"anzahl", 3}});
  const auto r = vorab_planen(l.konfig());
  EXPECT_EQ(fehlertext(r), "schein");
  EXPECT_EQ(l.index_abrufe.load(), 3);
  EXPECT_EQ(l.anfragen("/vorab/inhalt/manifeste/karte.json.zst"), 3u);
}

// One refusal costs one extra index fetch; the second pass requests only "karte" again, since
// "autos" already arrived.
TEST(VorabLauf, EinmalAbgelehntDannGeholt) {
  VorabLauf l(zwei_packs());
  l.standin.steuern({{"pfad", "/vorab/inhalt/manifeste/karte.json.zst"}, {"status", 401}});
  const Planung p = geplant(vorab_planen(l.konfig()));
  EXPECT_EQ(p.auftraege.size(), 4u);
  EXPECT_EQ(l.index_abrufe.load(), 2);
  // The second pass fetches only what is still missing.
  EXPECT_EQ(l.anfragen("/vorab/inhalt/manifeste/pakete/autos.json.zst"), 1u);
  EXPECT_EQ(l.anfragen("/vorab/inhalt/manifeste/karte.json.zst"), 2u);
}

// Each case prepares one manifest failure and gives the exact error text the planning must end
// with.
TEST(VorabLauf, ManifestFehler) {
  struct Fall {
    const char* name;
    std::function<void(VorabLauf&)> vorbereiten;
    std::string erwartet;
  };
  const Fall faelle[] = {
      {"404", [](VorabLauf& l) {
         l.standin.steuern({{"pfad", "/vorab/inhalt/manifeste/karte.json.zst"}, {"status", 404}});
       }, "manifest karte: status 404"},
      {"fremder Pack", [](VorabLauf& l) {
         auto plan = zwei_packs();
         plan.packs[0].manifest_pack = "andere";
         l.inhalt_setzen(plan);
       }, "manifest_pack"},
      {"kein zstd", [](VorabLauf& l) {
         l.standin.steuern({{"pfad", "/vorab/inhalt/manifeste/karte.json.zst"}, {"status", 200},
                            {"koerper", R"({"pack":"karte"})"}});
       }, "manifest karte: zstd: Unknown frame descriptor"},
      {"keine Antwort", [](VorabLauf& l) {
         l.standin.steuern({{"pfad", "/vorab/inhalt/manifeste/karte.json.zst"}, {"abbrechen", true}});
       }, "offline"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    VorabLauf l(zwei_packs());
    f.vorbereiten(l);
    EXPECT_EQ(fehlertext(vorab_planen(l.konfig())), f.erwartet);
  }
}

TEST(VorabLauf, GeloeschtBleibtImOrdnerDesEintrags) {
  inhalt::Plan plan{3, {inhalt::pack_plan("karte", {10}), inhalt::pack_plan("autos", {10})}};
  // Only plain relative names inside the entry's folder are deleted. Any name with "..", even one
  // that stays inside like "unter/../alt2.pak", and any absolute path is skipped.
  plan.packs[0].geloescht = {"alt.pak", "../opfer.txt", "a/../../opfer.txt", "/tmp/x", "C:/x", "unter/../alt2.pak"};
  plan.packs[1].paket = true;
  plan.packs[1].geloescht = {"alt.pak"};
  VorabLauf l(plan);
  fs::create_directories(*l.ziel / "karte");
  fs::create_directories(*l.pakete / "autos");
  std::ofstream(*l.ziel / "karte" / "alt.pak") << "alt";
  std::ofstream(*l.ziel / "karte" / "alt2.pak") << "alt";
  std::ofstream(*l.ziel / "opfer.txt") << "bleibt";
  std::ofstream(*l.pakete / "autos" / "alt.pak") << "bleibt";

  geplant(vorab_planen(l.konfig()));
  EXPECT_FALSE(fs::exists(*l.ziel / "karte" / "alt.pak"));
  EXPECT_TRUE(fs::exists(*l.ziel / "karte" / "alt2.pak"));
  EXPECT_TRUE(fs::exists(*l.ziel / "opfer.txt"));
  // The same name in the package entry's list leaves the file in the package folder in place.
  EXPECT_TRUE(fs::exists(*l.pakete / "autos" / "alt.pak"));
}

TEST(VorabLauf, UnsichereManifestEintraegeNennenKeineDatei) {
  inhalt::Plan plan{6, {inhalt::pack_plan("karte", {10, 20, 30}), inhalt::pack_plan("nur-unsicher", {10})}};
  plan.packs[0].pfade = {"../aussen.pak"};
  // The digest has a "../../" prefix and is filled out to 64 characters, so only the prefix makes
  // it unusable.
  plan.packs[0].digests = {{1, "../../" + std::string(58, 'a')}};
  plan.packs[1].pfade = {"a/../../b.pak"};
  VorabLauf l(plan);
  const Planung p = geplant(vorab_planen(l.konfig()));
  // Only the third file of "karte" is safe to fetch and to write.
  ASSERT_EQ(p.auftraege.size(), 1u);
  const auto& d2 = l.erzeugt.packs[0].dateien[2];
  EXPECT_EQ(p.auftraege.begin()->first, d2.blake3);
  EXPECT_EQ(p.auftraege.begin()->second.ziele.at(0).ziel, *l.ziel / "karte" / d2.pfad);
  EXPECT_EQ(l.stand("karte").version, 0u);
  // An entry none of whose missing files can be queued is recorded as it stands, so
  // that it is not fetched and checked again until the entry changes.
  EXPECT_EQ(l.stand("nur-unsicher").version, 1u);
  EXPECT_TRUE(l.stand("nur-unsicher").dateien.empty());
  EXPECT_FALSE(fs::exists(*l.ziel / "aussen.pak"));
  EXPECT_FALSE(fs::exists(l.ordner / "spiel" / "Server" / "b.pak"));
}

TEST(VorabLauf, Platztest) {
  VorabLauf l(zwei_packs());
  const auto& karte = l.erzeugt.packs[0];
  // All files are missing, so the raw need is both entries' full unpacked size.
  std::uint64_t roh = karte.groesse + l.erzeugt.packs[1].groesse;  // every file is missing
  std::uint64_t groesster = 0;
  for (const auto& p : l.erzeugt.packs) {
    for (const auto& d : p.dateien) groesster = std::max(groesster, d.gepackt);
  }
  // Needed space is the raw size, plus the largest packed file, plus 1'000'000'000 bytes; the
  // message shows both values through `gb_text`.
  const std::uint64_t bedarf = roh + groesster + 1'000'000'000ull;
  l.plattform.platz = bedarf - 1;
  EXPECT_EQ(fehlertext(vorab_planen(l.konfig())),
            "voll: Auf dem Laufwerk sind " + gb_text(bedarf - 1) + " GB frei, gebraucht werden " + gb_text(bedarf) +
                " GB.");
  l.plattform.platz = bedarf;  // exactly enough passes
  EXPECT_NO_THROW(geplant(vorab_planen(l.konfig())));
  // If free space cannot be determined, the check does not block the run.
  l.plattform.platz = fehler("unbekannt");  // unknown free space passes too
  EXPECT_NO_THROW(geplant(vorab_planen(l.konfig())));
}

TEST(VorabLauf, OrdnerUndNamen) {
  {
    VorabLauf l(zwei_packs());
    // Both a missing target and the root "/" are refused as "kein_ziel".
    l.ziel.reset();
    EXPECT_EQ(fehlertext(vorab_planen(l.konfig())), "kein_ziel");
    l.ziel = "/";
    EXPECT_EQ(fehlertext(vorab_planen(l.konfig())), "kein_ziel");
  }
  {
    VorabLauf l(zwei_packs());
    // A plain file where the "spiel" folder must be created makes the run end with an "ordner: "
    // error.
    std::ofstream(l.ordner / "spiel") << "eine Datei, kein Ordner";
    EXPECT_TRUE(fehlertext(vorab_planen(l.konfig())).starts_with("ordner: "));
  }
  {
    // Bad names are dropped, as are packages without a package folder.
    inhalt::Plan plan{2, {inhalt::pack_plan("gut-1", {3}), inhalt::pack_plan("Gross", {3}),
                          inhalt::pack_plan("punkt.x", {3}), inhalt::pack_plan(std::string(65, 'a'), {3}),
                          inhalt::pack_plan(std::string(64, 'a'), {3}), inhalt::pack_plan("paket", {3})}};
    plan.packs[5].paket = true;
    VorabLauf l(plan);
    l.pakete.reset();
    const Planung p = geplant(vorab_planen(l.konfig()));
    // Kept: "gut-1" and the 64-character name. Dropped: uppercase, a dot, 65 characters, and the
    // package entry, since no package folder is set.
    EXPECT_EQ(p.meldung.liste_gesamt, 2u);
    EXPECT_EQ(p.auftraege.size(), 2u);  // "gut-1" and the 64-character name (equal sizes, other content)
    EXPECT_TRUE(fs::exists(l.stand_ordner / "stand" / "gut-1.json"));
    EXPECT_FALSE(fs::exists(l.stand_ordner / "stand" / "Gross.json"));
  }
}

TEST(VorabLauf, PauseWaehrendDerManifeste) {
  VorabLauf l(zwei_packs());
  // The 700 ms delay on the "karte" manifest keeps the listing running long enough for the pause,
  // set on the first "liste" message, to take effect before it finishes.
  l.standin.steuern({{"pfad", "/vorab/inhalt/manifeste/karte.json.zst"}, {"verzoegerung_ms", 700}});
  auto konfig = l.konfig();
  konfig.melden = [&l](const VorabMeldung& m) {
    if (m.text == "liste") l.pause->store(true);
  };
  const VorabMeldung m = beendet(vorab_planen(konfig));
  EXPECT_EQ(m.phase, "pause");
  // A paused run ends with phase "pause" and an empty text, before any file is verified or any
  // state file is written.
  EXPECT_EQ(m.text, "");
  // Nothing was verified or recorded.
  EXPECT_EQ(m.geprueft, 0u);
  EXPECT_FALSE(fs::exists(l.stand_ordner / "stand" / "karte.json"));
}

TEST(VorabLauf, TiefHashtAuchAufgezeichneteDateien) {
  VorabLauf l(zwei_packs());
  l.installieren();
  beendet(vorab_planen(l.konfig()));
  // Content changed behind the record's back (size and time kept): only the deep check
  // finds it.
  const auto& d0 = l.erzeugt.packs[0].dateien[2];
  const fs::path datei = *l.ziel / "karte" / d0.pfad;
  const auto zeit = fs::last_write_time(datei);
  std::ofstream(datei, std::ios::binary | std::ios::trunc) << std::string(d0.groesse, 'y');
  fs::last_write_time(datei, zeit);

  // With the deep check even recorded files are hashed, so the same-size, same-time change is
  // found and planned again.
  const Planung p = geplant(vorab_planen(l.konfig(/*tief=*/true)));
  ASSERT_EQ(p.auftraege.size(), 1u);
  EXPECT_EQ(p.auftraege.begin()->first, d0.blake3);
  // Both entries are listed again; none is confirmed from its state.
  EXPECT_EQ(p.meldung.liste_gesamt, 2u);  // no entry skipped
}

}  // namespace
}  // namespace zn
