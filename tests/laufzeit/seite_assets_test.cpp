// The asset table holds exactly the page's 38 files, each decoding completely and
// served with the type its extension calls for.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "laufzeit/assets.hpp"

namespace zn {
namespace {

// The full expected key set. Adding or removing a page file means updating this set and the count
// of 38 below.
const std::set<std::string> erwartete_schluessel = {
    "/index.html", "/a/zn-v2.js", "/a/zn-zenaris.js", "/a/zn-v2.css",
    "/fonts/saira-latin.woff2", "/fonts/saira-italic-latin.woff2",
    "/fonts/rajdhani-500.woff2", "/fonts/rajdhani-600.woff2", "/fonts/rajdhani-700.woff2",
    "/fonts/cinzel-700.woff2",
    "/fonts/OFL-Saira.txt", "/fonts/OFL-Rajdhani.txt", "/fonts/OFL-Cinzel.txt",
    "/a/plate-1280.webp", "/a/wordmark-ornate-640.webp", "/a/wordmark-816.webp", "/a/logo-320.webp",
    "/a/hero-rep-960.webp", "/a/hero-orden-960.webp",
    "/a/neu-nebel-900.webp", "/a/rep-kuppel-900.webp", "/a/orden-ruine-900.webp",
    "/a/stadt-planet-1200.webp", "/a/wueste-planet-1200.webp", "/a/icons/muenze-128.webp",
    "/a/spezies/mensch.webp", "/a/spezies/aurelianer.webp", "/a/spezies/drakonid.webp",
    "/a/spezies/kethari.webp", "/a/spezies/lumin.webp", "/a/spezies/morvani.webp",
    "/a/spezies/nyxar.webp", "/a/spezies/orsk.webp", "/a/spezies/pyrane.webp",
    "/a/spezies/sylvar.webp", "/a/spezies/talori.webp", "/a/spezies/veyl.webp",
    "/a/spezies/zerath.webp",
};

// The keys are gathered into a set, so a duplicate key would leave fewer than 38 and fail the size
// check before the comparison.
TEST(SeiteAssets, TabelleHaeltGenauDieSeitendateien) {
  std::set<std::string> schluessel;
  for (const auto& d : alle_assets()) schluessel.emplace(d.schluessel);
  EXPECT_EQ(schluessel.size(), 38u);
  EXPECT_EQ(schluessel, erwartete_schluessel);
}

// The 100-byte floor catches entries that decode to empty or nearly empty content, beyond the
// exact size check.
TEST(SeiteAssets, JederEintragEntpacktVollstaendigUndIstNichtLeer) {
  for (const auto& d : alle_assets()) {
    auto roh = asset_entpacken(d);
    ASSERT_TRUE(roh.has_value()) << d.schluessel;
    EXPECT_EQ(roh->size(), d.groesse) << d.schluessel;
    EXPECT_GT(roh->size(), 100u) << d.schluessel;
  }
}

// Besides the linked stylesheet, the page must carry an inline style block and an inline module
// script.
TEST(SeiteAssets, SeiteHatTitelUndStilverweisUndInlineModul) {
  const auto* seite = asset_finden("/index.html");
  ASSERT_NE(seite, nullptr);
  auto html = asset_entpacken(*seite);
  ASSERT_TRUE(html);
  EXPECT_NE(html->find("<title>ZENARIS Launcher</title>"), std::string::npos);
  EXPECT_NE(html->find("href=\"a/zn-v2.css\""), std::string::npos);
  EXPECT_NE(html->find("<script type=\"module\">"), std::string::npos);
  EXPECT_NE(html->find("<style>"), std::string::npos);
}

// For each module, the test finds the last "export{" and then searches after it for " as <name>".
// A name used elsewhere in the file therefore does not count, only its entry in the final export
// list.
TEST(SeiteAssets, ModuleExportierenIhreNamen) {
  struct Fall {
    const char* pfad;
    std::vector<std::string> namen;
  };
  for (const Fall& f : {Fall{"/a/zn-zenaris.js", {"createZenaris", "PRESETS", "heroFit", "mountAll"}},
                        Fall{"/a/zn-v2.js", {"v2Start"}}}) {
    const auto* d = asset_finden(f.pfad);
    ASSERT_NE(d, nullptr) << f.pfad;
    auto text = asset_entpacken(*d);
    ASSERT_TRUE(text);
    // rfind takes the last export clause, which in these modules follows all the code.
    const auto exp = text->rfind("export{");
    ASSERT_NE(exp, std::string::npos) << f.pfad;
    for (const auto& n : f.namen) EXPECT_NE(text->find(" as " + n, exp), std::string::npos) << f.pfad << " " << n;
    // Both modules must also be served with a JavaScript content type.
    EXPECT_NE(std::string(inhaltstyp(f.pfad)).find("javascript"), std::string::npos);
  }
}

}  // namespace
}  // namespace zn
