/*
 * Tests the readers and writers of the download formats: index, manifest, local state and user
 * setting. Most tests are tables of `Fall`: each document goes through a reader, `nur_fehler`
 * drops the read value, and `pruefe_fall` checks either success or a fragment of the error text.
 * Other tests check the defaults left for omitted fields, how entries are gathered from an index,
 * zstd-packed manifests, round trips through writers with a fixed key order, and replacing a file
 * through a ".tmp" sibling.
 */
#include <gtest/gtest.h>
#include <zstd.h>

#include <filesystem>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "vorab/formate.hpp"

namespace zn {
namespace {

// A document and what reading it gives: "" for success, else a part of the error text.
struct Fall {
  const char* dokument;
  const char* fehler_enthaelt;
};

// An empty `fehler_enthaelt` expects success; anything else must fail and appear somewhere in the
// error text. `ASSERT_FALSE` returns early, so `error()` is only read from a failed result.
void pruefe_fall(const Fall& f, const Ergebnis<void>& r) {
  if (std::string(f.fehler_enthaelt).empty()) {
    // The ternary reads `r.error()` only when `r` failed, so a passing case never touches the
    // error of a success value.
    EXPECT_TRUE(r.has_value()) << f.dokument << " -> " << (r ? "" : r.error());
  } else {
    ASSERT_FALSE(r.has_value()) << f.dokument;
    EXPECT_NE(r.error().find(f.fehler_enthaelt), std::string::npos) << f.dokument << " -> " << r.error();
  }
}

// Keeps only the outcome of any `Ergebnis<T>`, carrying the error text over. This lets one
// `pruefe_fall` serve the index, manifest, state and setting readers alike.
template <class T>
Ergebnis<void> nur_fehler(const Ergebnis<T>& r) {
  if (r) return {};
  return fehler(r.error());
}

// A pack entry in object form with all seven fields set. Two tests reuse it.
constexpr const char* pack_a = R"({"pack":"a","version":1,"groesse":2,"gepackt":3,"dateien":4,"fingerabdruck":"f","manifest":"m"})";

TEST(VorabFormate, IndexTabelle) {
  const std::string mit_pack = std::string(R"({"basis":"b","bis":1,"packs":[)") + pack_a + "]}";
  // The array form of an index accepts 3 elements and rejects 2 or 8, with a message naming 7, so
  // trailing fields may be left out. A negative or floating `bis` is refused even when its value
  // is whole, such as 1.0 or 1e3. A pack in array form needs all seven fields: six fail with a
  // message naming 8.
  const Fall faelle[] = {
      {R"({"basis":"b","bis":5,"packs":[]})", ""},
      {R"(["b",5,[]])", ""},
      {R"(["b",5])", "struct Index with 7 elements"},
      {R"(["b",5,[],1,2,[],null,9])", "struct Index with 7 elements"},
      {R"({"basis":"b","packs":[]})", "missing field `bis`"},
      {R"({"basis":"b","bis":-1,"packs":[]})", "u64"},
      {R"({"basis":"b","bis":1.0,"packs":[]})", "floating point"},
      {R"({"basis":"b","bis":1e3,"packs":[]})", "floating point"},
      {R"({"basis":7,"bis":1,"packs":[]})", "a string"},
      {R"({"basis":"b","bis":1,"packs":{}})", "a sequence"},
      {R"({"basis":"b","bis":1,"packs":[],"whitelist":"ja"})", "a boolean"},
      {R"("b")", "struct Index"},
      {mit_pack.c_str(), ""},
      {R"({"basis":"b","bis":1,"packs":[["a",1,2,3,4,"f","m"]]})", ""},
      {R"({"basis":"b","bis":1,"packs":[["a",1,2,3,4,"f"]]})", "struct PackIndex with 8 elements"},
      {R"({"basis":"b","bis":1,"packs":[{"pack":"a","version":1.0,"groesse":2,"gepackt":3,"dateien":4,"fingerabdruck":"f","manifest":"m"}]})",
       "floating point"},
      {R"({"basis":"b","bis":1,"packs":[{"pack":"a","version":-1,"groesse":2,"gepackt":3,"dateien":4,"fingerabdruck":"f","manifest":"m"}]})",
       "u64"},
      {R"({"basis":"b","bis":1,"packs":[{"pack":"a","version":1,"groesse":2,"gepackt":3,"dateien":4,"fingerabdruck":"f"}]})",
       "missing field `manifest`"},
  };
  // The index comes from an already parsed answer, so duplicate keys are gone by then.
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.dokument);
    // `index_lesen` takes an already parsed `json`, not text, unlike the manifest, state and
    // setting readers below.
    pruefe_fall(f, nur_fehler(index_lesen(json::parse(f.dokument))));
  }
}

