/*
 * Drives a run through the bridge the way the page does: commands go through bruecke.aufrufen, and
 * progress comes from the bridge's /events stream. The stream sends blocks separated by a blank
 * line, each "data: " followed by one JSON event. The first test reads the stream on a thread
 * until the final event and checks that event's fields and their order. The second test pauses a
 * throttled download of a new version and starts it again. It then checks the files' bytes, that
 * the work folder is empty, and that each partly downloaded file was asked for with a Range
 * request.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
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
  // The delay keeps the manifest phase open long enough for ticks to be reported.
  standin.steuern({{"pfad", "/vorab/inhalt/manifeste/karte.json.zst"}, {"verzoegerung_ms", 1500}});

  std::vector<json> ereignisse;
  std::vector<geordnet> wie_gesendet;  // the same events with their keys in arrival order
  std::thread leser([&] {
    netz::Client c;
    // The 60-second total bounds the reader thread, so join cannot wait forever.
    c.gesamt = std::chrono::seconds(60);
    netz::Anfrage a;
    a.url = bruecke.ursprung() + "/events";
    std::string rest;
    netz::Sitzung s;
    (void)s.streamen(c, a, nullptr, [&](std::string_view stueck) {
      rest.append(stueck);
      // Only complete blocks are taken out; a block split across chunks waits in `rest` for the
      // next chunk.
      for (auto ende = rest.find("\n\n"); ende != std::string::npos; ende = rest.find("\n\n")) {
        const std::string block = rest.substr(0, ende);
        rest.erase(0, ende + 2);
        if (!block.starts_with("data: ")) continue;
        const json e = json::parse(block.substr(6));
        ereignisse.push_back(e);
        wie_gesendet.push_back(geordnet::parse(block.substr(6)));
        const std::string phase = e["payload"]["phase"];
        // Returning false ends the stream after the final event, which lets the thread finish and
        // the join return.
        if (phase != "pruefen" && phase != "laden") return false;
      }
      return true;
    });
  });
  // The start is sent only after the reader has had time to connect, so the early reports reach
  // it.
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
  // 1000 + 2000 + 3000 bytes were checked.
  EXPECT_EQ(ende["bytes_geprueft"], 6000);
  // 21 is the number of names in the order below.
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

// A player pauses the download of a new version whose files keep their sizes, then
// starts it again: the second start downloads every changed file, resuming the part
// files, instead of taking the old files for the new ones.
TEST(VorabBruecke, PauseUndNeustartBringenDieNeueVersion) {
  test::Standin standin;
  test::Bruecke bruecke(standin.ursprung());
  fs::create_directories(bruecke.datenordner());
  std::ofstream(bruecke.datenordner() / "sitzung.txt") << std::string(32, 's');
  // Both versions use these sizes, so only the content tells the files apart.
  const std::vector<std::uint64_t> groessen{700'000, 700'000, 500'000};
  auto veroeffentlichen = [&](const inhalt::Plan& plan, std::uint64_t tempo) {
    ASSERT_EQ(test::http("POST", standin.ursprung() + "/_steuerung/vorab",
                         json{{"plan", inhalt::plan_json(plan)}, {"tempo", tempo}}.dump())
                  .status,
              200);
  };
  // Waits for a state of `vorab_stand` that `passt` accepts; its last answer.
  auto warten_auf = [&](const std::string& was, const std::function<bool(const json&)>& passt) {
    json zuletzt;
    const bool da = test::warten_bis([&] {
      const auto stand = bruecke.aufrufen("vorab_stand");
      if (stand.ok) zuletzt = stand.wert;
      // Failed calls are not kept, so the failure message shows the last answer that arrived.
      return stand.ok && passt(zuletzt);
    });
    if (!da) ADD_FAILURE() << "gewartet auf: " << was << ", zuletzt: " << zuletzt.dump();
    return zuletzt;
  };
  auto beendet_mit = [](const std::string& phase) {
    return [phase](const json& s) { return s["laeuft"] == false && s["letzte"].is_object() && s["letzte"]["phase"] == phase; };
  };

  inhalt::Plan v1{41, {inhalt::pack_plan("karte", groessen)}};
  veroeffentlichen(v1, 0);
  const fs::path ziel = bruecke.daten() / "Server" / "Assets";
  fs::create_directories(ziel.parent_path());
  ASSERT_TRUE(inhalt::installieren(v1, ziel, bruecke.daten() / "Packages"));
  ASSERT_TRUE(bruecke.aufrufen("vorab_ort", {{"ort", ziel.string()}}).ok);
  ASSERT_TRUE(bruecke.aufrufen("vorab_start", {{"tief", false}}).ok);
  // Version 1 must finish first so that its state is recorded before version 2 appears.
  warten_auf("Version 1 erfasst", beendet_mit("fertig"));

  // Version 2, served slowly enough to pause in the middle of it.
  inhalt::Plan v2{42, {inhalt::pack_plan("karte", groessen)}};
  // The pack's version changes while the sizes stay the same.
  v2.packs[0].version = 2;
  veroeffentlichen(v2, 300'000);
  const inhalt::Inhalt neu = inhalt::erzeugen(v2, inhalt::Blobs::nur_groesse);
  standin.zuruecksetzen();
  ASSERT_TRUE(bruecke.aufrufen("vorab_start", {{"tief", false}}).ok);
  warten_auf("Download läuft", [](const json& s) {
    return s["laeuft"] == true && s["letzte"].is_object() && s["letzte"]["phase"] == "laden" &&
           s["letzte"]["geladen"].get<std::uint64_t>() > 0;
  });
  ASSERT_TRUE(bruecke.aufrufen("vorab_pause").ok);
  const json pausiert = warten_auf("Pause", beendet_mit("pause"));
  // The pause ends the run with phase "pause", and the pack is still missing.
  EXPECT_EQ(pausiert["packs_fehlen"], 1);

  const fs::path arbeit = ziel.parent_path() / ".zenaris-vorab";
  std::map<std::string, std::uint64_t> teile;
  for (const auto& e : fs::directory_iterator(arbeit)) {
    const std::string name = e.path().filename().string();
    // Every leftover file is a part file whose name starts with the file's 64-character digest;
    // its current size is recorded under that digest.
    ASSERT_TRUE(name.ends_with(".zst.part")) << name;
    teile[name.substr(0, 64)] = fs::file_size(e.path());
  }
  EXPECT_FALSE(teile.empty());

  ASSERT_EQ(test::http("POST", standin.ursprung() + "/_steuerung/vorab/tempo", json{{"tempo", 0}}.dump()).status, 200);
  standin.zuruecksetzen();
  ASSERT_TRUE(bruecke.aufrufen("vorab_start", {{"tief", false}}).ok);
  const json fertig = warten_auf("Version 2 geladen", beendet_mit("fertig"));
  EXPECT_EQ(fertig["packs_fehlen"], 0);
  EXPECT_EQ(fertig["letzte"]["dateien_gesamt"], 3);
  for (std::size_t i = 0; i < groessen.size(); ++i) {
    std::ifstream ein(ziel / "karte" / neu.packs[0].dateien[i].pfad, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(ein)), std::istreambuf_iterator<char>());
    // Each file must match version 2's bytes exactly, so an old version 1 file left in place
    // fails.
    EXPECT_TRUE(bytes == inhalt::datei_bytes(v2.saat, v2.packs[0], i)) << neu.packs[0].dateien[i].pfad;
  }
  // After the finished run no part file remains.
  EXPECT_TRUE(fs::is_empty(arbeit));
  std::size_t fortgesetzt = 0;
  for (const json& a : standin.protokoll()) {
    const std::string pfad = a["pfad"];
    if (pfad.find("/files/") == std::string::npos) continue;
    // The digest is read as the 64 characters before the path's last four.
    const std::string digest = pfad.substr(pfad.size() - 68, 64);
    if (const auto teil = teile.find(digest); teil != teile.end() && teil->second > 0) {
      // A file that had a part of, for example, 250000 bytes must be asked for with
      // "bytes=250000-".
      EXPECT_EQ(a["kopf"].value("range", ""), "bytes=" + std::to_string(teil->second) + "-") << digest;
      ++fortgesetzt;
    }
  }
  EXPECT_GT(fortgesetzt, 0u);
}

}  // namespace
}  // namespace zn
