/*
 * Exercises the pre-download core's file verification against real files in temp folders.
 * dateien_pruefen turns each manifest file into a digest, nothing, or the marker "fremd", choosing
 * from size, recorded state and manifest creation time whether to hash; it works in pieces of 64
 * files, does nothing when paused, and reports while a read blocks. vorhanden_erfassen confirms
 * marked packs from recorded sizes and times, and staende_speichern writes incomplete entries
 * without version or fingerprint.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "vorab_kern/lauf.hpp"
#include "vorab_kern/pruefung.hpp"
#include "vorab_kern/vorab_hilfe.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;

// Nanoseconds per second: recorded and reported file times are nanoseconds since 1970, manifest
// creation times are seconds.
constexpr std::uint64_t ns = 1'000'000'000ull;

// Expected digests come from datei_fingerabdruck itself, via a throwaway file in `ordner`; value()
// throws if hashing fails, failing the test.
std::string digest_von(const std::string& inhalt, const fs::path& ordner) {
  const auto p = ordner / "digest.tmp";
  std::ofstream(p, std::ios::binary) << inhalt;
  const auto d = datei_fingerabdruck(p).value();
  fs::remove(p);
  return d;
}

std::string gross(const std::string& s) {
  std::string aus = s;
  for (char& c : aus) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return aus;
}

TEST(VorabPruefung, EntscheidungenJeDatei) {
  test::TempOrdner t;
  const fs::path ordner = t / "pack";
  fs::create_directories(ordner);
  const std::string inhalt = "richtiger Inhalt";
  const std::string richtig = digest_von(inhalt, t.pfad());
  const std::string falsch = digest_von("anderer Inhalt!!", t.pfad());  // same size
  const std::int64_t erstellt = 1'700'000'000;
  const std::uint64_t alt = static_cast<std::uint64_t>(erstellt) * ns;

  struct Fall {
    std::string name;
    std::string datei_inhalt;       // "" = no file
    std::uint64_t zeit;             // of the file, ns
    std::string manifest_digest;
    std::optional<StandDatei> satz; // recorded in the state
    bool tief;
    std::uint64_t manifest_erstellt;
    std::optional<std::string> erwartet;
  };
  const std::uint64_t n = inhalt.size();
  // Files holding "x" plus the rest have the right size but wrong bytes, so a correct digest for
  // them proves no hashing happened. Per the table: without a record a matching size is trusted
  // unless deep; a record matching size and time yields its digest if it equals the manifest's,
  // else nothing; another time forces hashing; creation time 0 never yields "fremd", while a file
  // newer than creation plus 120 s does, unless a matching record holds the manifest digest.
  const std::vector<Fall> faelle = {
      {"ohne Aufzeichnung, Größe passt: ohne Hashen richtig", "x" + inhalt.substr(1), alt, richtig, {}, false, 0, richtig},
      {"ohne Aufzeichnung, tief: gehasht", "x" + inhalt.substr(1), alt, richtig, {}, true, 0, std::nullopt},
      {"Aufzeichnung passt, Digest gleich", "x" + inhalt.substr(1), alt, richtig, StandDatei{n, alt, richtig}, false, 0, richtig},
      {"Aufzeichnung passt, Digest anders: ohne Hashen falsch", inhalt, alt, richtig, StandDatei{n, alt, falsch}, false, 0, std::nullopt},
      {"andere Zeit: gehasht, richtig", inhalt, alt, richtig, StandDatei{n, alt + 1, falsch}, false, 0, richtig},
      {"andere Zeit: gehasht, falsch", inhalt, alt, falsch, StandDatei{n, alt + 1, falsch}, false, 0, std::nullopt},
      {"andere Größe", inhalt + "!", alt, richtig, {}, false, 0, std::nullopt},
      {"fehlt", "", alt, richtig, {}, false, 0, std::nullopt},
      {"Digest groß geschrieben, gehasht", inhalt, alt, gross(richtig), {}, true, 0, std::nullopt},
      {"kein Digest", inhalt, alt, "xyz", {}, false, 0, std::nullopt},
      {"120 s nach erstellt: normal", inhalt, alt + 120 * ns, richtig, {}, true, static_cast<std::uint64_t>(erstellt), richtig},
      {"121 s nach erstellt: fremd", inhalt + "??", alt + 121 * ns, richtig, {}, false, static_cast<std::uint64_t>(erstellt), "fremd"},
      {"Cache-Treffer schützt vor fremd", inhalt, alt + 500 * ns, richtig, StandDatei{n, alt + 500 * ns, richtig}, false,
       static_cast<std::uint64_t>(erstellt), richtig},
      {"fremd bleibt fremd", inhalt, alt + 500 * ns, richtig, StandDatei{n, alt + 500 * ns, "fremd"}, false,
       static_cast<std::uint64_t>(erstellt), "fremd"},
      {"fremd unter neuem Manifest: kein Digest", inhalt, alt + 500 * ns, richtig, StandDatei{n, alt + 500 * ns, "fremd"}, false,
       static_cast<std::uint64_t>(erstellt) + 1000, std::nullopt},
  };

  std::vector<PruefEintrag> eintraege;
  // Each case becomes its own pack p<i> with one manifest file d/datei.bin of size n, so results
  // map back through eintrag_nr.
  for (std::size_t i = 0; i < faelle.size(); ++i) {
    const Fall& f = faelle[i];
    PruefEintrag e;
    e.eintrag.pack = "p" + std::to_string(i);
    e.ordner = ordner / e.eintrag.pack;
    fs::create_directories(e.ordner);
    e.manifest.erstellt = f.manifest_erstellt;
    e.manifest.dateien.push_back({"d/datei.bin", f.manifest_digest, n, 1});
    if (f.satz) e.stand.dateien["d/datei.bin"] = *f.satz;
    if (!f.datei_inhalt.empty()) {
      fs::create_directories(e.ordner / "d");
      std::ofstream(e.ordner / "d" / "datei.bin", std::ios::binary) << f.datei_inhalt;
      // The time is split into seconds and nanoseconds so the file's mtime equals the recorded
      // value to the nanosecond.
      test::zeit_setzen(e.ordner / "d" / "datei.bin", static_cast<std::int64_t>(f.zeit / ns),
                        static_cast<long>(f.zeit % ns));
    }
    eintraege.push_back(std::move(e));
  }
  // Each case runs once with and once without `tief` where its table says so.
  for (bool tief : {false, true}) {
    std::atomic<bool> pause{false};
    const auto aus = dateien_pruefen(eintraege, VorabMeldung{}, pause, [](const VorabMeldung&) {}, 3, tief);
    ASSERT_EQ(aus.ergebnisse.size(), faelle.size());
    // Every entry counts as checked and adds the manifest size n to the byte count, including
    // missing files and files of the wrong size.
    EXPECT_EQ(aus.meldung.geprueft, faelle.size());
    EXPECT_EQ(aus.meldung.bytes_geprueft, faelle.size() * n);
    EXPECT_EQ(aus.meldung.tempo, 0);
    for (const PruefErgebnis& r : aus.ergebnisse) {
      const Fall& f = faelle[r.eintrag_nr];
      // Each case is checked only in the mode its row names; the other run merely has to produce
      // one result for it.
      if (f.tief != tief) continue;
      EXPECT_EQ(r.blake3, f.erwartet) << f.name;
      // "fremd" results report the file's real size; digest results report the manifest size and
      // the file's own time.
      if (r.blake3 == std::optional<std::string>("fremd")) {
        EXPECT_EQ(r.groesse, f.datei_inhalt.size()) << f.name;
      } else if (r.blake3) {
        EXPECT_EQ(r.groesse, n) << f.name;
        EXPECT_EQ(r.mtime, f.zeit) << f.name;
      }
    }
  }
}

// 130 one-byte files that do not exist on disk, so every result is nothing and only order and
// count matter.
TEST(VorabPruefung, StueckeZu64UndPause) {
  test::TempOrdner t;
  PruefEintrag e;
  e.eintrag.pack = "p";
  e.ordner = t / "p";
  for (int i = 0; i < 130; ++i) e.manifest.dateien.push_back({"f" + std::to_string(i), std::string(64, 'a'), 1, 1});
  std::vector<PruefEintrag> liste{e};
  std::atomic<bool> pause{false};
  // One thread: the chunks start at 0, 64 and 128 and it names each chunk's first file.
  auto aus = dateien_pruefen(liste, {}, pause, [](const VorabMeldung&) {}, 1, false);
  EXPECT_EQ(aus.ergebnisse.size(), 130u);
  // Results stay in manifest order: slot 64 starts the second piece and slot 129 is the lone file
  // of the third.
  EXPECT_EQ(aus.ergebnisse[64].datei_nr, 64u);
  EXPECT_EQ(aus.ergebnisse[129].datei_nr, 129u);
  // With the pause flag already set, the run returns no results and counts nothing, even with four
  // threads.
  pause = true;
  aus = dateien_pruefen(liste, {}, pause, [](const VorabMeldung&) {}, 4, false);
  EXPECT_TRUE(aus.ergebnisse.empty());
  EXPECT_EQ(aus.meldung.geprueft, 0u);
}

// A named pipe stands for a file whose reading has not finished: the verification waits
// in it while the progress reports go on.
TEST(VorabPruefung, FortschrittWaehrendDesHashens) {
  test::TempOrdner t;
  fs::create_directories(t / "p");
  // Opening a FIFO for reading blocks until a writer opens it, and reading then waits for the
  // writer's bytes.
  ASSERT_EQ(::mkfifo((t / "p" / "rohr").c_str(), 0600), 0);
  const std::string inhalt = "Inhalt durch das Rohr";
  PruefEintrag e;
  e.eintrag.pack = "p";
  e.ordner = t / "p";
  // Size 0 matches what stat reports for a FIFO, so the file passes the size check and deep mode
  // makes it be read.
  e.manifest.dateien.push_back({"rohr", digest_von(inhalt, t.pfad()), 0, 1});
  std::vector<PruefEintrag> liste{e};
  std::atomic<bool> pause{false};

  std::vector<VorabMeldung> gesehen;
  std::thread schreiber;
  auto aus = dateien_pruefen(
      liste, {}, pause,
      [&](const VorabMeldung& m) {
        gesehen.push_back(m);
        // The writer starts only after the second report, so that report must be sent while the
        // verification is still blocked on the pipe; otherwise the test hangs.
        if (gesehen.size() == 2) {
          schreiber = std::thread([&] {
            const int fd = ::open((t / "p" / "rohr").c_str(), O_WRONLY);
            (void)::write(fd, inhalt.data(), inhalt.size());
            ::close(fd);
          });
        }
      },
      2, /*tief=*/true);
  schreiber.join();
  ASSERT_GE(gesehen.size(), 2u);
  EXPECT_EQ(gesehen[0].datei, "p/rohr");
  EXPECT_EQ(gesehen[0].geprueft, 0u);
  EXPECT_EQ(gesehen[0].tempo, 0);  // within the first 0.2 s no rate
  EXPECT_EQ(aus.meldung.geprueft, 1u);
  ASSERT_EQ(aus.ergebnisse.size(), 1u);
  EXPECT_EQ(aus.ergebnisse[0].blake3, e.manifest.dateien[0].blake3);  // hashed what came through the pipe
}

