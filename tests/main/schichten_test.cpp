// The layers of src/: main is the program on top and ties the features together, so no
// feature and no part of the runtime's ground includes it; the ground (laufzeit) stands
// only on the small shared pieces, the platform and the shell's interface.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "basis/datei.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;

struct Einbindung {
  std::string datei;  // relative to src/
  std::string ziel;   // what stands between the quotes
};

// Every quoted include of every source and header below src/.
std::vector<Einbindung> einbindungen() {
  const fs::path src = fs::path(ZN_QUELLORDNER) / "src";
  std::vector<Einbindung> aus;
  for (const auto& eintrag : fs::recursive_directory_iterator(src)) {
    const auto endung = eintrag.path().extension();
    if (!eintrag.is_regular_file() || (endung != ".cpp" && endung != ".hpp")) continue;
    auto inhalt = datei_lesen(eintrag.path());
    EXPECT_TRUE(inhalt.has_value()) << eintrag.path();
    if (!inhalt) continue;
    std::istringstream zeilen(*inhalt);
    for (std::string zeile; std::getline(zeilen, zeile);) {
      constexpr std::string_view anfang = "#include \"";
      if (!zeile.starts_with(anfang)) continue;
      const auto ende = zeile.find('"', anfang.size());
      if (ende == std::string::npos) continue;
      aus.push_back({fs::relative(eintrag.path(), src).generic_string(),
                     zeile.substr(anfang.size(), ende - anfang.size())});
    }
  }
  return aus;
}

TEST(Schichten, NurDasProgrammBindetMainEin) {
  const auto alle = einbindungen();
  ASSERT_GT(alle.size(), 100u);  // the walk found the tree
  int in_main = 0;
  for (const auto& e : alle) {
    if (e.datei.starts_with("main/")) {
      in_main += e.ziel.starts_with("main/");
      continue;
    }
    EXPECT_FALSE(e.ziel.starts_with("main/")) << e.datei << " bindet " << e.ziel << " ein";
  }
  EXPECT_GT(in_main, 0);  // main's own includes are seen, so the rule has something to hold
}

TEST(Schichten, DieLaufzeitStehtUnterDenFunktionen) {
  const std::vector<std::string> erlaubt = {"basis/", "plattform/", "huelle/huelle.hpp", "laufzeit/",
                                            "konfiguration_erzeugt.hpp"};
  int gesehen = 0;
  for (const auto& e : einbindungen()) {
    if (!e.datei.starts_with("laufzeit/")) continue;
    ++gesehen;
    bool ok = false;
    for (const auto& praefix : erlaubt) ok = ok || e.ziel.starts_with(praefix);
    EXPECT_TRUE(ok) << e.datei << " bindet " << e.ziel << " ein";
  }
  EXPECT_GT(gesehen, 5);
}

}  // namespace
}  // namespace zn
