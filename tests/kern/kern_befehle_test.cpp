// The core's commands against the stand-in services, through the bridge.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "hilfe/hilfe.hpp"
#include "kern/kern_befehle.hpp"

namespace zn {
namespace {

TEST(Oeffnen, NurDieElfPraefixeByteFuerByte) {
  const Konfiguration k = konfiguration_standard();
  struct Fall {
    std::string url;
    bool erlaubt;
  };
  const std::vector<Fall> faelle = {
      {k.webseite + "/", true},
      {k.webseite + "/datenschutz", true},
      {k.acp + "/", true},
      {k.acp, false},  // the host without its "/"
      {k.sternwacht + "/test", true},
      {k.discord_web + "/oauth2/authorize?x=1", true},
      {k.discord_web + "/channels/1/2", true},
      {k.discord_web + "/users/123", true},
      {k.discord_web + "/login", false},
      {k.discord_web + "/", false},
      {k.discord_einladung + "/zenaris", true},
      {k.discord_cdn + "/attachments/1/2/bild.png", true},
      {k.discord_cdn + "/avatars/1.png", false},
      {k.discord_media + "/attachments/1/2/bild.png", true},
      {k.nanos_web + "/crash/abc", true},
      {k.nanos_web + "/", false},
      {k.steam_store + "/about/", true},
      {k.steam_store + "/app/1", false},
      {" " + k.webseite + "/", false},
      {"", false},
      {"javascript:alert(1)", false},
  };
  for (const auto& f : faelle) EXPECT_EQ(oeffnen_erlaubt(k, f.url), f.erlaubt) << f.url;

  // Letter case and scheme are compared as they stand.
  std::string gross = k.webseite + "/";
  // Uppercasing every byte of an allowed URL must make it fail. The cast to unsigned char keeps
  // std::toupper defined for bytes above 127.
  for (char& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(oeffnen_erlaubt(k, gross));
  if (k.webseite.starts_with("https://")) {
    EXPECT_FALSE(oeffnen_erlaubt(k, "http://" + k.webseite.substr(8) + "/"));
  }
  // Pins the prefix list at 11 entries, so adding or removing an allowed address means changing
  // this count.
  EXPECT_EQ(oeffnen_praefixe(k).size(), 11u);
}

// Fixture shared by the whole suite. One Standin, one temporary folder and one Bruecke are built
// once, with "--oeffner" pointing at geoeffnet.txt. Tests can then read back which addresses the
// bridge handed on to be opened.
class KernBefehle : public ::testing::Test {
 protected:
  // The order of creation matters: the bridge needs both the Standin's origin and the folder's
  // path.
  static void SetUpTestSuite() {
    standin_ = new test::Standin();
    oeffner_ = new test::TempOrdner();
    bruecke_ = new test::Bruecke(standin_->ursprung(), {"--oeffner", (oeffner_->pfad() / "geoeffnet.txt").string()});
  }
  // Teardown runs in reverse order of creation, so the bridge goes first, before the server and
  // folder it uses are deleted.
  static void TearDownTestSuite() {
    delete bruecke_;
    delete oeffner_;
    delete standin_;
  }
  // Every test starts from the Standin's reset state, so a steered response from one test cannot
  // leak into the next.
  void SetUp() override { standin_->zuruecksetzen(); }

  // Reads the whole file. If it was never written, the stream fails and the result is an empty
  // string.
  static std::string geoeffnet() {
    std::ifstream f(oeffner_->pfad() / "geoeffnet.txt");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  static test::Standin* standin_;
  static test::TempOrdner* oeffner_;
  static test::Bruecke* bruecke_;
};
test::Standin* KernBefehle::standin_ = nullptr;
test::TempOrdner* KernBefehle::oeffner_ = nullptr;
test::Bruecke* KernBefehle::bruecke_ = nullptr;

// The status command returns the server's JSON as it is. When /api/status.json is steered to an
// array, the same array comes back, so the core does not check the document's shape.
TEST_F(KernBefehle, StatusReichtDasDokumentUnveraendertDurch) {
  auto a = bruecke_->aufrufen("status");
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_EQ(a.wert["zenaris"]["max"], 128);
  EXPECT_TRUE(a.wert["zenaris"].contains("connect"));
  EXPECT_TRUE(a.wert.contains("worlds"));
  EXPECT_TRUE(a.wert.contains("zenarisDiscord"));

  standin_->steuern({{"pfad", "/api/status.json"}, {"status", 200}, {"koerper", "[1,\"zwei\",null]"}});
  a = bruecke_->aufrufen("status");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.wert, json::parse("[1,\"zwei\",null]"));
}

// A non-200 answer fails with "Status <code> <reason>", whatever the body holds. A code without a
// known reason, such as 599, gets "<unknown status code>". A 200 whose body is not JSON fails with
// a text that names the path.
TEST_F(KernBefehle, StatusScheitertMitStatuszeileOderDemFehlerDesClients) {
  struct Fall {
    int status;
    std::string koerper;
    std::string erwartet;  // whole failure text, or a part of it when `teil`
    bool teil;
  };
  const std::vector<Fall> faelle = {
      {404, "nicht da", "Status 404 Not Found", false},
      {503, "{}", "Status 503 Service Unavailable", false},
      {500, "", "Status 500 Internal Server Error", false},
      {599, "", "Status 599 <unknown status code>", false},
      {200, "<html><body>Wartung</body></html>", "/api/status.json", true},
  };
  for (const auto& f : faelle) {
    standin_->steuern({{"pfad", "/api/status.json"}, {"status", f.status}, {"koerper", f.koerper}});
    auto a = bruecke_->aufrufen("status");
    ASSERT_FALSE(a.ok) << f.status;
    // For `teil` cases only a substring is required, because the rest of the parse error text is
    // not pinned.
    if (f.teil) {
      EXPECT_NE(a.fehler.find(f.erwartet), std::string::npos) << a.fehler;
    } else {
      EXPECT_EQ(a.fehler, f.erwartet);
    }
  }
}

// A server that never answers makes the call fail with a text containing "Timeout".
TEST_F(KernBefehle, StatusGibtBeiEinemStummenServerNachSechsSekundenAuf) {
  standin_->steuern({{"pfad", "/api/status.json"}, {"haengen", true}});
  const auto start = std::chrono::steady_clock::now();
  auto a = bruecke_->aufrufen("status");
  const auto dauer = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(a.ok);
  EXPECT_NE(a.fehler.find("Timeout"), std::string::npos) << a.fehler;
  // The limit is the client's 6 s, not the server's patience.
  EXPECT_GE(dauer, std::chrono::milliseconds(5500));
  EXPECT_LT(dauer, std::chrono::seconds(30));
  // Reset here as well, so the hanging path is released right away rather than at the next SetUp.
  standin_->zuruecksetzen();
}

// Two overlapping calls, each answered after 300 ms, both succeed. The Standin logs two requests,
// so the core neither drops nor merges calls that overlap.
TEST_F(KernBefehle, ZweiStatusaufrufeKurzNacheinanderAntwortenBeide) {
  standin_->steuern({{"pfad", "/api/status.json"}, {"verzoegerung_ms", 300}, {"anzahl", 2}});
  auto erster = std::async(std::launch::async, [] { return bruecke_->aufrufen("status"); });
  auto zweiter = std::async(std::launch::async, [] { return bruecke_->aufrufen("status"); });
  EXPECT_TRUE(erster.get().ok);
  EXPECT_TRUE(zweiter.get().ok);
  EXPECT_EQ(standin_->protokoll("/api/status.json").size(), 2u);
}

TEST_F(KernBefehle, JedeAnfrageTraegtDenUserAgent) {
  ASSERT_TRUE(bruecke_->aufrufen("status").ok);
  const json log = standin_->protokoll();
  ASSERT_FALSE(log.empty());
  // Header names are looked up in lower case in the Standin's log.
  for (const auto& e : log) EXPECT_EQ(e["kopf"]["user-agent"], "ZENARIS-Launcher/0.8.13") << e.dump();
  // Nothing of the launcher's own besides the user agent: no token, no body.
  const auto& kopf = log.back()["kopf"];
  EXPECT_FALSE(kopf.contains("authorization"));
}

// An allowed address returns null and is written to the file with a trailing newline. A refused
// one fails with "Adresse nicht erlaubt" and writes nothing, so the file holds exactly one line.
TEST_F(KernBefehle, OeffnenGibtNurErlaubteAdressenAnDenSystemoeffner) {
  // The Standin's origin counts as allowed here, so the bridge's site prefix is that origin.
  const std::string erlaubt = standin_->ursprung() + "/datenschutz";
  auto a = bruecke_->aufrufen("oeffnen", {{"url", erlaubt}});
  ASSERT_TRUE(a.ok) << a.fehler;
  EXPECT_TRUE(a.wert.is_null());

  auto b = bruecke_->aufrufen("oeffnen", {{"url", "https://boese.example/"}});
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.fehler, "Adresse nicht erlaubt");
  EXPECT_EQ(geoeffnet(), erlaubt + "\n");
}

}  // namespace
}  // namespace zn
