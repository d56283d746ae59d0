#include <gtest/gtest.h>
#include <zstd.h>

#include "hilfe/hilfe.hpp"
#include "inhalt.hpp"
#include "vorab/formate.hpp"
#include "vorab_kern/pruefung.hpp"

namespace zn {
namespace {

// Sizes the buffer from the content size stored in the frame header, then shrinks it to the count
// actually decompressed.
std::string entpacken(const std::string& zst) {
  std::string aus(ZSTD_getFrameContentSize(zst.data(), zst.size()), '\0');
  aus.resize(ZSTD_decompress(aus.data(), aus.size(), zst.data(), zst.size()));
  return aus;
}

TEST(StandinVorab, GeneratorIstDeterministisch) {
  // Seed 7, one pack "welt" with files of 0, 1, 5000 and 70000 bytes.
  inhalt::Plan plan{7, {inhalt::pack_plan("welt", {0, 1, 5000, 70000})}};
  // `{3, 2}` gives file 3 the content of file 2, as the checks below show.
  plan.packs[0].gleich = {{3, 2}};
  const auto a = inhalt::erzeugen(plan);
  const auto b = inhalt::erzeugen(plan);
  ASSERT_EQ(a.packs.size(), 1u);
  ASSERT_EQ(a.packs[0].dateien.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(a.packs[0].dateien[i].blake3, b.packs[0].dateien[i].blake3);
  EXPECT_EQ(a.packs[0].fingerabdruck, b.packs[0].fingerabdruck);
  // File 3 carries the content of file 2.
  EXPECT_EQ(a.packs[0].dateien[3].blake3, a.packs[0].dateien[2].blake3);
  EXPECT_EQ(a.packs[0].dateien[3].groesse, 5000u);
  // Blobs are keyed by digest, so four files with one repeated content give three blobs.
  EXPECT_EQ(a.blobs.size(), 3u);
  plan.saat = 8;
  // Another seed changes the content of the 5000-byte file 2, and with it its digest.
  EXPECT_NE(inhalt::erzeugen(plan).packs[0].dateien[2].blake3, a.packs[0].dateien[2].blake3);

  // The files an installation writes hash to the manifest's digests.
  test::TempOrdner t;
  // Installation writes each file to `<ziel>/<pack name>/<pfad>`.
  ASSERT_TRUE(inhalt::installieren(a.plan, t / "ziel", t / "pakete"));
  for (const auto& d : a.packs[0].dateien) {
    const auto pfad = t / "ziel" / "welt" / d.pfad;
    EXPECT_EQ(datei_fingerabdruck(pfad).value(), d.blake3) << d.pfad;
    EXPECT_EQ(std::filesystem::file_size(pfad), d.groesse);
  }
}

TEST(StandinVorab, IndexManifesteUndBlobs) {
  test::Standin s;
  inhalt::Plan plan{3, {inhalt::pack_plan("karte", {100, 20000}), inhalt::pack_plan("fahrzeuge", {3})}};
  // `paket` moves the second pack from `packs` to `pakete`, and its manifest to
  // `manifeste/pakete/`.
  plan.packs[1].paket = true;
  auto steuerung = test::http("POST", s.ursprung() + "/_steuerung/vorab",
                              json{{"plan", inhalt::plan_json(plan)}}.dump());
  ASSERT_EQ(steuerung.status, 200) << steuerung.koerper;

  // The index wants the session token.
  EXPECT_EQ(test::http("GET", s.ursprung() + "/api/oeffentlich/launcher/vorab").status, 401);
  netz::Client c;
  netz::Anfrage a;
  a.url = s.ursprung() + "/api/oeffentlich/launcher/vorab";
  // A bearer token is sent here, whereas the request above without one got 401.
  a.bearer = std::string(32, 's');
  auto antwort = netz::senden(c, a);
  ASSERT_TRUE(antwort);
  ASSERT_EQ(antwort->status, 200);
  auto index = index_lesen(json::parse(antwort->koerper));
  ASSERT_TRUE(index) << index.error();
  EXPECT_EQ(index->basis, s.ursprung() + "/vorab/inhalt");
  ASSERT_EQ(index->packs.size(), 1u);
  ASSERT_EQ(index->pakete.size(), 1u);
  EXPECT_EQ(index->packs[0].pack, "karte");
  // The pack size is the sum of its file sizes: 100 + 20000 = 20100.
  EXPECT_EQ(index->packs[0].groesse, 20100u);

  const auto erwartet = inhalt::erzeugen(plan);
  auto manifest = test::http("GET", index->basis + "/manifeste/karte.json.zst");
  ASSERT_EQ(manifest.status, 200);
  auto m = manifest_lesen(manifest.koerper);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->pack, "karte");
  EXPECT_EQ(m->fingerabdruck, index->packs[0].fingerabdruck);
  ASSERT_EQ(m->dateien.size(), 2u);
  EXPECT_EQ(test::http("GET", index->basis + "/manifeste/pakete/fahrzeuge.json.zst").status, 200);
  // A package manifest is served only under `pakete/`, never beside the asset manifests.
  EXPECT_EQ(test::http("GET", index->basis + "/manifeste/fahrzeuge.json.zst").status, 404);

  const auto& d = m->dateien[1];
  // Blobs live at `files/<first two digest characters>/<digest>.zst`.
  auto blob = test::http("GET", index->basis + "/files/" + d.blake3.substr(0, 2) + "/" + d.blake3 + ".zst");
  ASSERT_EQ(blob.status, 200);
  // The served body is the compressed blob, so its length equals `gepackt`.
  EXPECT_EQ(blob.koerper.size(), d.gepackt);
  EXPECT_EQ(entpacken(blob.koerper), inhalt::datei_bytes(3, plan.packs[0], 1));
  // The same digest under the wrong two-character folder is 404.
  EXPECT_EQ(test::http("GET", index->basis + "/files/00/" + d.blake3 + ".zst").status, 404);
}

}  // namespace
}  // namespace zn

