// The setup step, the data folder cell, the start-up thread and the crash-hook chain.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "basis/absturz.hpp"
#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "laufzeit/datenordner.hpp"
#include "main/start.hpp"
#include "plattform/fake.hpp"

namespace zn {
namespace {

class Start : public ::testing::Test {
 protected:
  void SetUp() override { test::datenordner_zuruecksetzen(); }
  void TearDown() override { test::datenordner_zuruecksetzen(); }
  test::TempOrdner tmp_;
  plattform::FakePlattform plattform_;
  Konfiguration konfig_ = konfiguration_standard();
};

TEST_F(Start, EinrichtenLegtDenDatenordnerAnUndSetztIhnEinmal) {
  plattform_.appdaten = tmp_.pfad() / "lokal";
  einrichten(plattform_, konfig_);
  const auto erwartet = tmp_.pfad() / "lokal" / konfig_.kennung;
  EXPECT_EQ(datenordner(), erwartet);
  EXPECT_TRUE(std::filesystem::is_directory(erwartet));
  EXPECT_FALSE(datenordner_setzen(tmp_.pfad() / "anders"));
  EXPECT_EQ(datenordner(), erwartet);
}

TEST_F(Start, OhneLokaleDatenBleibtDerOrdnerUngesetzt) {
  plattform_.appdaten = std::nullopt;
  einrichten(plattform_, konfig_);
  EXPECT_FALSE(datenordner().has_value());
}

TEST_F(Start, EinNichtAnlegbarerOrdnerWirdTrotzdemGesetzt) {
  if (::geteuid() == 0) {
    // root may create folders anywhere; a file in the way blocks creation for everyone.
    ASSERT_TRUE(datei_schreiben(tmp_.pfad() / "blockiert", "x"));
    plattform_.appdaten = tmp_.pfad() / "blockiert";
  } else {
    std::filesystem::create_directory(tmp_.pfad() / "zu");
    ::chmod((tmp_.pfad() / "zu").c_str(), 0500);
    plattform_.appdaten = tmp_.pfad() / "zu";
  }
  einrichten(plattform_, konfig_);
  ASSERT_TRUE(datenordner().has_value());
  EXPECT_FALSE(std::filesystem::exists(*datenordner()));
}

TEST_F(Start, StartthreadHatAchtMibStack) {
  std::size_t groesse = 0;
  ASSERT_TRUE(auf_startthread([&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &groesse);
    pthread_attr_destroy(&attr);
  }));
  EXPECT_GE(groesse, 8u * 1024 * 1024);
}

// The crash runs in a child process; the parent reads what it left on disk.
TEST_F(Start, AbsturzSchreibtDieLogzeileUndRuftDannDenVorherigenHaken) {
  const auto lokal = tmp_.pfad() / "lokal";
  const auto marke = tmp_.pfad() / "vorher.txt";
  EXPECT_EXIT(
      {
        absturz_haken_tauschen([&](AbsturzHaken) -> AbsturzHaken {
          return [&](const AbsturzInfo& info) {
            // Runs after the launcher's hook: the log line is already there.
            const bool log_da = std::filesystem::exists(lokal / konfig_.kennung / "launcher.log");
            std::ofstream(marke) << (log_da ? "danach" : "davor") << " " << info.nachricht;
          };
        });
        plattform_.appdaten = lokal;
        einrichten(plattform_, konfig_);
        ZN_INVARIANTE(1 + 1 == 3, "Rechenfehler");
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const auto log = datei_lesen(lokal / konfig_.kennung / "launcher.log").value_or("");
  EXPECT_NE(log.find(" ABSTURZ Rechenfehler @ "), std::string::npos) << log;
  EXPECT_NE(log.find("start_test.cpp:"), std::string::npos) << log;
  EXPECT_EQ(datei_lesen(marke).value_or(""), "danach Rechenfehler");
}

TEST_F(Start, UnbehandelteAusnahmeLaeuftUeberDenHaken) {
  const auto lokal = tmp_.pfad() / "lokal";
  EXPECT_EXIT(
      {
        plattform_.appdaten = lokal;
        einrichten(plattform_, konfig_);
        std::thread([] { throw std::runtime_error("unerwartet"); }).join();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  const auto log = datei_lesen(lokal / konfig_.kennung / "launcher.log").value_or("");
  EXPECT_NE(log.find(" ABSTURZ unerwartet @ "), std::string::npos) << log;
}

// The locale comes from the environment, numbers stay in the C form. A German locale,
// made for the test from the system's locale sources, writes a decimal comma where the
// program lets it.
TEST(Gebietsschema, ZahlenBleibenInDerCForm) {
  test::TempOrdner orte;
  const std::string machen = "localedef -i de_DE -f UTF-8 '" + (orte / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(machen.c_str()), 0);
  test::Umgebungswert pfad("LOCPATH", orte.pfad().string());
  test::Umgebungswert alle("LC_ALL", "de_DE.UTF-8");
  const auto zahl = [] {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, "%.1f", 2.5);
    return std::string(puffer);
  };

  gebietsschema_setzen();
  EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "de_DE.UTF-8");
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "de_DE.UTF-8");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_EQ(zahl(), "2.5");
  EXPECT_EQ(json::parse("[2.5]").dump(), "[2.5]");

  // The same locale with its own numbers: the comma the program keeps out.
  std::setlocale(LC_NUMERIC, "");
  EXPECT_EQ(zahl(), "2,5");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace zn
