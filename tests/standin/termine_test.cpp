// The stand-in's demo dates over loopback: fixed times on full hours from its start, the
// same for every request, the first one running now.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "hilfe/hilfe.hpp"

namespace zn::test {
namespace {

TEST(TermineTest, FesteZeitenAufVollenStundenUnabhaengigVomZeitpunktDerFrage) {
  Standin standin;
  const auto fragen = [&] {
    const auto a = http("GET", standin.ursprung() + "/api/oeffentlich/launcher/events");
    EXPECT_EQ(a.status, 200);
    return json::parse(a.koerper);
  };
  const json erste = fragen();
  const json& liste = erste.at("liste");
  ASSERT_EQ(liste.size(), 4u) << erste.dump();
  constexpr std::int64_t stunde = 3600000;
  const auto jetzt = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  for (const auto& t : liste) {
    EXPECT_EQ(t.at("start").get<std::int64_t>() % stunde, 0) << t.dump();
    if (t.at("ende").is_number()) {
      EXPECT_EQ(t.at("ende").get<std::int64_t>() % stunde, 0) << t.dump();
    }
  }
  EXPECT_LE(liste[0].at("start").get<std::int64_t>(), jetzt);
  EXPECT_GT(liste[0].at("ende").get<std::int64_t>(), jetzt);
  for (std::size_t i = 1; i < liste.size(); ++i) EXPECT_GT(liste[i].at("start").get<std::int64_t>(), jetzt);
  // Asked again, the same dates.
  EXPECT_EQ(fragen(), erste);
}

}  // namespace
}  // namespace zn::test