TEST(VorabFormate, IndexVorgabenUndArrayForm) {
  auto i = index_lesen(json::parse(R"(["https://h/vorab/x",5,[]])"));
  ASSERT_TRUE(i) << i.error();
  EXPECT_EQ(i->basis, "https://h/vorab/x");
  EXPECT_EQ(i->bis, 5u);
  EXPECT_TRUE(i->packs.empty());
  // Fields left out of the three-element array fall back to empty lists, zero sizes and an unset
  // `whitelist`.
  EXPECT_TRUE(i->pakete.empty());
  EXPECT_EQ(i->groesse, 0u);
  EXPECT_EQ(i->gepackt, 0u);
  EXPECT_FALSE(i->whitelist.has_value());

  // Mixes an asset pack without `art`, one with `"art":"Paket"`, and two `pakete` entries in array
  // form whose `art` is "" and "was". The unknown key `unbekannt` is ignored rather than refused.
  auto j = index_lesen(json::parse(std::string(R"({"basis":"b","bis":1,"whitelist":false,"packs":[)") + pack_a +
                                   R"(,{"pack":"b","version":1,"groesse":2,"gepackt":3,"dateien":4,"fingerabdruck":"f","manifest":"m","art":"Paket"}],
      "pakete":[["c",1,2,3,4,"f","m",""],["d",1,2,3,4,"f","m","was"]],"unbekannt":1})"));
  ASSERT_TRUE(j) << j.error();
  EXPECT_EQ(j->whitelist, std::optional<bool>(false));
  // `eintraege_sammeln` lists `packs` first and `pakete` after, in index order. Packs keep their
  // bare name as key. Package entries get the key "paket." plus their name, and their `art` is set
  // to "paket" in the list, whatever the index says.
  const auto liste = eintraege_sammeln(*j);
  ASSERT_EQ(liste.size(), 4u);
  EXPECT_EQ(eintrag_schluessel(liste[0]), "a");  // no art: an asset entry
  EXPECT_EQ(eintrag_schluessel(liste[1]), "b");  // "Paket" is not "paket"
  EXPECT_EQ(eintrag_schluessel(liste[2]), "paket.c");
  EXPECT_EQ(eintrag_schluessel(liste[3]), "paket.d");
  EXPECT_EQ(liste[3].art, "paket");
  EXPECT_EQ(j->pakete[1].art, "was");  // the index itself is left unchanged
}

TEST(VorabFormate, ManifestTabelle) {
  // Duplicate known fields are refused while duplicate unknown keys such as "x" pass. Text after
  // the document is a parse error, but trailing whitespace is accepted. A file row needs exactly
  // four elements.
  const Fall faelle[] = {
      {R"({"pack":"a","version":1,"fingerabdruck":"f","dateien":[]})", ""},
      {R"(["a",1,"f",[["x/y.pak","ab",5,3]]])", ""},
      {R"(["a",1,"f",[["x/y.pak","ab",5]]])", "struct MDatei with 4 elements"},
      {R"(["a",1,"f"])", "struct Manifest with 6 elements"},
      {R"({"pack":"a","pack":"b","version":1,"fingerabdruck":"f","dateien":[]})", "duplicate field `pack`"},
      {R"({"pack":"a","version":1,"fingerabdruck":"f","dateien":[{"pfad":"p","pfad":"q","blake3":"b","groesse":1,"gepackt":1}]})",
       "duplicate field `pfad`"},
      {R"({"pack":"a","version":1,"fingerabdruck":"f","dateien":[],"x":1,"x":2})", ""},
      {R"({"pack":"a","version":1,"fingerabdruck":"f"})", "missing field `dateien`"},
      {R"({"pack":"a","version":1,"fingerabdruck":"f","dateien":[],"geloescht":[1]})", "a string"},
      {R"({"pack":"a","version":1,"fingerabdruck":"f","dateien":[]} x)", "parse error"},
      {R"({"pack":"a","version":1,"fingerabdruck":"f","dateien":[]}  )", ""},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.dokument);
    // Manifests are read from text, so duplicate keys are still visible here, unlike in the index
    // test.
    pruefe_fall(f, nur_fehler(manifest_text_lesen(f.dokument)));
  }
  // A hostile manifest or index nested a hundred thousand levels deep is refused, not
  // read (its value would be copied and written recursively).
  const std::string tief = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_FALSE(manifest_text_lesen(tief));
  EXPECT_FALSE(index_text_lesen(tief));
  // A four-element array leaves `geloescht` empty and `erstellt` at 0.
  auto m = manifest_text_lesen(R"(["a",1,"f",[["x/y.pak","ab",5,3]]])");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->geloescht.empty());
  EXPECT_EQ(m->erstellt, 0u);
  ASSERT_EQ(m->dateien.size(), 1u);
  EXPECT_EQ(m->dateien[0].pfad, "x/y.pak");
  EXPECT_EQ(m->dateien[0].blake3, "ab");
  EXPECT_EQ(m->dateien[0].groesse, 5u);
  EXPECT_EQ(m->dateien[0].gepackt, 3u);
}

