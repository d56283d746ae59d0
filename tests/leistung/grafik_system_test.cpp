/*
 * Tests the graphics commands' status flags, undo checks and refusal to apply, and the system_info
 * summary of memory, processor count and OS text. GrafikTest points LOCALAPPDATA at a temporary
 * folder. Its spiel_laeuft writes a fresh game log there, so the running check reports true. The
 * backup lives under the Testumgebung's data folder. The SystemInfo tests fill a FakePlattform by
 * hand, then read the real host, expecting a system whose name comes from /etc/os-release.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "leistung/grafik.hpp"
#include "leistung/system_info.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;
using plattform::Registrywurzel;

// Takes the json alternative out of a successful command result.
json json_wert(const Ergebnis<Wert>& e) { return std::get<json>(*e); }

class GrafikTest : public ::testing::Test {
 protected:
  void SetUp() override { t.plattform.env["LOCALAPPDATA"] = lokal.pfad().string(); }
  void spiel_laeuft() {
    const fs::path logs = lokal / "NanosWorld/Saved/Logs";
    fs::create_directories(logs);
    ASSERT_TRUE(datei_schreiben(logs / "NanosWorld.log", "LogInit: gestartet\n"));
  }
  test::Testumgebung t;
  test::TempOrdner lokal;
};

// With an empty folder all four flags are false. A config folder, a backup and a fresh log turn
// three of them on, but faehig stays false, and applying then answers "nicht_bereit".
TEST_F(GrafikTest, StatusReportsFoldersAndTheRunningGame) {
  EXPECT_EQ(json_wert(befehl_grafik_status({}, t.umgebung)),
            (json{{"faehig", false}, {"laeuft", false}, {"ordner", false}, {"sicherung", false}}));
  fs::create_directories(lokal / "NanosWorld/Saved/Config");
  fs::create_directories(t.daten / "nanos-sicherung");
  spiel_laeuft();
  EXPECT_EQ(json_wert(befehl_grafik_status({}, t.umgebung)),
            (json{{"faehig", false}, {"laeuft", true}, {"ordner", true}, {"sicherung", true}}));
  EXPECT_EQ(befehl_grafik_anwenden({}, t.umgebung).error(), "nicht_bereit");
}

// Undo checks in a fixed order. A running game gives "laeuft", a missing backup "keine_sicherung",
// and no LOCALAPPDATA "kein_ordner". Success deletes the whole backup folder and logs the reset.
TEST_F(GrafikTest, UndoChecksInOrderThenRemovesTheBackup) {
  spiel_laeuft();
  EXPECT_EQ(befehl_grafik_rueckgaengig({}, t.umgebung).error(), "laeuft");
  fs::remove_all(lokal / "NanosWorld/Saved/Logs");
  EXPECT_EQ(befehl_grafik_rueckgaengig({}, t.umgebung).error(), "keine_sicherung");

  fs::create_directories(t.daten / "nanos-sicherung/Windows");
  ASSERT_TRUE(datei_schreiben(t.daten / "nanos-sicherung/Windows/GameUserSettings.ini", "x"));
  // Clearing the environment removes LOCALAPPDATA, so no config folder can be derived.
  t.plattform.env.clear();
  EXPECT_EQ(befehl_grafik_rueckgaengig({}, t.umgebung).error(), "kein_ordner");

  t.plattform.env["LOCALAPPDATA"] = lokal.pfad().string();  // the config folder need not exist
  ASSERT_TRUE(befehl_grafik_rueckgaengig({}, t.umgebung));
  EXPECT_FALSE(fs::exists(t.daten / "nanos-sicherung"));
  // Undo does not create the config folder when it was absent.
  EXPECT_FALSE(fs::exists(lokal / "NanosWorld/Saved/Config"));
  EXPECT_NE(t.log().find(" Grafik-Einstellungen zurückgestellt\n"), std::string::npos);
}

TEST(SystemInfo, MemoryProcessorsAndSystemText) {
  plattform::FakePlattform p;
  p.cpus = 12;
  // Shifting by 30 gives gibibytes: 32ull << 30 is 34359738368 bytes in total, and 20ull << 30 of
  // them are free.
  p.speicherstatus = plattform::Speicherstatus{32ull << 30, 20ull << 30};
  p.registry[{Registrywurzel::lokale_maschine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\DisplayVersion"}] =
      "23H2";
  p.registry[{Registrywurzel::lokale_maschine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\CurrentBuild"}] =
      "22631";
  // The OS text joins a fixed prefix with the two registry values, as "<prefix> 23H2 (22631)".
  EXPECT_EQ(system_info(p), (json{{"kerne", 12}, {"os", "Windows 11 23H2 (22631)"}, {"ram_frei", 20ull << 30},
                                  {"ram_gesamt", 32ull << 30}}));

  // When memory status fails, both RAM values become 0 instead of failing the call. With a
  // Systemangabe, its second field is used as the OS text unchanged.
  p.speicherstatus = fehler("nicht verfügbar");
  p.cpus = 0;
  p.systemangabe = plattform::Systemangabe{"linux", "Debian GNU/Linux 12 (bookworm)", "x86_64"};
  EXPECT_EQ(system_info(p),
            (json{{"kerne", 0}, {"os", "Debian GNU/Linux 12 (bookworm)"}, {"ram_frei", 0}, {"ram_gesamt", 0}}));
}

TEST(SystemInfo, RealSystem) {
  const json info = system_info(plattform::system());
  EXPECT_GT(info["kerne"].get<unsigned>(), 0u);
  EXPECT_GT(info["ram_gesamt"].get<std::uint64_t>(), info["ram_frei"].get<std::uint64_t>());
  const std::string os = info["os"];
  EXPECT_FALSE(os.starts_with("Windows")) << os;
  EXPECT_EQ(os, plattform::os_release_name(datei_lesen("/etc/os-release").value_or("")));
}

}  // namespace
}  // namespace zn
