#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "hilfe/hilfe.hpp"
#include "inhalt.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;

// The page's view of a run: commands through the bridge, progress through its event
// stream.
TEST(VorabBruecke, EreignisseErreichenDieSeite) {
  test::Standin standin;
  test::Bruecke bruecke(standin.ursprung());
  fs::create_directories(bruecke.datenordner());
  std::ofstream(bruecke.datenordner() / "sitzung.txt") << std::string(32, 's');
  inhalt::Plan plan{9, {inhalt::pack_plan("karte", {1000, 2000, 3000})}};
  ASSERT_EQ(test::http("POST", standin.ursprung() + "/_steuerung/vorab", json{{"plan", inhalt::plan_json(plan)}}.dump())
                .status,
            200);
  const fs::path ziel = bruecke.daten() / "Server" / "Assets";
  fs::create_directories(ziel.parent_path());
  ASSERT_TRUE(inhalt::installieren(plan, ziel, bruecke.daten() / "Packages"));
  ASSERT_TRUE(bruecke.aufrufen("vorab_ort", {{"ort", ziel.string()}}).ok);
  standin.steuern({{"pfad", "/vorab/inhalt/manifeste/karte.json.zst"}, {"verzoegerung_ms", 1500}});

  std::vector<json> ereignisse;
  std::vector<geordnet> wie_gesendet;  // the same events with their keys in arrival order
  std::thread leser([&] {
    netz::Client c;
    c.gesamt = std::chrono::seconds(60);
    netz::Anfrage a;
    a.url = bruecke.ursprung() + "/events";
    std::string rest;
    netz::Sitzung s;
    (void)s.streamen(c, a, nullptr, [&](std::string_view stueck) {
      rest.append(stueck);
      for (auto ende = rest.find("\n\n"); ende != std::string::npos; ende = rest.find("\n\n")) {
        const std::string block = rest.substr(0, ende);
        rest.erase(0, ende + 2);
        if (!block.starts_with("data: ")) continue;
        const json e = json::parse(block.substr(6));
        ereignisse.push_back(e);
        wie_gesendet.push_back(geordnet::parse(block.substr(6)));
        const std::string phase = e["payload"]["phase"];
        if (phase != "pruefen" && phase != "laden") return false;
      }
      return true;
    });
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the stream is open
  const auto start = bruecke.aufrufen("vorab_start", {{"tief", true}});
  ASSERT_TRUE(start.ok) << start.fehler;
  leser.join();

  ASSERT_FALSE(ereignisse.empty());
  int ticks = 0;
  for (const json& e : ereignisse) {
    EXPECT_EQ(e["event"], "vorab");
    if (e["payload"]["text"] == "liste" && e["payload"]["pack"] == "karte") ++ticks;
  }
  EXPECT_GE(ticks, 1);
  const json ende = ereignisse.back()["payload"];
  EXPECT_EQ(ende["phase"], "fertig");
  EXPECT_EQ(ende["geprueft"], 3);
  EXPECT_EQ(ende["bytes_geprueft"], 6000);
  EXPECT_EQ(ende.size(), 21u);
  // The progress record travels with its fields in their fixed order, not sorted.
  const std::vector<std::string> reihenfolge = {
      "phase", "geladen", "gesamt", "tempo", "dateien_fertig", "dateien_gesamt", "geprueft",
      "zu_pruefen", "bytes_geprueft", "bytes_zu_pruefen", "gesperrt", "tempo_dateien", "liste_fertig",
      "liste_gesamt", "liste_bytes", "vorhanden_fertig", "vorhanden_gesamt", "vorhanden_dateien", "datei",
      "pack", "text"};
  std::vector<std::string> gesehen;
  for (const auto& [k, w] : wie_gesendet.back()["payload"].items()) gesehen.push_back(k);
  EXPECT_EQ(gesehen, reihenfolge);

  const auto stand = bruecke.aufrufen("vorab_stand");
  ASSERT_TRUE(stand.ok);
  EXPECT_EQ(stand.wert["laeuft"], false);
  EXPECT_EQ(stand.wert["packs_fehlen"], 0);
  EXPECT_EQ(stand.wert["letzte"]["phase"], "fertig");
}

}  // namespace
}  // namespace zn