// Compresses at zstd level 1 into a buffer of the worst-case size, then shrinks it to the bytes
// actually written.
std::string packen(const std::string& text) {
  std::string aus(ZSTD_compressBound(text.size()), '\0');
  aus.resize(ZSTD_compress(aus.data(), aus.size(), text.data(), text.size(), 1));
  return aus;
}

TEST(VorabFormate, ManifestAusZstd) {
  const std::string text =
      R"({"pack":"a","version":2,"fingerabdruck":"f","dateien":[],"geloescht":["alt.pak"],"erstellt":1700000000})";
  // `manifest_lesen` expects a zstd frame and reads the JSON inside it.
  auto m = manifest_lesen(packen(text));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->version, 2u);
  EXPECT_EQ(m->geloescht, std::vector<std::string>{"alt.pak"});
  EXPECT_EQ(m->erstellt, 1700000000u);

  auto roh = manifest_lesen(text);  // valid JSON, but no zstd frame
  ASSERT_FALSE(roh);
  // Decompression errors carry the "zstd:" prefix, which keeps them apart from JSON errors.
  EXPECT_TRUE(roh.error().starts_with("zstd:")) << roh.error();
  std::string halb = packen(text);
  // Half a frame is refused, as is an empty input.
  halb.resize(halb.size() / 2);
  EXPECT_FALSE(manifest_lesen(halb));
  EXPECT_FALSE(manifest_lesen(""));
  // The frame unpacks fine, so the error comes from the JSON reader and names the missing field.
  auto kaputt = manifest_lesen(packen(R"({"pack":"a"})"));
  ASSERT_FALSE(kaputt);
  EXPECT_NE(kaputt.error().find("missing field `version`"), std::string::npos);
}

// `dateien` must be a map from path to exactly three values: two unsigned integers and a string.
// Arrays of 2 or 4 entries give "tuple of size 3". A second document or a trailing word after the
// first is a parse error.
TEST(VorabFormate, StandTabelle) {
  const Fall faelle[] = {
      {R"({"version":3,"fingerabdruck":"f","dateien":{"a/b":[1,2,"x"]}})", ""},
      {R"([3,"f",{}])", ""},
      {R"([3,"f"])", "struct Stand with 3 elements"},
      {R"({"version":3,"fingerabdruck":"f","dateien":{"a":[1,2]}})", "tuple of size 3"},
      {R"({"version":3,"fingerabdruck":"f","dateien":{"a":[1,2,"x",4]}})", "tuple of size 3"},
      {R"({"version":3,"fingerabdruck":"f","dateien":{"a":[1,-2,"x"]}})", "u64"},
      {R"({"version":3,"fingerabdruck":"f","dateien":{"a":[1,2,3]}})", "a string"},
      {R"({"version":3,"fingerabdruck":"f","dateien":[]})", "a map"},
      {R"({"version":3,"version":3,"fingerabdruck":"f","dateien":{}})", "duplicate field `version`"},
      {R"({"version":3,"fingerabdruck":"f","dateien":{}}{})", "parse error"},
      {R"({"version":3,"fingerabdruck":"f","dateien":{}} trailing)", "parse error"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.dokument);
    pruefe_fall(f, nur_fehler(stand_lesen(f.dokument)));
  }
}

