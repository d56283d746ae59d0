// A broken invariant in a child process that went through the setup step: the crash
// hook leaves its log line and, while reports are on, the pending crash report.
#include <gtest/gtest.h>
#include <signal.h>

#include "basis/absturz.hpp"
#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "laufzeit/datenordner.hpp"
#include "main/start.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;

// The line of the invariant below, for the expected location text.
constexpr unsigned invarianten_zeile = __LINE__ + 8;

// The child's part: the setup step with `lokal` as local application data, then a
// broken invariant.
void einrichten_und_abstuerzen(const fs::path& lokal) {
  plattform::FakePlattform p;
  p.appdaten = lokal;
  einrichten(p, konfiguration_standard());
  ZN_INVARIANTE(1 + 1 == 3, "Zähler kaputt in /home/spieler/spiel");
}

void abstuerzen(const fs::path& lokal) {
  EXPECT_EXIT(einrichten_und_abstuerzen(lokal), ::testing::KilledBySignal(SIGABRT), "");
}

class AbsturzTest : public ::testing::Test {
 protected:
  void SetUp() override { test::datenordner_zuruecksetzen(); }
  void TearDown() override { test::datenordner_zuruecksetzen(); }
  fs::path daten() const { return lokal / konfiguration_standard().kennung; }
  test::Umgebungswert profil{"USERPROFILE", "/home/spieler"};
  test::TempOrdner lokal;
  const std::string ort = std::string(__FILE__) + ":" + std::to_string(invarianten_zeile);
};

TEST_F(AbsturzTest, ReportsOnLeavesLogLineAndPendingReport) {
  abstuerzen(lokal.pfad());

  const std::string log = datei_lesen(daten() / "launcher.log").value_or("");
  const std::string zeile = "ABSTURZ Zähler kaputt in %USERPROFILE%/spiel @ " + ort + "\n";
  EXPECT_NE(log.find(zeile), std::string::npos) << log;

  const auto text = datei_lesen(daten() / "bericht-ausstehend.json");
  ASSERT_TRUE(text) << text.error();
  const json b = json::parse(*text);
  EXPECT_EQ(*text, b.dump());  // compact, keys sorted
  EXPECT_EQ(b["art"], "absturz");
  EXPECT_EQ(b["sprache"], "");
  EXPECT_EQ(b["fehler"], (json{{"nachricht", "Zähler kaputt in %USERPROFILE%/spiel"},
                               {"phase", "start"},
                               {"stack", ort},
                               {"typ", "panic"}}));
  EXPECT_NE(b["log"].get<std::string>().find(zeile), std::string::npos);
  EXPECT_EQ(b["installation"], datei_lesen(daten() / "installation.txt").value());
  EXPECT_EQ(b["system"]["os"], "linux");
}

TEST_F(AbsturzTest, ReportsOffLeavesOnlyTheLogLine) {
  fs::create_directories(daten());
  ASSERT_TRUE(datei_schreiben(daten() / "berichte-aus", "aus"));
  abstuerzen(lokal.pfad());

  const std::string log = datei_lesen(daten() / "launcher.log").value_or("");
  EXPECT_NE(log.find("ABSTURZ Zähler kaputt in %USERPROFILE%/spiel @ " + ort + "\n"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(daten() / "bericht-ausstehend.json"));
  EXPECT_FALSE(fs::exists(daten() / "installation.txt"));
}

}  // namespace
}  // namespace zn
