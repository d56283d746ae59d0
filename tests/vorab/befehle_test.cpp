#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "basis/datei.hpp"
#include "hilfe/hilfe.hpp"
#include "inhalt.hpp"
#include "main/befehle.hpp"
#include "vorab/befehle.hpp"
#include "vorab/einstellung.hpp"
#include "vorab/formate.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;

// A stored token is what makes the commands count as signed in; StandSummen removes the file to
// get "not_logged_in".
const std::string token(32, 's');

template <class T>
std::string fehler_von(const Ergebnis<T>& r) {
  // On success this yields a fixed text, so comparing it with an expected error fails readably
  // instead of calling error() on a value.
  return r ? std::string("(kein Fehler)") : r.error();
}

// The commands in this process, against the stand-in, with a session token stored.
struct VorabBefehle {
  VorabBefehle() {
    // The reset runs on construction and again in the destructor, so a run or setting from one
    // test never reaches the next.
    test::vorab_zustand_zuruecksetzen();
    t.konfig = konfiguration_mit_diensten(t.konfig, standin.ursprung());
    t.plattform.appdaten = t.daten / "appdaten";
    // The same folder serves as the game's local data, so pakete() below lies inside the test's
    // data.
    t.plattform.env["LOCALAPPDATA"] = (t.daten / "appdaten").string();  // the game's local data
    fs::create_directories(datenordner());
    std::ofstream(datenordner() / "sitzung.txt") << token;
    // Server exists but Assets does not, which gives vorab_ort a target whose parent exists.
    fs::create_directories(t.daten / "spiel" / "Server");
  }
  ~VorabBefehle() { test::vorab_zustand_zuruecksetzen(); }

  fs::path datenordner() const { return t.daten / "appdaten" / t.konfig.kennung; }
  fs::path ziel() const { return t.daten / "spiel" / "Server" / "Assets"; }
  fs::path pakete() const { return t.daten / "appdaten" / "NanosWorld" / "Saved" / "Packages"; }

  Ergebnis<json> aufrufen(const std::string& name, const json& args = json::object()) {
    const Befehl* b = befehl_finden(name);
    // An unknown name and a registered command without a body both fail the same way.
    if (!b || !b->koerper) return fehler("nicht registriert");
    auto a = argumente_lesen(*b, args);
    if (!a) return fehler(a.error());
    auto w = b->koerper(*a, t.umgebung);
    if (!w) return fehler(w.error());
    // Whatever alternative the command returns is dumped and parsed again, so callers always get a
    // json.
    return std::visit([](const auto& v) { return json::parse(v.dump()); }, *w);
  }

  Einstellung einstellung() { return einstellung_laden(t.plattform, t.konfig); }

  inhalt::Inhalt inhalt_setzen(const inhalt::Plan& plan) {
    const auto a = test::http("POST", standin.ursprung() + "/_steuerung/vorab", json{{"plan", inhalt::plan_json(plan)}}.dump());
    if (a.status != 200) throw std::runtime_error(a.koerper);
    return inhalt::erzeugen(plan, inhalt::Blobs::nur_groesse);
  }

