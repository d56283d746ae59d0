// The single-instance guard: lock file and Unix socket in a private folder.
#include <gtest/gtest.h>

#include <poll.h>

#include <fstream>
#include <future>

#include "hilfe/hilfe.hpp"
#include "huelle/gemeinsam/einzelinstanz.hpp"

namespace zn {
namespace {

TEST(Einzelinstanz, ZweiterStartUebergibtUndDerErsteNimmtAn) {
  test::TempOrdner t;
  auto erster = einzelinstanz_beanspruchen(t.pfad(), "de.zenaris.launcher", {});
  ASSERT_TRUE(erster) << erster.error();
  ASSERT_EQ(erster->index(), 0u);
  auto& laufend = std::get<Einzelinstanz>(*erster);

  // The second start waits for the running instance's answer, so it runs beside us.
  auto zweiter = std::async(std::launch::async, [&] {
    return einzelinstanz_beanspruchen(t.pfad(), "de.zenaris.launcher", {{"--egal", "x y"}, "/tmp/irgendwo"});
  });
  pollfd p{laufend.lauscher(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 30000), 1);
  auto uebergabe = laufend.annehmen();
  ASSERT_TRUE(uebergabe) << uebergabe.error();
  EXPECT_EQ(uebergabe->argumente, (std::vector<std::string>{"--egal", "x y"}));
  EXPECT_EQ(uebergabe->ordner, "/tmp/irgendwo");
  auto ergebnis = zweiter.get();
  ASSERT_TRUE(ergebnis) << ergebnis.error();
  EXPECT_TRUE(std::holds_alternative<Uebergeben>(*ergebnis));
}

TEST(Einzelinstanz, NachDemEndeDesErstenWirdDerNaechsteDerErste) {
  test::TempOrdner t;
  {
    auto erster = einzelinstanz_beanspruchen(t.pfad(), "n", {});
    ASSERT_TRUE(erster && erster->index() == 0);
  }
  // A socket file left behind (as by a crashed instance) does not stop the next start.
  std::ofstream(t / "n.sock") << "";
  auto naechster = einzelinstanz_beanspruchen(t.pfad(), "n", {});
  ASSERT_TRUE(naechster) << naechster.error();
  EXPECT_EQ(naechster->index(), 0u);
}

// An instance that holds the lock but takes no hand-over (busy, hanging): the second start
// gives up after its deadline and still ends as a second start, never as a launcher.
TEST(Einzelinstanz, EineStummeInstanzMachtDenZweitenNichtZumErsten) {
  test::TempOrdner t;
  auto erster = einzelinstanz_beanspruchen(t.pfad(), "n", {});
  ASSERT_TRUE(erster && erster->index() == 0);
  // The running instance never accepts: its socket only queues the connection.
  auto zweiter = einzelinstanz_beanspruchen(t.pfad(), "n", {{"--x"}, "/tmp"});
  ASSERT_TRUE(zweiter) << zweiter.error();
  ASSERT_TRUE(std::holds_alternative<Uebergeben>(*zweiter));
  EXPECT_FALSE(std::get<Uebergeben>(*zweiter).bestaetigt);

  // Without a socket at all, the lock alone says the same.
  ::unlink((t / "n.sock").c_str());
  auto dritter = einzelinstanz_beanspruchen(t.pfad(), "n", {});
  ASSERT_TRUE(dritter) << dritter.error();
  ASSERT_TRUE(std::holds_alternative<Uebergeben>(*dritter));
  EXPECT_FALSE(std::get<Uebergeben>(*dritter).bestaetigt);
}

}  // namespace
}  // namespace zn
