/*
 * Tests the helper's control functions, which work only through files under LOCALAPPDATA: the
 * executable in the Programs folder, plus settings, state and stop files in the helper's own
 * folder. helfer_status reads and repairs the settings and judges whether the helper runs by the
 * age of zustand.json. helfer_einstellen clamps and writes the settings. helfer_stoppen writes a
 * stop file, which helfer_starten removes before launching. HelferProzessTest launches a real copy
 * of a test program through the bridge and polls its state file until the expected state appears.
 */
#include "leistung/helfer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary LOCALAPPDATA. The paths of the executable and the helper's
// folder are derived from it, but not created.
class HelferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.plattform.env["LOCALAPPDATA"] = lokal.pfad().string();
    exe = lokal / "Programs/ZENARIS-Helfer/zenaris-helfer.exe";
    ordner = lokal / "ZENARIS-Helfer";
  }
  void installieren() {
    fs::create_directories(exe.parent_path());
    ASSERT_TRUE(datei_schreiben(exe, ""));
  }
  void einstellungen(const std::string& text) {
    fs::create_directories(ordner);
    ASSERT_TRUE(datei_schreiben(ordner / "einstellungen.json", text));
  }
  // "<fehlt>" stands for a file that is missing or unreadable, so a failed comparison shows which
  // case happened.
  std::string gelesen(const std::string& name) { return datei_lesen(ordner / name).value_or("<fehlt>"); }

  test::Testumgebung t;
  test::TempOrdner lokal;
  fs::path exe, ordner;
};

// Without LOCALAPPDATA, status reports nothing installed, with null settings and state. The three
// actions fail with "kein Ordner".
TEST_F(HelferTest, WithoutLocalAppDataNothingAndNoFolder) {
  t.plattform.env.clear();
  EXPECT_EQ(helfer_status(t.plattform),
            (json{{"einstellungen", nullptr}, {"installiert", false}, {"laeuft", false}, {"zustand", nullptr}}));
  EXPECT_EQ(helfer_starten(t.plattform, false).error(), "kein Ordner");
  EXPECT_EQ(helfer_stoppen(t.plattform).error(), "kein Ordner");
  EXPECT_EQ(helfer_einstellen(t.plattform, {}).error(), "kein Ordner");
}

// The settings file is created only once the executable exists. It holds key 75, which the log
// calls K, with taste_gewaehlt false. It is written compactly, keys in order.
TEST_F(HelferTest, SettingsCreatedOnlyForAnInstalledHelper) {
  json s = helfer_status(t.plattform);
  EXPECT_EQ(s["installiert"], false);
  EXPECT_EQ(s["einstellungen"], nullptr);
  EXPECT_FALSE(fs::exists(ordner));

  installieren();
  s = helfer_status(t.plattform);
  EXPECT_EQ(s["installiert"], true);
  EXPECT_EQ(s["einstellungen"], (json{{"taste", 75}, {"taste_gewaehlt", false}}));
  EXPECT_EQ(gelesen("einstellungen.json"), "{\"taste\":75,\"taste_gewaehlt\":false}");
  EXPECT_NE(t.log().find(" Helfer: Einstellungen mit Sprechtaste K angelegt\n"), std::string::npos);

  // Not JSON: treated as missing and replaced.
  einstellungen("{kaputt");
  EXPECT_EQ(helfer_status(t.plattform)["einstellungen"], (json{{"taste", 75}, {"taste_gewaehlt", false}}));
}

// A key of 86, logged as V, moves to 75 unless taste_gewaehlt is exactly true. A non-boolean
// taste_gewaehlt becomes false, and other fields stay. Only an integer 86 counts: 86.0, the string
// "86" and a top-level array are left as they are.
TEST_F(HelferTest, PushToTalkKeyMovedAwayFromV) {
  struct Fall {
    std::string vorher;
    std::string nachher;
  };
  const std::vector<Fall> faelle{
      {R"({"boost":true,"taste":86})", R"({"boost":true,"taste":75,"taste_gewaehlt":false})"},
      {R"({"taste":86,"taste_gewaehlt":false,"schwelle":9})", R"({"schwelle":9,"taste":75,"taste_gewaehlt":false})"},
      {R"({"taste":86,"taste_gewaehlt":"ja"})", R"({"taste":75,"taste_gewaehlt":false})"},
      {R"({"taste":86,"taste_gewaehlt":true})", R"({"taste":86,"taste_gewaehlt":true})"},
      {R"({"taste":86.0})", R"({"taste":86.0})"},
      {R"({"taste":"86"})", R"({"taste":"86"})"},
      {R"([86])", R"([86])"},
  };
  for (const auto& f : faelle) {
    einstellungen(f.vorher);
    (void)helfer_status(t.plattform);
    // Compared as parsed JSON, so the rewritten file's key order and spacing do not matter here.
    EXPECT_EQ(json::parse(gelesen("einstellungen.json")), json::parse(f.nachher)) << f.vorher;
  }
  EXPECT_NE(t.log().find(" Helfer: Sprechtaste V \u2192 K umgestellt (V ist die Perspektive)\n"), std::string::npos);
}