TEST(VorabPruefung, Bestand) {
  test::TempOrdner t;
  // Creates a file with its parent folders and sets its time to `zeit` seconds plus 5 ns.
  auto anlegen = [&](const fs::path& p, const std::string& inhalt, std::int64_t zeit) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << inhalt;
    test::zeit_setzen(p, zeit, 5);
  };
  const std::uint64_t zeit = 1'650'000'000ull * ns + 5;
  std::vector<PackEintrag> eintraege(5);
  // 0: all recorded files present and unchanged, in two folders -> confirmed
  eintraege[0].ordner = t / "a";
  anlegen(t / "a" / "x.bin", "12345", 1'650'000'000);
  anlegen(t / "a" / "u" / "v" / "y.bin", "123", 1'650'000'000);
  // The recorded digest "d" is not compared with the bytes; size and time decide here.
  eintraege[0].stand.dateien = {{"x.bin", {5, zeit, "d"}}, {"u/v/y.bin", {3, zeit, "d"}}};
  eintraege[0].ueberspringen = true;
  // 1: one recorded file has another time -> not confirmed
  eintraege[1].ordner = t / "b";
  anlegen(t / "b" / "x.bin", "12345", 1'650'000'001);
  eintraege[1].stand.dateien = {{"x.bin", {5, zeit, "d"}}};
  eintraege[1].ueberspringen = true;
  // 2: a recorded path that leaves the folder -> not confirmed
  eintraege[2].ordner = t / "c";
  // The path resolves to an existing, matching file in folder a, so only the path check can refuse
  // it.
  eintraege[2].stand.dateien = {{"../a/x.bin", {5, zeit, "d"}}};
  eintraege[2].ueberspringen = true;
  // 3: nothing recorded -> confirmed at once
  eintraege[3].ordner = t / "leer";
  eintraege[3].ueberspringen = true;
  // 4: not marked to skip -> never confirmed
  eintraege[4].ordner = t / "a";
  eintraege[4].stand = eintraege[0].stand;

  std::atomic<bool> pause{false};
  std::vector<VorabMeldung> gesehen;
  const auto ok = vorhanden_erfassen(eintraege, {}, pause, [&](const VorabMeldung& m) { gesehen.push_back(m); });
  EXPECT_EQ(ok, (std::vector<bool>{true, false, false, true, false}));
  ASSERT_GE(gesehen.size(), 2u);
  EXPECT_EQ(gesehen.front().text, "vorhanden");
  // The first report counts the four marked entries as total with none done; the last has all four
  // done and the two unchanged files of entry 0.
  EXPECT_EQ(gesehen.front().vorhanden_gesamt, 4u);
  EXPECT_EQ(gesehen.front().vorhanden_fertig, 0u);
  EXPECT_EQ(gesehen.back().vorhanden_fertig, 4u);
  EXPECT_EQ(gesehen.back().vorhanden_dateien, 2u);

  // Paused: everything stays unconfirmed, the step still ends.
  pause = true;
  EXPECT_EQ(vorhanden_erfassen(eintraege, {}, pause, [](const VorabMeldung&) {}),
            std::vector<bool>(5, false));
  // Nothing marked: no report at all.
  for (auto& e : eintraege) e.ueberspringen = false;
  gesehen.clear();
  pause = false;
  EXPECT_EQ(vorhanden_erfassen(eintraege, {}, pause, [&](const VorabMeldung& m) { gesehen.push_back(m); }),
            std::vector<bool>(5, false));
  EXPECT_TRUE(gesehen.empty());
}

TEST(VorabPruefung, StaendeSpeichernNurVollstaendig) {
  test::TempOrdner t;
  Staende staende;
  StandSatz voll;
  voll.stand = {4, "fp", {{"a", {1, 2, "x"}}, {"b", {1, 2, "fremd"}}}};
  // Every manifest file has a record, so this entry is written as it stands.
  voll.dateien = {{"a", "x", 1, 1}, {"b", "y", 1, 1}};
  StandSatz luecke = voll;
  luecke.stand.dateien.erase("b");
  // What the run keeps of the files it has not confirmed is written too, without making
  // the entry complete; a file it confirmed keeps the new record.
  luecke.offen = {{"a", {1, 1, "alt"}}, {"b", {1, 3, "falsch"}}};
  staende.saetze["voll"] = voll;
  staende.saetze["paket.luecke"] = luecke;
  staende_speichern(t.pfad(), staende);  // folder "stand" missing: errors are dropped
  fs::create_directories(t / "stand");
  staende_speichern(t.pfad(), staende);

  const Stand v = stand_lesen(datei_lesen(t / "stand" / "voll.json").value()).value();
  EXPECT_EQ(v.version, 4u);
  EXPECT_EQ(v.fingerabdruck, "fp");
  EXPECT_EQ(v.dateien.size(), 2u);
  const Stand l = stand_lesen(datei_lesen(t / "stand" / "paket.luecke.json").value()).value();
  // The incomplete entry is written with version 0 and no fingerprint, keeping its record for "a"
  // over the offen "alt" and taking "b" from offen.
  EXPECT_EQ(l.version, 0u);
  EXPECT_EQ(l.fingerabdruck, "");
  EXPECT_EQ(l.dateien, (std::map<std::string, StandDatei>{{"a", {1, 2, "x"}}, {"b", {1, 3, "falsch"}}}));
  EXPECT_EQ(staende.saetze["paket.luecke"].stand.version, 4u);  // the map itself is unchanged
  EXPECT_FALSE(fs::exists(t / "stand" / "voll.json.tmp"));
}

}  // namespace
}  // namespace zn