// Every setting field may be missing or null. The array form takes 3 or 4 elements and refuses 2.
// `parallel` given as the string "4" is refused, not converted.
TEST(VorabFormate, EinstellungTabelle) {
  const Fall faelle[] = {
      {R"({})", ""},
      {R"({"ort":null,"parallel":null,"grenze_mb":null,"auto":null})", ""},
      {R"(["C:/Spiele",4,null])", ""},
      {R"(["C:/Spiele",4,null,false])", ""},
      {R"(["C:/Spiele",4])", "struct Einstellung with 4 elements"},
      {R"({"parallel":"4"})", "u64"},
      {R"({"auto":1})", "a boolean"},
      {R"({"ort":5})", "a string"},
      {R"({"auto":true,"auto":false})", "duplicate field `auto`"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.dokument);
    pruefe_fall(f, nur_fehler(einstellung_lesen(f.dokument)));
  }
  // A null third element and no fourth leave both `grenze_mb` and `automatisch` empty.
  auto e = einstellung_lesen(R"(["C:/Spiele",4,null])");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ort, std::optional<std::string>("C:/Spiele"));
  EXPECT_EQ(e->parallel, std::optional<std::uint64_t>(4));
  EXPECT_FALSE(e->grenze_mb);
  EXPECT_FALSE(e->automatisch);
}

TEST(VorabFormate, SchreiberInFesterReihenfolge) {
  Einstellung nur_auto;
  nur_auto.automatisch = false;
  // Unset fields are written as null, never left out, and keys keep a fixed order.
  EXPECT_EQ(einstellung_json(nur_auto), R"({"ort":null,"parallel":null,"grenze_mb":null,"auto":false})");
  Einstellung alles{R"(C:\Spiele "neu")", 12, 50, true};
  const std::string text = einstellung_json(alles);
  // The backslash and the quotes in `ort` are escaped, and reading the text back gives an equal
  // setting.
  EXPECT_EQ(text, R"({"ort":"C:\\Spiele \"neu\"","parallel":12,"grenze_mb":50,"auto":true})");
  EXPECT_EQ(einstellung_lesen(text).value(), alles);

  Stand s;
  s.version = 7;
  s.fingerabdruck = "fp";
  // This value is above 2^53, so the equality check after the round trip shows it comes back
  // exact.
  s.dateien["b/c.pak"] = {10, 1700000000123456789ull, "fremd"};
  s.dateien["a.pak"] = {0, 0, "ab"};
  const std::string st = stand_json(s);
  // The writer emits compact JSON with no spaces.
  EXPECT_EQ(st.find(' '), std::string::npos);
  EXPECT_TRUE(st.starts_with(R"({"version":7,"fingerabdruck":"fp","dateien":{)")) << st;
  auto zurueck = stand_lesen(st);
  ASSERT_TRUE(zurueck) << zurueck.error();
  EXPECT_EQ(zurueck->version, 7u);
  EXPECT_EQ(zurueck->fingerabdruck, "fp");
  EXPECT_EQ(zurueck->dateien, s.dateien);
}

// `atomar_schreiben` writes "<target>.tmp" and renames it onto the target. The second call
// replaces "eins", and no ".tmp" is left after a success.
TEST(VorabFormate, AtomarSchreibenUeberTmp) {
  test::TempOrdner t;
  const auto ziel = t / "einstellung.json";
  ASSERT_TRUE(atomar_schreiben(ziel, "eins"));
  ASSERT_TRUE(atomar_schreiben(ziel, "zwei"));
  EXPECT_EQ(datei_lesen(ziel).value(), "zwei");
  EXPECT_FALSE(std::filesystem::exists(t / "einstellung.json.tmp"));

  // A rename onto a folder fails: the target stays, the complete temporary file too.
  std::filesystem::create_directory(t / "ordner");
  // "ordner" holds a subfolder, so the rename onto it cannot replace it.
  std::filesystem::create_directory(t / "ordner" / "voll");
  auto r = atomar_schreiben(t / "ordner", "drei");
  EXPECT_FALSE(r);
  EXPECT_TRUE(std::filesystem::is_directory(t / "ordner"));
  // After the failed rename the temporary file stays with its full content.
  EXPECT_EQ(datei_lesen(t / "ordner.tmp").value(), "drei");
}

}  // namespace
}  // namespace zn