// The helper counts as running when zustand.json was written 2 s ago, but not at 3 s. A write time
// in the future counts as age 0. The file's content comes back as zustand.
TEST_F(HelferTest, HeartbeatTwoSecondsFreshThreeStale) {
  fs::create_directories(ordner);
  EXPECT_EQ(helfer_status(t.plattform)["laeuft"], false);
  ASSERT_TRUE(datei_schreiben(ordner / "zustand.json", R"({"boost":"an"})"));
  // The time comes from the file clock, so the back-dated ages use the same clock as
  // last_write_time.
  const auto jetzt = fs::file_time_type::clock::now();
  fs::last_write_time(ordner / "zustand.json", jetzt - std::chrono::seconds(2));
  json s = helfer_status(t.plattform);
  EXPECT_EQ(s["laeuft"], true);
  EXPECT_EQ(s["zustand"], (json{{"boost", "an"}}));
  fs::last_write_time(ordner / "zustand.json", jetzt - std::chrono::seconds(3));
  EXPECT_EQ(helfer_status(t.plattform)["laeuft"], false);
  fs::last_write_time(ordner / "zustand.json", jetzt + std::chrono::seconds(60));  // in the future: age 0
  EXPECT_EQ(helfer_status(t.plattform)["laeuft"], true);
}

// Each wish is clamped to its range. The third to fifth fields are key, threshold and reverb.
// Reverb goes from 50 to 100 and from 5000 to 3000, and a threshold of 150 becomes 100. Keys 1 and
// 254 stay with taste_gewaehlt true. Keys 0 and 255, in these cases, become 75 with taste_gewaehlt
// false.
TEST_F(HelferTest, SettingsClampedToTheirRanges) {
  struct Fall {
    HelferWunsch wunsch;
    json erwartet;
  };
  const std::vector<Fall> faelle{
      {{true, false, 0, 150, 50, true, std::nullopt},
       {{"boost", true}, {"mitspiel", true}, {"nachhall", 100}, {"schwelle", 100}, {"sprache", false},
        {"taste", 75}, {"taste_gewaehlt", false}}},
      {{false, true, 255, 100, 5000, false, false},
       {{"boost", false}, {"mitspiel", false}, {"nachhall", 3000}, {"schwelle", 100}, {"sprache", true},
        {"taste", 75}, {"taste_gewaehlt", false}}},
      {{false, false, 1, 0, 100, false, true},
       {{"boost", false}, {"mitspiel", false}, {"nachhall", 100}, {"schwelle", 0}, {"sprache", false},
        {"taste", 1}, {"taste_gewaehlt", true}}},
      {{false, false, 254, 37, 3000, false, true},
       {{"boost", false}, {"mitspiel", false}, {"nachhall", 3000}, {"schwelle", 37}, {"sprache", false},
        {"taste", 254}, {"taste_gewaehlt", true}}},
  };
  for (const auto& f : faelle) {
    ASSERT_TRUE(helfer_einstellen(t.plattform, f.wunsch));
    // The text is compared exactly with dump(), which has sorted keys and no spaces, so the file
    // must be written in that same form.
    EXPECT_EQ(gelesen("einstellungen.json"), f.erwartet.dump());
  }
  EXPECT_EQ(t.log(), "");  // nothing is logged
}

// Stopping writes "1" to stopp even when nothing is installed. Starting an uninstalled helper
// fails and leaves stopp in place. After installing, a start removes stopp and repairs the
// settings first. Test mode adds "--test" to the command line, and a second start launches again.
TEST_F(HelferTest, StopRequestAndStartRemovesIt) {
  ASSERT_TRUE(helfer_stoppen(t.plattform));
  EXPECT_EQ(gelesen("stopp"), "1");

  EXPECT_EQ(helfer_starten(t.plattform, false).error(), "nicht_installiert");
  EXPECT_TRUE(fs::exists(ordner / "stopp"));

  installieren();
  ASSERT_TRUE(helfer_starten(t.plattform, true));
  EXPECT_FALSE(fs::exists(ordner / "stopp"));
  EXPECT_EQ(gelesen("einstellungen.json"), "{\"taste\":75,\"taste_gewaehlt\":false}");  // repaired first
  ASSERT_TRUE(helfer_starten(t.plattform, false));  // no check whether it runs already
  EXPECT_EQ(t.plattform.gestartet,
            (std::vector<std::vector<std::string>>{{exe.string(), "--test"}, {exe.string()}}));
  EXPECT_NE(t.log().find(" Helfer gestartet (Test)\n"), std::string::npos);
  EXPECT_NE(t.log().find(" Helfer gestartet\n"), std::string::npos);

  // A failed launch passes on the platform's error text and adds nothing to the log.
  t.plattform.start_ergebnis = fehler("Permission denied");
  const std::string vorher = t.log();
  EXPECT_EQ(helfer_starten(t.plattform, false).error(), "Permission denied");
  EXPECT_EQ(t.log(), vorher);
}

