// The embedded asset table: every entry decodes, lookups are exact, content types.
#include <gtest/gtest.h>

#include "hilfe/hilfe.hpp"
#include "laufzeit/assets.hpp"

namespace zn {
namespace {

// For each entry, decoding yields exactly groesse bytes, and asset_finden returns the very same
// entry. Adding a character, dropping the first one or uppercasing must all miss. So lookup is
// exact and case-sensitive, never by prefix.
TEST(Assets, JederEintragEntpacktSichVollstaendigUndWirdExaktGefunden) {
  ASSERT_FALSE(alle_assets().empty());
  for (const auto& e : alle_assets()) {
    auto inhalt = asset_entpacken(e);
    ASSERT_TRUE(inhalt.has_value()) << e.schluessel;
    EXPECT_EQ(inhalt->size(), e.groesse) << e.schluessel;
    EXPECT_EQ(asset_finden(e.schluessel), &e);
    // Near misses find nothing.
    const std::string s(e.schluessel);
    EXPECT_EQ(asset_finden(s + "x"), nullptr);
    EXPECT_EQ(asset_finden(s.substr(1)), nullptr);
    std::string gross = s;
    for (char& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Skipped when uppercasing changes nothing, since the key would then rightly be found.
    if (gross != s) {
      EXPECT_EQ(asset_finden(gross), nullptr);
    }
  }
  // The empty key, the root "/" and an unknown path all give nullptr rather than a default entry.
  EXPECT_EQ(asset_finden(""), nullptr);
  EXPECT_EQ(asset_finden("/"), nullptr);
  EXPECT_EQ(asset_finden("/gibt/es/nicht.js"), nullptr);
}

TEST(Assets, DieSeiteHeisstZenarisLauncherUndVerlinktDasStylesheet) {
  const auto* index = asset_finden("/index.html");
  ASSERT_NE(index, nullptr);
  const auto html = asset_entpacken(*index).value();
  EXPECT_NE(html.find("<title>ZENARIS Launcher</title>"), std::string::npos);
  EXPECT_NE(html.find("href=\"a/zn-v2.css\""), std::string::npos);
  EXPECT_NE(asset_finden("/a/zn-v2.css"), nullptr);
}

// The type follows the extension of the file name alone, in lower case. "/a.b/datei" has a dot
// only in a folder name, and ".JS" is upper case. Both fall back to application/octet-stream.
TEST(Assets, InhaltstypNachEndung) {
  const std::vector<std::pair<std::string, std::string>> faelle = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/a/zn-zenaris.js", "text/javascript; charset=utf-8"},
      {"/a/zn-v2.css", "text/css; charset=utf-8"},
      {"/fonts/saira-latin.woff2", "font/woff2"},
      {"/a/plate-1280.webp", "image/webp"},
      {"/fonts/OFL-Saira.txt", "text/plain; charset=utf-8"},
      {"/a/ohne-endung", "application/octet-stream"},
      {"/a.b/datei", "application/octet-stream"},
      {"/a/x.JS", "application/octet-stream"},
  };
  for (const auto& [pfad, typ] : faelle) EXPECT_EQ(inhaltstyp(pfad), typ) << pfad;
}

// Over HTTP, each key answers 200 with the same content type inhaltstyp gives. Bodies equal the
// decoded asset, except /index.html, which the bridge serves with the __ZENARIS__ object added.
TEST(Assets, DieBrueckeLiefertJedenSchluesselMitSeinemTyp) {
  test::Standin standin;
  test::Bruecke bruecke(standin.ursprung());
  for (const auto& e : alle_assets()) {
    auto a = test::http("GET", bruecke.ursprung() + std::string(e.schluessel));
    EXPECT_EQ(a.status, 200) << e.schluessel;
    EXPECT_EQ(a.kopf_wert("content-type").value_or(""), inhaltstyp(e.schluessel)) << e.schluessel;
    if (e.schluessel != "/index.html") {
      EXPECT_EQ(a.koerper, asset_entpacken(e).value());
    }
  }
  EXPECT_EQ(test::http("GET", bruecke.ursprung() + "/gibt-es-nicht.js").status, 404);
  // Paths are case-sensitive over HTTP as well: the upper-case page name is a 404.
  EXPECT_EQ(test::http("GET", bruecke.ursprung() + "/INDEX.HTML").status, 404);
  // The page gets the page-interface object before any of its own scripts.
  const auto index = test::http("GET", bruecke.ursprung() + "/index.html").koerper;
  const auto objekt = index.find("__ZENARIS__");
  ASSERT_NE(objekt, std::string::npos);
  // Comparing with the position of "</head>" places the object inside the head.
  EXPECT_LT(objekt, index.find("</head>"));
}

}  // namespace
}  // namespace zn