namespace zn {
namespace {

TEST(StandinVorab, VorgabeInhaltFuerDieDemo) {
  test::Standin s;
  netz::Client c;
  netz::Anfrage a;
  a.url = s.ursprung() + "/api/oeffentlich/launcher/vorab";
  a.bearer = std::string(40, 'd');
  const auto antwort = netz::senden(c, a);
  ASSERT_TRUE(antwort);
  const auto index = index_lesen(json::parse(antwort->koerper));
  ASSERT_TRUE(index) << index.error();
  ASSERT_EQ(index->packs.size(), 5u);
  ASSERT_EQ(index->pakete.size(), 1u);
  EXPECT_EQ(index->pakete[0].pack, "zenaris-fahrzeuge");
  std::uint64_t roh = 0;
  for (const auto& p : index->packs) roh += p.groesse;
  EXPECT_GT(roh, 150'000'000u) << "enough content for a demo run to show each phase";
  EXPECT_EQ(test::http("GET", index->basis + "/manifeste/pakete/zenaris-fahrzeuge.json.zst").status, 200);

  // The default content comes with the demo pace; the control route changes the pace
  // alone, and a content set of its own is served at full speed unless it names one.
  auto takt = test::http("POST", s.ursprung() + "/_steuerung/vorab/tempo", R"({"manifest_ms": 0})");
  ASSERT_EQ(takt.status, 200);
  EXPECT_EQ(json::parse(takt.koerper), (json{{"tempo", 20'000'000}, {"manifest_ms", 0}}));
  takt = test::http("POST", s.ursprung() + "/_steuerung/vorab/tempo", R"({"tempo": 8000000, "manifest_ms": 99999})");
  // `manifest_ms` is capped: 99999 becomes 60'000.
  EXPECT_EQ(json::parse(takt.koerper), (json{{"tempo", 8'000'000}, {"manifest_ms", 60'000}}));
  // A body that is not an object is refused with 400.
  EXPECT_EQ(test::http("POST", s.ursprung() + "/_steuerung/vorab/tempo", "[]").status, 400);
  inhalt::Plan plan{3, {inhalt::pack_plan("karte", {300'000})}};
  ASSERT_EQ(test::http("POST", s.ursprung() + "/_steuerung/vorab", json{{"plan", inhalt::plan_json(plan)}}.dump()).status, 200);
  // An empty object changes nothing and only reports the values. Both are 0 here because loading a
  // plan without `tempo` reset them.
  takt = test::http("POST", s.ursprung() + "/_steuerung/vorab/tempo", "{}");
  EXPECT_EQ(json::parse(takt.koerper), (json{{"tempo", 0}, {"manifest_ms", 0}}));
  // A plan may name its own pace, here 100'000.
  ASSERT_EQ(test::http("POST", s.ursprung() + "/_steuerung/vorab",
                       json{{"plan", inhalt::plan_json(plan)}, {"tempo", 100'000}}.dump()).status, 200);

  // At a pace the blob still arrives whole.
  const auto erwartet = inhalt::erzeugen(plan);
  const auto& d = erwartet.packs[0].dateien[0];
  const std::string url = s.ursprung() + "/vorab/inhalt/files/" + d.blake3.substr(0, 2) + "/" + d.blake3 + ".zst";
  const auto ganz = test::http("GET", url);
  ASSERT_EQ(ganz.status, 200);
  EXPECT_EQ(ganz.koerper, erwartet.blobs.at(d.blake3));
}

// The count of blob bytes served grows by what each answer carried: a whole blob, the
// rest of a range, nothing for an unknown blob.
TEST(StandinVorab, GesendeteBytesZaehlen) {
  // The counter is compared by difference from `anfang`, so bytes counted before the first blob
  // request do not matter.
  test::Standin s;
  const inhalt::Plan plan{4, {inhalt::pack_plan("karte", {250'000})}};
  ASSERT_EQ(test::http("POST", s.ursprung() + "/_steuerung/vorab", json{{"plan", inhalt::plan_json(plan)}}.dump()).status, 200);
  const auto gesendet = [&] {
    const auto a = test::http("GET", s.ursprung() + "/_steuerung/vorab/gesendet");
    EXPECT_EQ(a.status, 200);
    return json::parse(a.koerper).at("bytes").get<std::uint64_t>();
  };
  const auto erwartet = inhalt::erzeugen(plan);
  const auto& d = erwartet.packs[0].dateien[0];
  const std::string url = s.ursprung() + "/vorab/inhalt/files/" + d.blake3.substr(0, 2) + "/" + d.blake3 + ".zst";
  // The size of the compressed blob, which is what the server sends. It must exceed 1000 for the
  // range request below to leave a rest.
  const std::uint64_t groesse = erwartet.blobs.at(d.blake3).size();
  ASSERT_GT(groesse, 1000u);

  const std::uint64_t anfang = gesendet();
  ASSERT_EQ(test::http("GET", url).status, 200);
  EXPECT_EQ(gesendet(), anfang + groesse);

  netz::Anfrage rest;
  rest.url = url;
  // Asks for the blob from byte 1000 on. The server answers 206 and counts only `groesse - 1000`
  // bytes; with a 3000-byte blob that is 2000.
  rest.range_ab = 1000;
  const auto teil = netz::senden(netz::Client{}, rest);
  ASSERT_TRUE(teil);
  ASSERT_EQ(teil->status, 206);
  EXPECT_EQ(gesendet(), anfang + groesse + (groesse - 1000));

  EXPECT_EQ(test::http("GET", s.ursprung() + "/vorab/inhalt/files/00/" + std::string(64, '0') + ".zst").status, 404);
  // The unknown blob's 404 adds nothing, so the total stays `anfang + groesse + (groesse - 1000)`.
  EXPECT_EQ(gesendet(), anfang + 2 * groesse - 1000);
}

}  // namespace
}  // namespace zn
