#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "basis/datei.hpp"
#include "vorab_kern/entpacken.hpp"
#include "vorab_kern/laden_hilfe.hpp"
#include "vorab_kern/pruefung.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;
using test::LadeUmgebung;

inhalt::Plan ein_pack(std::vector<std::uint64_t> groessen) {
  return inhalt::Plan{5, {inhalt::pack_plan("welt", std::move(groessen))}};
}

std::optional<std::string> range_von(const json& anfrage) {
  if (!anfrage["kopf"].contains("range")) return std::nullopt;
  return anfrage["kopf"]["range"].get<std::string>();
}

// Runs one worker over the context and answers the first error, if any.
std::optional<std::string> laufen(const LadeKontext& k) {
  datei_laden(k);
  std::lock_guard lock(k.zellen->fehler_sperre);
  return k.zellen->fehler_erst;
}

struct StatusFall {
  int status;
  int anzahl;
  std::optional<std::string> fehler;  // none: the job succeeds
  std::size_t anfragen;
};

TEST(DateiLaden, StatusAntwortenMitIhrenGrenzen) {
  const std::vector<StatusFall> faelle{
      {429, 7, std::nullopt, 8},       // 429 is never counted
      {503, 5, std::nullopt, 6},       // the 6th answer is the blob
      {503, 6, "datei 503", 6},        // the 6th odd status ends the job
      {404, 6, "datei 404", 6},
      {401, 3, std::nullopt, 4},       // three index fetches, then the blob
      {403, 4, "schein", 4},
  };
  for (const StatusFall& f : faelle) {
    SCOPED_TRACE(f.status);
    LadeUmgebung u(ein_pack({200'000}));
    const auto& d = u.datei(0, 0);
    u.standin.steuern({{"pfad", u.blob_pfad(d.blake3)}, {"status", f.status}, {"anzahl", f.anzahl}});
    auto k = u.kontext({u.auftrag(0, 0)});
    EXPECT_EQ(laufen(k), f.fehler);
    EXPECT_EQ(u.blob_anfragen().size(), f.anfragen);
    const auto ziel = u.zielordner() / "welt" / d.pfad;
    if (!f.fehler) {
      EXPECT_EQ(datei_lesen(ziel).value(), u.bytes(0, 0));
      EXPECT_EQ(k.zellen->fertig.load(), 1u);
      EXPECT_EQ(k.zellen->geladen.load(), d.gepackt);
    } else {
      EXPECT_FALSE(fs::exists(ziel));
      EXPECT_EQ(k.zellen->fertig.load(), 0u);
    }
    if (f.status == 401 && !f.fehler) {
      EXPECT_EQ(u.index_abrufe.load(), 3);
    }
  }
}

TEST(DateiLaden, OhneAntwortWartetImmerLaengerUndGibtNachDemSechstenAuf) {
  LadeUmgebung u(ein_pack({1000}));
  auto k = u.kontext({u.auftrag(0, 0)});
  k.zellen->basis_aktuell = "http://127.0.0.1:1/vorab/inhalt";  // nobody listens there
  k.zeiten.keine_antwort = std::chrono::milliseconds(10);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(laufen(k), "offline");
  // Waits of 2, 4, 8, 16 and 16 units before the 2nd to 6th attempt.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(460));
  // The job stays unfinished and is not put back: the run ends with the error.
  EXPECT_EQ(k.zellen->fertig.load(), 0u);
}

TEST(DateiLaden, AbgebrochenerKoerperWirdAbDerTeillaengeFortgesetzt) {
  LadeUmgebung u(ein_pack({600'000}));
  const auto& d = u.datei(0, 0);
  u.blob_stoeren(d.blake3, "abbrechen", 2);
  auto k = u.kontext({u.auftrag(0, 0)});
  EXPECT_EQ(laufen(k), std::nullopt);
  EXPECT_EQ(datei_lesen(u.zielordner() / "welt" / d.pfad).value(), u.bytes(0, 0));
  // Half of the blob, then half of the rest, then the remainder: each request starts
  // where the part file ended, so no byte is fetched twice.
  const auto anfragen = u.blob_anfragen();
  ASSERT_EQ(anfragen.size(), 3u);
  const std::uint64_t h1 = d.gepackt / 2;
  const std::uint64_t h2 = h1 + (d.gepackt - h1) / 2;
  EXPECT_EQ(range_von(anfragen[0]), std::nullopt);
  EXPECT_EQ(range_von(anfragen[1]), "bytes=" + std::to_string(h1) + "-");
  EXPECT_EQ(range_von(anfragen[2]), "bytes=" + std::to_string(h2) + "-");
  EXPECT_EQ(k.zellen->geladen.load(), d.gepackt);
  EXPECT_FALSE(fs::exists(teil_pfad(u.arbeit(), d.blake3)));
}

// A body that breaks off counts as a failure while receiving, also when it breaks right
// after the head, before its first byte: nine tries, not the six of "no answer".
TEST(DateiLaden, NeunAbbrueche) {
  for (const std::string art : {"abbrechen", "kopf"}) {
    SCOPED_TRACE(art);
    LadeUmgebung u(ein_pack({300'000}));
    const auto& d = u.datei(0, 0);
    u.blob_stoeren(d.blake3, art, 9);
    auto k = u.kontext({u.auftrag(0, 0)});
    EXPECT_EQ(laufen(k), "offline");
    EXPECT_EQ(u.blob_anfragen().size(), 9u);
    // What arrived stays for the next run.
    if (art == "abbrechen") {
      EXPECT_GT(fs::file_size(teil_pfad(u.arbeit(), d.blake3)), 0u);
    }
  }
}

TEST(DateiLaden, NachZweiLeerenAntwortenGanzGeladen) {
  LadeUmgebung u(ein_pack({300'000}));
  const auto& d = u.datei(0, 0);
  u.blob_stoeren(d.blake3, "kopf", 2);
  auto k = u.kontext({u.auftrag(0, 0)});
  EXPECT_EQ(laufen(k), std::nullopt);
  EXPECT_EQ(u.blob_anfragen().size(), 3u);
  EXPECT_EQ(datei_lesen(u.zielordner() / "welt" / d.pfad).value(), u.bytes(0, 0));
}

TEST(DateiLaden, StockenderKoerperEndetNachDerDatenwarteUndWirdFortgesetzt) {
  LadeUmgebung u(ein_pack({300'000}));
  const auto& d = u.datei(0, 0);
  u.blob_stoeren(d.blake3, "haengen", 1, 5000);
  auto k = u.kontext({u.auftrag(0, 0)});
  k.client.datenwarten = std::chrono::seconds(1);
  EXPECT_EQ(laufen(k), std::nullopt);
  const auto anfragen = u.blob_anfragen();
  ASSERT_EQ(anfragen.size(), 2u);
  EXPECT_EQ(range_von(anfragen[1]), "bytes=" + std::to_string(d.gepackt / 2) + "-");
  EXPECT_EQ(datei_lesen(u.zielordner() / "welt" / d.pfad).value(), u.bytes(0, 0));
}

TEST(DateiLaden, VollstaendigeTeildateiWirdOhneAnfrageEntpackt) {
  LadeUmgebung u(ein_pack({100'000}));
  const auto& d = u.datei(0, 0);
  fs::create_directories(u.arbeit());
  ASSERT_TRUE(datei_schreiben(teil_pfad(u.arbeit(), d.blake3), u.blob(d.blake3)));
  u.standin.zuruecksetzen();
  auto k = u.kontext({u.auftrag(0, 0)});
  EXPECT_EQ(laufen(k), std::nullopt);
  EXPECT_TRUE(u.blob_anfragen().empty());
  EXPECT_EQ(datei_lesen(u.zielordner() / "welt" / d.pfad).value(), u.bytes(0, 0));
}

TEST(DateiLaden, Antwort416LoeschtDieTeildateiUndBeginntNeu) {
  LadeUmgebung u(ein_pack({100'000}));
  const auto& d = u.datei(0, 0);
  fs::create_directories(u.arbeit());
  ASSERT_TRUE(datei_schreiben(teil_pfad(u.arbeit(), d.blake3), std::string(100, 'x')));
  u.standin.steuern({{"pfad", u.blob_pfad(d.blake3)}, {"status", 416}});
  auto k = u.kontext({u.auftrag(0, 0)});
  k.zellen->geladen = 100;
  EXPECT_EQ(laufen(k), std::nullopt);
  const auto anfragen = u.blob_anfragen();
  ASSERT_EQ(anfragen.size(), 2u);
  EXPECT_EQ(range_von(anfragen[0]), "bytes=100-");
  EXPECT_EQ(range_von(anfragen[1]), std::nullopt);
  EXPECT_EQ(k.zellen->geladen.load(), d.gepackt);
  EXPECT_EQ(datei_lesen(u.zielordner() / "welt" / d.pfad).value(), u.bytes(0, 0));
}

TEST(DateiLaden, Antwort416MitUnloeschbarerTeildateiWiederholtNichtEndlos) {
  LadeUmgebung u(ein_pack({100'000}));
  const auto& d = u.datei(0, 0);
  // A part "file" that cannot be deleted: a folder with something in it.
  fs::create_directories(teil_pfad(u.arbeit(), d.blake3) / "drin");
  u.standin.steuern({{"pfad", u.blob_pfad(d.blake3)}, {"status", 416}, {"anzahl", 1000}});
  auto k = u.kontext({u.auftrag(0, 0)});
  EXPECT_EQ(laufen(k), "datei 416");
  // One ranged request; after that only requests from the start, bounded like any odd
  // status.
  const auto anfragen = u.blob_anfragen();
  ASSERT_EQ(anfragen.size(), 7u);
  EXPECT_TRUE(range_von(anfragen[0]).has_value());
  for (std::size_t i = 1; i < anfragen.size(); ++i) EXPECT_EQ(range_von(anfragen[i]), std::nullopt);
}

TEST(DateiLaden, FalscherInhaltWirdNeuGeladenUndNachDemViertenAufgegeben) {
  for (int falsch : {3, 4}) {
    SCOPED_TRACE(falsch);
    LadeUmgebung u(ein_pack({150'000}));
    const auto& d = u.datei(0, 0);
    u.blob_stoeren(d.blake3, "falsch", falsch);
    auto k = u.kontext({u.auftrag(0, 0)});
    const auto ergebnis = laufen(k);
    EXPECT_EQ(u.blob_anfragen().size(), 4u);
    EXPECT_FALSE(fs::exists(teil_pfad(u.arbeit(), d.blake3)));
    EXPECT_FALSE(fs::exists(u.zielordner() / "welt" / (d.pfad + ".zenaris-tmp")));
    if (falsch == 3) {
      EXPECT_EQ(ergebnis, std::nullopt);
      EXPECT_EQ(datei_lesen(u.zielordner() / "welt" / d.pfad).value(), u.bytes(0, 0));
      EXPECT_EQ(k.zellen->geladen.load(), d.gepackt);
    } else {
      EXPECT_EQ(ergebnis, "pruefsumme " + d.blake3.substr(0, 12));
      EXPECT_FALSE(fs::exists(u.zielordner() / "welt" / d.pfad));
    }
  }
}

TEST(DateiLaden, VollePlatteBeimLadenUndBeimEntpacken) {
  LadeUmgebung u(ein_pack({100'000}));
  const auto& d = u.datei(0, 0);
  const fs::path teil = teil_pfad(u.arbeit(), d.blake3);
  fs::create_directories(u.arbeit());
  // /dev/full answers every write with ENOSPC, as a full drive does.
  fs::create_symlink("/dev/full", teil);
  auto k = u.kontext({u.auftrag(0, 0)});
  EXPECT_EQ(laufen(k), "voll");
  EXPECT_TRUE(fs::is_symlink(teil));  // the part file is kept

  // Unpacking into a full drive: the complete part file stays for the next run.
  fs::remove(teil);
  ASSERT_TRUE(datei_schreiben(teil, u.blob(d.blake3)));
  const fs::path ziel = u.zielordner() / "welt" / d.pfad;
  fs::create_directories(ziel.parent_path());
  fs::create_symlink("/dev/full", ziel.string() + ".zenaris-tmp");
  u.standin.zuruecksetzen();
  auto k2 = u.kontext({u.auftrag(0, 0)});
  EXPECT_EQ(laufen(k2), "voll");
  EXPECT_EQ(fs::file_size(teil), d.gepackt);
  EXPECT_TRUE(u.blob_anfragen().empty());  // a complete part needs no request
}

TEST(DateiLaden, TeildateiNichtZuOeffnen) {
  LadeUmgebung u(ein_pack({100'000}));
  // The work folder is gone and a file stands in its place.
  auto k = u.kontext({u.auftrag(0, 0)});
  fs::remove_all(u.arbeit());
  ASSERT_TRUE(datei_schreiben(u.arbeit(), "kein Ordner"));
  const auto ergebnis = laufen(k);
  ASSERT_TRUE(ergebnis);
  EXPECT_TRUE(ergebnis->starts_with("schreiben: ")) << *ergebnis;
}

TEST(DateiLaden, NeueBasisNachVerweigerung) {
  LadeUmgebung u(ein_pack({100'000}));
  u.inhalt_setzen(inhalt::Plan(u.plan), u.standin.ursprung() + "/vorab/neu");
  const auto& d = u.datei(0, 0);
  u.standin.steuern({{"pfad", u.blob_pfad(d.blake3)}, {"status", 401}, {"anzahl", 100}});
  auto k = u.kontext({u.auftrag(0, 0)});  // still on the old base
  EXPECT_EQ(laufen(k), std::nullopt);
  const auto anfragen = u.blob_anfragen();
  ASSERT_EQ(anfragen.size(), 2u);
  EXPECT_EQ(anfragen[0]["pfad"], u.blob_pfad(d.blake3));
  EXPECT_EQ(anfragen[1]["pfad"], LadeUmgebung::blob_pfad("/vorab/neu", d.blake3));
  std::lock_guard lock(k.zellen->basis_sperre);
  EXPECT_EQ(k.zellen->basis_aktuell, u.standin.ursprung() + "/vorab/neu");
}

TEST(DateiLaden, PauseLegtDenAuftragZurueckUndBehaeltDieTeildatei) {
  LadeUmgebung u(ein_pack({2'000'000}));
  const auto& d = u.datei(0, 0);
  auto k = u.kontext({u.auftrag(0, 0)});
  k.grenze = 200'000;  // slow enough to pause in the middle
  std::thread pauser([&] {
    EXPECT_TRUE(test::warten_bis([&] { return k.zellen->geladen.load() > 0; })) << "no byte arrived";
    k.pause->store(true);
  });
  EXPECT_EQ(laufen(k), std::nullopt);
  pauser.join();
  ASSERT_EQ(k.zellen->auftraege.size(), 1u);
  EXPECT_EQ(k.zellen->auftraege[0].blake3, d.blake3);
  const auto teil = fs::file_size(teil_pfad(u.arbeit(), d.blake3));
  EXPECT_GT(teil, 0u);
  EXPECT_LT(teil, d.gepackt);
  EXPECT_EQ(k.zellen->geladen.load(), teil);
  EXPECT_EQ(k.zellen->fertig.load(), 0u);
}

TEST(DateiLaden, GrenzeNullWirktWieKeineGrenze) {
  LadeUmgebung u(ein_pack({300'000}));
  auto k = u.kontext({u.auftrag(0, 0)});
  k.grenze = 0;
  EXPECT_EQ(laufen(k), std::nullopt);
  EXPECT_EQ(k.zellen->fertig.load(), 1u);
}

TEST(PaketEntpacken, DreiZieleUndEinGesperrtes) {
  inhalt::Plan plan = ein_pack({70'000});
  LadeUmgebung u(plan);
  const auto& d = u.datei(0, 0);
  const fs::path teil = teil_pfad(u.arbeit(), d.blake3);
  fs::create_directories(u.arbeit());
  const std::vector<LadeZiel> ziele{{"welt", "a", u.zielordner() / "a"}, {"welt", "b/b", u.zielordner() / "b" / "b"},
                                    {"welt", "c", u.zielordner() / "c"}};
  ASSERT_TRUE(datei_schreiben(teil, u.blob(d.blake3)));
  EXPECT_EQ(paket_entpacken(ziele, teil, d.blake3, d.groesse).value(), Entpackt::fertig);
  for (const auto& z : ziele) EXPECT_EQ(datei_lesen(z.ziel).value(), u.bytes(0, 0));
  EXPECT_FALSE(fs::exists(teil));

  // The second target cannot be written (a folder is in the way): the third is left.
  fs::remove(ziele[1].ziel);
  fs::remove(ziele[2].ziel);
  fs::create_directories(ziele[1].ziel / "x");
  ASSERT_TRUE(datei_schreiben(teil, u.blob(d.blake3)));
  EXPECT_EQ(paket_entpacken(ziele, teil, d.blake3, d.groesse).value(), Entpackt::gesperrt);
  EXPECT_FALSE(fs::exists(ziele[2].ziel));
  EXPECT_TRUE(fs::exists(teil));

  // The primary target cannot be replaced: old content stays, no temporary file.
  fs::remove_all(ziele[1].ziel);
  fs::remove(ziele[0].ziel);
  fs::create_directories(ziele[0].ziel / "x");
  EXPECT_EQ(paket_entpacken(ziele, teil, d.blake3, d.groesse).value(), Entpackt::gesperrt);
  EXPECT_TRUE(fs::is_directory(ziele[0].ziel / "x"));
  EXPECT_FALSE(fs::exists(ziele[0].ziel.string() + ".zenaris-tmp"));
  EXPECT_TRUE(fs::exists(teil));
}

TEST(PaketEntpacken, GrossgeschriebenerDigestPasstNieUndKaputteDatenSindFalsch) {
  LadeUmgebung u(ein_pack({5000}));
  const auto& d = u.datei(0, 0);
  const fs::path teil = teil_pfad(u.arbeit(), d.blake3);
  fs::create_directories(u.arbeit());
  const std::vector<LadeZiel> ziele{{"welt", "a", u.zielordner() / "a"}};
  std::string gross = d.blake3;
  for (char& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& bytes : {u.blob(d.blake3), std::string("kein zstd"),
                                   u.blob(d.blake3).substr(0, 100)}) {
    ASSERT_TRUE(datei_schreiben(teil, bytes));
    const std::string& digest = bytes.size() > 100 ? gross : d.blake3;
    EXPECT_EQ(paket_entpacken(ziele, teil, digest, d.groesse).value(), Entpackt::falsch);
    EXPECT_FALSE(fs::exists(teil));
    EXPECT_FALSE(fs::exists(u.zielordner() / "a"));
    EXPECT_FALSE(fs::exists(u.zielordner() / "a.zenaris-tmp"));
  }
}

// A blob that unpacks to more than the manifest declares is cut off there: the
// temporary file never grows past the declared size and the part file goes, so that the
// next run does not unpack it again.
TEST(PaketEntpacken, MehrAlsDieAngegebeneGroesseIstFalsch) {
  LadeUmgebung u(ein_pack({3'000'000}));
  const auto& d = u.datei(0, 0);
  const fs::path teil = teil_pfad(u.arbeit(), d.blake3);
  fs::create_directories(u.arbeit());
  const std::vector<LadeZiel> ziele{{"welt", "a", u.zielordner() / "a"}};
  for (const std::uint64_t angegeben : {std::uint64_t{10}, d.groesse - 1}) {
    ASSERT_TRUE(datei_schreiben(teil, u.blob(d.blake3)));
    EXPECT_EQ(paket_entpacken(ziele, teil, d.blake3, angegeben).value(), Entpackt::falsch) << angegeben;
    EXPECT_FALSE(fs::exists(teil));
    EXPECT_FALSE(fs::exists(u.zielordner() / "a"));
    EXPECT_FALSE(fs::exists(u.zielordner() / "a.zenaris-tmp"));
  }
  // Exactly the declared size is right.
  ASSERT_TRUE(datei_schreiben(teil, u.blob(d.blake3)));
  EXPECT_EQ(paket_entpacken(ziele, teil, d.blake3, d.groesse).value(), Entpackt::fertig);
  EXPECT_EQ(datei_lesen(u.zielordner() / "a").value(), u.bytes(0, 0));
}

// The same file named twice among the targets ("d/f" and "d//f" are one file) is
// written once, never copied onto itself.
TEST(PaketEntpacken, EinZielZweimalBleibtGanz) {
  LadeUmgebung u(ein_pack({70'000}));
  const auto& d = u.datei(0, 0);
  const fs::path teil = teil_pfad(u.arbeit(), d.blake3);
  fs::create_directories(u.arbeit());
  const std::vector<LadeZiel> ziele{{"welt", "d/f", u.zielordner() / "d" / "f"},
                                    {"welt", "d//f", u.zielordner() / "d" / "" / "f"}};
  ASSERT_TRUE(datei_schreiben(teil, u.blob(d.blake3)));
  EXPECT_EQ(paket_entpacken(ziele, teil, d.blake3, d.groesse).value(), Entpackt::fertig);
  EXPECT_EQ(datei_lesen(u.zielordner() / "d" / "f").value(), u.bytes(0, 0));
}

TEST(PaketEntpacken, PlatteVoll) {
  EXPECT_TRUE(ist_platte_voll(ENOSPC));
  EXPECT_TRUE(ist_platte_voll(EDQUOT));
  EXPECT_FALSE(ist_platte_voll(EACCES));
  EXPECT_FALSE(ist_platte_voll(0));
}

TEST(Abziehen, NieUnterNull) {
  std::atomic<std::uint64_t> z{10};
  abziehen(z, 4);
  EXPECT_EQ(z.load(), 6u);
  abziehen(z, 100);
  EXPECT_EQ(z.load(), 0u);
}

}  // namespace
}  // namespace zn
