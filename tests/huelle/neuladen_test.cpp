// Loading a page anew after crashes of its web process.
#include <gtest/gtest.h>

#include "huelle/gemeinsam/neuladen.hpp"

namespace zn {
namespace {

using Zeit = std::chrono::steady_clock::time_point;

// Crashes at these seconds from the start; whether each is answered with a reload.
struct Fall {
  const char* was;
  std::vector<int> sekunden;
  std::vector<bool> neu;
};

TEST(Neuladen, NachAbstuerzen) {
  const Fall faelle[] = {
      {"a page that crashes at once stops after three loads", {0, 1, 2, 3, 4}, {true, true, true, false, false}},
      {"a crash now and then in a long session always loads again",
       {0, 600, 1200, 1800, 2400, 3000}, {true, true, true, true, true, true}},
      // A fourth crash within the minute is refused; once the first has left the
      // minute, the next crash loads again.
      {"the minute counts from each reload", {0, 20, 40, 50, 60, 61}, {true, true, true, false, true, false}},
      {"a refused crash does not prolong the wait", {0, 1, 2, 30, 59, 61}, {true, true, true, false, false, true}},
  };
  for (const auto& f : faelle) {
    Neuladen n;
    const Zeit start{};
    std::vector<bool> neu;
    for (int s : f.sekunden) neu.push_back(neu_laden(n, start + std::chrono::seconds(s)));
    EXPECT_EQ(neu, f.neu) << f.was;
  }
}

}  // namespace
}  // namespace zn
