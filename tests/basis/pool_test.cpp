// The worker pool: a task that waits long does not hold up the tasks behind it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <future>

#include "basis/pool.hpp"
#include "laufzeit/umgebung.hpp"

namespace zn {
namespace {

TEST(Pool, EineWartendeAufgabeHaeltDieAnderenNichtAuf) {
  Pool pool(8);
  std::promise<void> freigabe;
  auto freigegeben = freigabe.get_future().share();
  std::atomic<int> fertig{0};
  for (int i = 0; i < 3; ++i) pool.starten([freigegeben] { freigegeben.wait(); });
  std::promise<void> schnell;
  pool.starten([&] {
    ++fertig;
    schnell.set_value();
  });
  // The fourth task runs although three others still wait.
  EXPECT_EQ(schnell.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  freigabe.set_value();
  pool.warten_bis_leer();
  EXPECT_EQ(fertig.load(), 1);
}

TEST(Pool, AlleAufgabenLaufenAuchUeberDerGrenze) {
  std::atomic<int> gezaehlt{0};
  {
    Pool pool(2);
    for (int i = 0; i < 100; ++i) pool.starten([&] { ++gezaehlt; });
    pool.warten_bis_leer();
  }
  EXPECT_EQ(gezaehlt.load(), 100);
}

// The commands' workers: a hundred commands in long waits (sign-in waits, long polls)
// hold up no further command.
TEST(Pool, BefehleWartenNieAufEinenFreienThread) {
  Laufzeit laufzeit;
  std::promise<void> freigabe;
  auto freigegeben = freigabe.get_future().share();
  std::mutex sperre;
  std::condition_variable gestartet;
  int wartend = 0;
  for (int i = 0; i < 100; ++i) {
    laufzeit.arbeiter.starten([&, freigegeben] {
      {
        std::lock_guard lock(sperre);
        ++wartend;
      }
      gestartet.notify_all();
      freigegeben.wait();
    });
  }
  {
    // Every one of them runs at once, none waits for another to end.
    std::unique_lock lock(sperre);
    EXPECT_TRUE(gestartet.wait_for(lock, std::chrono::seconds(60), [&] { return wartend == 100; })) << wartend;
  }
  std::promise<void> weiterer;
  laufzeit.arbeiter.starten([&] { weiterer.set_value(); });
  EXPECT_EQ(weiterer.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  freigabe.set_value();
  laufzeit.arbeiter.warten_bis_leer();
}

}  // namespace
}  // namespace zn
