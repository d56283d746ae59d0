/*
 * Unit tests of the report parts against FakePlattform: the Windows version text built from
 * registry values, the system object, os-release names, language shortening, the installation id
 * kept in the data folder, and the exact serialized start report. Registry cases mark the key as
 * present through `registry_leer` and put values in `registry`, then compare the resulting text.
 */
#include "bericht/berichte.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "laufzeit/datenordner.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;
using plattform::Registrywurzel;

// Key under the local machine root whose DisplayVersion and CurrentBuild values are read.
constexpr const char* cv = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";

TEST(WindowsVersion, RegistryRule) {
  struct Fall {
    std::optional<std::string> anzeige, build;
    bool schluessel;
    std::string text;
  };
  // Without the key the text is just "Windows". With it, a build of at least 22000, "+22000"
  // included, gives "Windows 11"; text, a missing build or one too large gives "Windows 10". Both
  // raw values are echoed.
  const std::vector<Fall> faelle{
      {std::nullopt, std::nullopt, false, "Windows"},
      {"23H2", "22631", true, "Windows 11 23H2 (22631)"},
      {"21H2", "21999", true, "Windows 10 21H2 (21999)"},
      {"21H2", "22000", true, "Windows 11 21H2 (22000)"},
      {"21H2", "+22000", true, "Windows 11 21H2 (+22000)"},
      {"x", "neu", true, "Windows 10 x (neu)"},
      {std::nullopt, "19045", true, "Windows 10  (19045)"},
      {std::nullopt, std::nullopt, true, "Windows 10  ()"},
      {"22H2", "99999999999", true, "Windows 10 22H2 (99999999999)"},
  };
  for (const auto& f : faelle) {
    plattform::FakePlattform p;
    if (f.schluessel) p.registry_leer.insert({Registrywurzel::lokale_maschine, cv});
    if (f.anzeige) p.registry[{Registrywurzel::lokale_maschine, std::string(cv) + "\\DisplayVersion"}] = *f.anzeige;
    if (f.build) p.registry[{Registrywurzel::lokale_maschine, std::string(cv) + "\\CurrentBuild"}] = *f.build;
    EXPECT_EQ(windows_version(p), f.text);
  }
}

TEST(SystemObjekt, WindowsExactLinuxTruthful) {
  plattform::FakePlattform windows;
  windows.registry[{Registrywurzel::lokale_maschine, std::string(cv) + "\\CurrentBuild"}] = "22631";
  windows.registry[{Registrywurzel::lokale_maschine, std::string(cv) + "\\DisplayVersion"}] = "23H2";
  EXPECT_EQ(system_objekt(windows),
            (json{{"arch", "x86_64"}, {"os", "windows"}, {"os_version", "Windows 11 23H2 (22631)"}}));

  // os_version must equal the parse of the real /etc/os-release, which is "Linux" when the file
  // can't be read.
  const json echt = system_objekt(plattform::system());
  EXPECT_EQ(echt["os"], "linux");
  EXPECT_EQ(echt["os_version"], plattform::os_release_name(datei_lesen("/etc/os-release").value_or("")));
  EXPECT_FALSE(echt["arch"].get<std::string>().empty());
}

TEST(OsRelease, NameTable) {
  // PRETTY_NAME wins; otherwise NAME and VERSION_ID join with a space. Quotes are stripped,
  // backslash escapes undone, and no usable key gives "Linux".
  const std::vector<std::pair<std::string, std::string>> faelle{
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME=Fedora\nVERSION_ID=40\n", "Fedora 40"},
      {"NAME='Arch Linux'\n", "Arch Linux"},
      {"PRETTY_NAME=\"Say \\\"hi\\\"\"\n", "Say \"hi\""},
      {"# nichts\n", "Linux"},
      {"", "Linux"},
  };
  for (const auto& [text, name] : faelle) EXPECT_EQ(plattform::os_release_name(text), name) << text;
}

// Keeps ASCII letters, digits and hyphens and caps the result at 16 characters: "abcdefghij-01234"
// is 10 + 1 + 5; é and Ä drop out, giving "d-T".
TEST(SpracheKuerzen, Table) {
  EXPECT_EQ(sprache_kuerzen("de-DE"), "de-DE");
  EXPECT_EQ(sprache_kuerzen("de_DE;q=0.9.x"), "deDEq09x");
  EXPECT_EQ(sprache_kuerzen("abcdefghij-0123456789"), "abcdefghij-01234");
  EXPECT_EQ(sprache_kuerzen("d\u00E9-\u00C4T"), "d-T");
}

TEST(Installationskennung, MadeOnceKeptAndCheckedByLength) {
  test::Testumgebung t;
  // Lowercase version-4 UUID with the variant nibble 8, 9, a or b.
  const std::regex uuid4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::string erste = installationskennung();
  EXPECT_TRUE(std::regex_match(erste, uuid4)) << erste;
  EXPECT_EQ(datei_lesen(t.daten / "installation.txt").value(), erste);
  EXPECT_EQ(installationskennung(), erste);

  const std::string fremd = "ABCDEFGH-0000-0000-0000-00000000000Z";
  ASSERT_TRUE(datei_schreiben(t.daten / "installation.txt", fremd + "\n"));
  EXPECT_EQ(installationskennung(), fremd);  // 36 characters after trimming: taken as it is

  // A file that is not valid UTF-8 is replaced by a new id, and so is one of 35 characters below.
  ASSERT_TRUE(datei_schreiben(t.daten / "installation.txt", "\xff" + fremd.substr(1)));  // not text
  EXPECT_NE(installationskennung(), "\xff" + fremd.substr(1));

  ASSERT_TRUE(datei_schreiben(t.daten / "installation.txt", fremd.substr(1)));
  const std::string neu = installationskennung();
  EXPECT_TRUE(std::regex_match(neu, uuid4)) << neu;
  EXPECT_NE(neu, erste);

  // With no data folder the id is empty and reports count as off.
  test::datenordner_zuruecksetzen();
  EXPECT_EQ(installationskennung(), "");
  EXPECT_FALSE(berichte_an());
}

TEST(BerichtBauen, FieldsInSortedOrder) {
  test::Testumgebung t;
  // The dump must match exactly: keys alphabetical at each level, a 36-character id, time as "@"
  // plus seconds, and "Windows" as os_version when the fake registry has no values.
  const json b = bericht_bauen(t.plattform, t.konfig, "start", "de");
  const std::string text = b.dump();
  EXPECT_TRUE(std::regex_match(
      text, std::regex(R"(\{"art":"start","installation":"[0-9a-f-]{36}","launcher":\{"build":"f5238a7","kanal":"stabil","version":"0\.8\.13"\},"sprache":"de","system":\{"arch":"x86_64","os":"windows","os_version":"Windows"\},"zeit":"@[0-9]+"\})")))
      << text;
}

}  // namespace
}  // namespace zn