  // Waits for the final event of a run (a phase other than "pruefen" and "laden").
  json ende_abwarten() {
    // Each round rescans every recorded event from the start. That is 600 rounds of 50 ms, about
    // 30 seconds in all.
    for (int i = 0; i < 600; ++i) {
      for (const json& e : t.huelle.gesendet()) {
        const std::string phase = e["payload"]["phase"];
        if (phase != "pruefen" && phase != "laden") return e["payload"];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("kein Ende des Laufs");
  }

  test::Standin standin;
  test::Testumgebung t;
};

TEST(VorabBefehle, EinstellenBegrenzt) {
  VorabBefehle v;
  // A parallel count of 20 is stored as 12, while the 50 MB limit is kept as given.
  ASSERT_TRUE(v.aufrufen("vorab_einstellen", {{"parallel", 20}, {"grenzeMb", 50}}));
  EXPECT_EQ(v.einstellung(), (Einstellung{std::nullopt, 12, 50, std::nullopt}));
  // Only `auto`: both others stay.
  ASSERT_TRUE(v.aufrufen("vorab_einstellen", {{"auto", false}}));
  EXPECT_EQ(v.einstellung(), (Einstellung{std::nullopt, 12, 50, false}));
  // A null grenzeMb unsets the limit, and parallel 20 again becomes 12.
  ASSERT_TRUE(v.aufrufen("vorab_einstellen", {{"parallel", 20}, {"grenzeMb", nullptr}}));
  EXPECT_EQ(v.einstellung(), (Einstellung{std::nullopt, 12, std::nullopt, false}));
  // A parallel count of 0 is raised to 1, and grenzeMb 0 unsets the limit rather than storing 0.
  ASSERT_TRUE(v.aufrufen("vorab_einstellen", {{"parallel", 0}, {"grenzeMb", 0}}));
  EXPECT_EQ(v.einstellung(), (Einstellung{std::nullopt, 1, std::nullopt, false}));
  ASSERT_TRUE(v.aufrufen("vorab_einstellen", {{"parallel", 3}}));
  EXPECT_EQ(v.einstellung(), (Einstellung{std::nullopt, 3, std::nullopt, false}));
  // No argument at all unsets both limits.
  ASSERT_TRUE(v.aufrufen("vorab_einstellen", json::object()));
  // Only `auto` keeps its value, because the call did not name it.
  EXPECT_EQ(v.einstellung(), (Einstellung{std::nullopt, std::nullopt, std::nullopt, false}));
  EXPECT_EQ(datei_lesen(v.datenordner() / "vorab" / "einstellung.json").value(),
            R"({"ort":null,"parallel":null,"grenze_mb":null,"auto":false})");
  // Negative and fractional parallel counts are refused outright.
  EXPECT_FALSE(v.aufrufen("vorab_einstellen", {{"parallel", -1}}));
  EXPECT_FALSE(v.aufrufen("vorab_einstellen", {{"parallel", 4.5}}));

  // A settings file whose `parallel` is text counts as all unset.
  std::ofstream(v.datenordner() / "vorab" / "einstellung.json", std::ios::trunc)
      << R"({"ort":"/x","parallel":"4","auto":false})";
  // The text value discards the whole file, including its "/x" location and `auto` false, leaving
  // every field at its default.
  EXPECT_EQ(v.einstellung(), Einstellung{});
}

TEST(VorabBefehle, OrtPrueftDenOrdner) {
  VorabBefehle v;
  // A relative path, one whose parent is missing, and the root all fail with "ordner". None of
  // them writes a settings file.
  EXPECT_EQ(fehler_von(v.aufrufen("vorab_ort", {{"ort", "relativ/Assets"}})), "ordner");
  EXPECT_EQ(fehler_von(v.aufrufen("vorab_ort", {{"ort", (v.t.daten / "fehlt" / "Assets").string()}})), "ordner");
  EXPECT_EQ(fehler_von(v.aufrufen("vorab_ort", {{"ort", "/"}})), "ordner");
  EXPECT_FALSE(fs::exists(v.datenordner() / "vorab" / "einstellung.json"));

  // A folder that does not exist yet whose parent does is the target.
  auto a = v.aufrufen("vorab_ort", {{"ort", v.ziel().string()}});
  ASSERT_TRUE(a) << a.error();
  // `eigen` is true because the player chose this folder himself.
  EXPECT_EQ(*a, (json{{"ziel", v.ziel().string()}, {"eigen", true}}));
  EXPECT_EQ(v.einstellung().ort, std::optional<std::string>(v.ziel().string()));

  // Unset: the Steam search finds nothing here.
  a = v.aufrufen("vorab_ort", {{"ort", nullptr}});
  ASSERT_TRUE(a);
  // With no Steam folder and no own choice, the target is null.
  EXPECT_EQ(*a, (json{{"ziel", nullptr}, {"eigen", false}}));

  // Separators at the end name the same folder, for the check and for every later use.
  for (const std::string endung : {"/", "//"}) {
    a = v.aufrufen("vorab_ort", {{"ort", v.ziel().string() + endung}});
    ASSERT_TRUE(a) << a.error();
    // The answer and vorab_stand both keep the path as given, separators included.
    EXPECT_EQ(*a, (json{{"ziel", v.ziel().string() + endung}, {"eigen", true}}));
    const auto stand = v.aufrufen("vorab_stand");
    ASSERT_TRUE(stand) << stand.error();
    EXPECT_EQ((*stand)["ziel"], v.ziel().string() + endung);
  }
}

// A Steam folder whose name is not UTF-8: the commands answer with U+FFFD in its place
// instead of failing, and vorab_ort never saves and then fails.
TEST(VorabBefehle, OrtUndStandMitSteamOrdnerOhneUtf8) {
  VorabBefehle v;
  // The final byte is not valid UTF-8 on its own.
  const fs::path steam = v.t.daten / "Steam-\xe9";
  // The manifest's installdir names the folder under steamapps/common where the search finds the
  // game.
  test::datei_anlegen(steam / "steamapps/appmanifest_1841660.acf",
                      "\"AppState\"\n{\n\t\"appid\"\t\t\"1841660\"\n\t\"installdir\"\t\t\"nanos world\"\n}\n");
  fs::create_directories(steam / "steamapps/common/nanos world/Server");
  v.t.plattform.steam = steam;
  // The expected path holds U+FFFD where that byte was and ends in the game's Server/Assets.
  const std::string erwartet = v.t.daten.pfad().string() + "/Steam-\uFFFD/steamapps/common/nanos world/Server/Assets";

  auto stand = v.aufrufen("vorab_stand");
  ASSERT_TRUE(stand) << stand.error();
  EXPECT_EQ((*stand)["ziel"], erwartet);
  auto ort = v.aufrufen("vorab_ort", {{"ort", nullptr}});
  ASSERT_TRUE(ort) << ort.error();
  EXPECT_EQ(*ort, (json{{"ziel", erwartet}, {"eigen", false}}));
}

TEST(VorabBefehle, StandSummen) {
  VorabBefehle v;
  // The plan holds four packs with raw sizes 10+20, 30, 40 and 50, which gives the expected
  // groesse of 150.
  inhalt::Plan plan{4, {inhalt::pack_plan("karte", {10, 20}), inhalt::pack_plan("autos", {30}),
                        inhalt::pack_plan("haus", {40}), inhalt::pack_plan("figuren", {50})}};
  // The fourth pack is a package: it lives under pakete(), and its state file carries the prefix
  // "paket.".
  plan.packs[3].paket = true;
  const auto inhalt = v.inhalt_setzen(plan);
  ASSERT_TRUE(v.aufrufen("vorab_ort", {{"ort", v.ziel().string()}}));
  // The free space is fixed, so "frei" is exactly this number.
  v.t.plattform.platz = 123456789;

  // A state file with the pack's version and fingerprint is what marks an existing folder as up to
  // date.
  auto stand_schreiben = [&](const std::string& schluessel, const inhalt::Pack& p) {
    Stand s;
    s.version = p.plan.version;
    s.fingerabdruck = p.fingerabdruck;
    ASSERT_TRUE(atomar_schreiben(v.datenordner() / "vorab" / "stand" / (schluessel + ".json"), stand_json(s)));
  };
  // karte: folder and matching state: up to date. autos: folder without state: missing.
  // haus: nothing: missing. figuren (package): folder and state: up to date.
  fs::create_directories(v.ziel() / "karte");
  stand_schreiben("karte", inhalt.packs[0]);
  fs::create_directories(v.ziel() / "autos");
  // The autos folder holds a file but has no state file, so it still counts as missing.
  std::ofstream(v.ziel() / "autos" / "Assets.toml") << "";
  fs::create_directories(v.pakete() / "figuren");
  stand_schreiben("paket.figuren", inhalt.packs[3]);

  auto a = v.aufrufen("vorab_stand");
  ASSERT_TRUE(a) << a.error();
  // Missing are autos and haus, so fehlt_roh is 30 + 40 = 70 and packs_fehlen is 2.
  const json erwartet{
      {"ziel", v.ziel().string()},
      {"frei", 123456789},
      {"eigen", true},
      {"packs", 4},
      {"gepackt", inhalt.packs[0].gepackt + inhalt.packs[1].gepackt + inhalt.packs[2].gepackt + inhalt.packs[3].gepackt},
      {"groesse", 150},
      {"whitelist", true},
      {"fehlt_gepackt", inhalt.packs[1].gepackt + inhalt.packs[2].gepackt},
      {"fehlt_roh", 70},
      {"packs_fehlen", 2},
      {"laeuft", false},
      {"letzte", nullptr},
      {"update", true},
      {"auto", true},
      {"spiel", false},
  };
  EXPECT_EQ(*a, erwartet);

  // Signed out: the error object with the proxy's word.
  fs::remove(v.datenordner() / "sitzung.txt");
  a = v.aufrufen("vorab_stand");
  ASSERT_TRUE(a);
  // Without a session the status still reports the target and that no run is active.
  EXPECT_EQ(*a, (json{{"fehler", "not_logged_in"}, {"ziel", v.ziel().string()}, {"laeuft", false}}));
}

TEST(VorabBefehle, IndexFehler) {
  VorabBefehle v;
  v.inhalt_setzen({1, {inhalt::pack_plan("karte", {10})}});
  struct Fall {
    json regel;
    std::string erwartet;
  };
  const std::string pfad = "/api/oeffentlich/launcher/vorab";
  const Fall faelle[] = {
      {{{"pfad", pfad}, {"status", 503}, {"koerper", "{}"}}, "spaeter"},
      {{{"pfad", pfad}, {"status", 403}, {"koerper", "{}"}}, "whitelist"},
      {{{"pfad", pfad}, {"status", 500}, {"koerper", "{}"}}, "Status 500"},
      {{{"pfad", pfad}, {"status", 200}, {"koerper", "null"}}, "index: invalid type: null, expected struct Index"},
      {{{"pfad", pfad}, {"status", 200}, {"koerper", R"(["b",5])"}}, "index: invalid length 2, expected struct Index with 7 elements"},
      {{{"pfad", pfad}, {"status", 200}, {"koerper", R"({"basis":"b","bis":1,"packs":[],"basis":"c"})"}}, "index: duplicate field `basis`"},
      {{{"pfad", pfad}, {"status", 200}, {"koerper", R"({"basis":"b","bis":1,"packs":[{"pack":"a","pack":"b","version":1,"groesse":2,"gepackt":3,"dateien":4,"fingerabdruck":"f","manifest":"m"}]})"}}, "index: duplicate field `pack`"},
      {{{"pfad", pfad}, {"status", 200}, {"koerper", json{{"basis", v.standin.ursprung() + "/inhalt"}, {"bis", 1}, {"packs", json::array()}}.dump()}}, "basis"},
      {{{"pfad", pfad}, {"status", 200}, {"koerper", json{{"basis", "https://anders.example/vorab/x"}, {"bis", 1}, {"packs", json::array()}}.dump()}}, "basis"},
  };
  for (const Fall& f : faelle) {
    v.standin.steuern(f.regel);
    EXPECT_EQ(fehler_von(index_laden(v.t.umgebung)), f.erwartet) << f.regel.dump();
  }
  EXPECT_TRUE(index_laden(v.t.umgebung));
}

TEST(VorabBefehle, StartPauseUndEnde) {
  VorabBefehle v;
  // With no run yet, pause answers false.
  EXPECT_EQ(v.aufrufen("vorab_pause").value(), json(false));  // no state yet
  inhalt::Plan plan{2, {inhalt::pack_plan("karte", {10, 20})}};
  v.inhalt_setzen(plan);
  // The content is installed beforehand, so the run only has to check it.
  ASSERT_TRUE(inhalt::installieren(plan, v.ziel(), v.pakete()));
  ASSERT_TRUE(v.aufrufen("vorab_ort", {{"ort", v.ziel().string()}}));

  // Keep the manifest phase busy long enough to ask again.
  v.standin.steuern({{"pfad", "/vorab/inhalt/manifeste/karte.json.zst"}, {"verzoegerung_ms", 1000}});
  // A start answers null at once while the run continues in the background; the delayed manifest
  // keeps it running for the second start.
  ASSERT_EQ(v.aufrufen("vorab_start", {{"tief", false}}).value(), json(nullptr));
  EXPECT_EQ(fehler_von(v.aufrufen("vorab_start", {{"tief", false}})), "laeuft");
  const json waehrend = v.aufrufen("vorab_stand").value();
  EXPECT_EQ(waehrend["laeuft"], true);
  EXPECT_EQ(waehrend["letzte"]["phase"], "pruefen");

  const json ende = v.ende_abwarten();
  EXPECT_EQ(ende["phase"], "fertig");
  // Both installed files were checked.
  EXPECT_EQ(ende["geprueft"], 2);
  // The ticker reported the manifest phase while the manifest was delayed.
  int liste = 0;
  for (const json& e : v.t.huelle.gesendet()) {
    EXPECT_EQ(e["event"], "vorab");
    if (e["payload"]["text"] == "liste") ++liste;
  }
  EXPECT_GE(liste, 2);  // the phase's start report and ticks while the manifest was delayed

  // Waiting for the worker to drain makes sure the run's final bookkeeping and log line are done
  // before they are read.
  v.t.laufzeit.arbeiter.warten_bis_leer();
  const json danach = v.aufrufen("vorab_stand").value();
  EXPECT_EQ(danach["laeuft"], false);
  EXPECT_EQ(danach["letzte"]["phase"], "fertig");
  EXPECT_EQ(danach["packs_fehlen"], 0);
  EXPECT_NE(v.t.log().find("Vorab: Ende fertig "), std::string::npos) << v.t.log();
  EXPECT_EQ(v.aufrufen("vorab_pause").value(), json(false));  // no run active
}

TEST(VorabBefehle, FehlerDesLaufsWirdZumEnde) {
  VorabBefehle v;
  v.inhalt_setzen({2, {inhalt::pack_plan("karte", {10})}});
  // No target folder anywhere: the run ends with "kein_ziel".
  ASSERT_EQ(v.aufrufen("vorab_start", {{"tief", true}}).value(), json(nullptr));
  const json ende = v.ende_abwarten();
  EXPECT_EQ(ende["phase"], "fehler");
  EXPECT_EQ(ende["text"], "kein_ziel");
  EXPECT_EQ(ende["geprueft"], 0);
  v.t.laufzeit.arbeiter.warten_bis_leer();
  EXPECT_NE(v.t.log().find("Vorab: Ende fehler kein_ziel"), std::string::npos);
}

}  // namespace
}  // namespace zn