TEST_F(HelferTest, FileErrorsAreAnswered) {
  // A file where the helper's folder should be.
  ASSERT_TRUE(datei_schreiben(ordner, "kein Ordner"));
  EXPECT_FALSE(helfer_stoppen(t.plattform).error().empty());
  EXPECT_FALSE(helfer_einstellen(t.plattform, {}).error().empty());
  installieren();
  EXPECT_EQ(helfer_status(t.plattform)["einstellungen"], nullptr);  // silent
}

// The real program start: the stand-in helper runs detached, keeps its state fresh and
// ends on the stop request.
class HelferProzessTest : public ::testing::Test {
 protected:
  // Polls every 50 ms for up to 30 s. It returns the first parsed JSON that meets the condition,
  // or null on timeout. A missing, unreadable or half-written file is simply tried again.
  static json warten_auf(const fs::path& datei, const std::function<bool(const json&)>& bedingung) {
    const auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < ende) {
      if (auto text = datei_lesen(datei)) {
        if (auto j = json_lesen(*text); j && bedingung(*j)) return *j;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
  }
};

TEST_F(HelferProzessTest, StartedDetachedWatchedAndStoppedThroughTheBridge) {
  test::TempOrdner lokal;
  const fs::path exe = lokal / "Programs/ZENARIS-Helfer/zenaris-helfer.exe";
  fs::create_directories(exe.parent_path());
  // Copied to the exact path where status and start look for the executable.
  fs::copy_file(ZN_HELFER_ATTRAPPE_PFAD, exe);
  const fs::path zustand = lokal / "ZENARIS-Helfer/zustand.json";

  // Set before the bridge is created, so the helper is looked for under the temporary folder.
  test::Umgebungswert env("LOCALAPPDATA", lokal.pfad().string());
  test::Standin standin;
  test::Bruecke bruecke(standin.ursprung());

  // Both modes go the same way: start through the bridge, wait for a live state with the right
  // test flag, check status through the bridge, stop, and wait for beendet.
  for (const bool test_modus : {true, false}) {
    auto a = bruecke.aufrufen("helfer_starten", {{"test", test_modus}});
    ASSERT_TRUE(a.ok) << a.fehler;
    EXPECT_EQ(a.wert, nullptr);
    const json laeuft = warten_auf(zustand, [&](const json& j) { return j["test"] == test_modus && !j["beendet"]; });
    ASSERT_FALSE(laeuft.is_null());
    EXPECT_EQ(bruecke.aufrufen("helfer_status").wert["installiert"], true);
    EXPECT_EQ(bruecke.aufrufen("helfer_status").wert["zustand"]["test"], test_modus);

    ASSERT_TRUE(bruecke.aufrufen("helfer_stoppen").ok);
    const json beendet = warten_auf(zustand, [](const json& j) { return j["beendet"] == true; });
    ASSERT_FALSE(beendet.is_null());
    // An equal pid shows the stop ended the process that was started, not another one.
    EXPECT_EQ(beendet["pid"], laeuft["pid"]);
  }

  // The helper outlives the launcher that started it.
  json vorher;
  {
    // This second bridge is destroyed at the end of the block while the helper keeps running.
    test::Bruecke kurz(standin.ursprung());
    ASSERT_TRUE(kurz.aufrufen("helfer_starten", {{"test", false}}).ok);
    vorher = warten_auf(zustand, [](const json& j) { return !j["beendet"]; });
    ASSERT_FALSE(vorher.is_null());
  }
  // A higher schlaege count after that bridge is gone shows the same process still writing its
  // state.
  const json spaeter = warten_auf(zustand, [&](const json& j) { return j["schlaege"] > vorher["schlaege"]; });
  ASSERT_FALSE(spaeter.is_null());
  EXPECT_EQ(spaeter["pid"], vorher["pid"]);
  // Stopped through the remaining bridge so that no helper is left running after the test.
  ASSERT_TRUE(bruecke.aufrufen("helfer_stoppen").ok);
  EXPECT_FALSE(warten_auf(zustand, [](const json& j) { return j["beendet"] == true; }).is_null());
}

}  // namespace
}  // namespace zn
