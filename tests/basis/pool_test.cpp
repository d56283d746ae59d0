// The worker pool: a task that waits long does not hold up the tasks behind it.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "basis/pool.hpp"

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

}  // namespace
}  // namespace zn
