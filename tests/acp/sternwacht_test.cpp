#include <gtest/gtest.h>

#include "acp/proxy.hpp"
#include "acp/token.hpp"
#include "acp/acp_hilfe.hpp"

namespace zn::test {
namespace {

const std::string sitzung(40, 's');

struct SternwachtTest : ::testing::Test {
  static Standin& standin() {
    static Standin s;
    return s;
  }
  void SetUp() override { standin().zuruecksetzen(); }
  TestUmgebung t{standin().ursprung()};
};

TEST_F(SternwachtTest, OeffentlicherPfadGehtOhneTokenUndReichtStatusDurch) {
  standin().steuern({{"pfad", "/api/oeffentlich/launcher/regeln"}, {"status", 200}, {"koerper", R"({"a":1})"}});
  auto a = sternwacht_anfrage(t.u, "GET", "/regeln", std::nullopt, std::nullopt);
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->status, 200);
  EXPECT_EQ(a->daten, json({{"a", 1}}));
  const json p = standin().protokoll("/api/oeffentlich/launcher/regeln");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_FALSE(p[0]["kopf"].contains("authorization"));
  EXPECT_EQ(p[0]["kopf"]["user-agent"], "ZENARIS-Launcher/0.8.13");
}

TEST_F(SternwachtTest, VorabSendetDasSitzungstoken) {
  ASSERT_TRUE(sitzung_schreiben(t.u, sitzung));
  standin().steuern({{"pfad", "/api/oeffentlich/launcher/vorab"}, {"status", 503}, {"koerper", "kaputt"}});
  auto a = sternwacht_anfrage(t.u, "GET", "/vorab", std::nullopt, std::nullopt);
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->status, 503);
  EXPECT_TRUE(a->daten.is_null());
  EXPECT_FALSE(a->warten.has_value());
  const json p = standin().protokoll("/api/oeffentlich/launcher/vorab");
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0]["kopf"]["authorization"], "Bearer " + sitzung);
}

}  // namespace
}  // namespace zn::test
