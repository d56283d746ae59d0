// The pre-download: the portal's index "/api/oeffentlich/launcher/vorab" and the
// download location below "/vorab/" with generated content (manifests and blobs).
//
// Control (tests, benchmarks, demo):
//   POST /_steuerung/vorab {"plan": {...}, "basis": "...", "whitelist": b, "tempo": n,
//                           "manifest_ms": m}
//     replaces the content set (see inhalt::plan_json; until then a default set of some
//     185 MB is served at a demo pace); `basis` replaces the download base of the index
//     (default: this origin + "/vorab/inhalt"); `tempo` limits all blob bodies together
//     to n bytes per second and `manifest_ms` delays each manifest (a set of its own is
//     served at full speed unless named). Answers the index.
//   POST /_steuerung/vorab/tempo {"tempo": n, "manifest_ms": m}
//     changes only the pace of the content served now.
// The index, like every portal path, wants a valid session token.
//   Faults per path (403, 404, …) through POST /_steuerung.
#include <algorithm>
#include <chrono>
#include <memory>
#include <regex>
#include <thread>

#include "dienst.hpp"
#include "inhalt.hpp"
#include "laden.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

// Content until a control request sets some: five asset packs and one game package of
// about 185 MB (some 95 MB to download), served at a demo pace, so that a run from the
// window shows the list, the download and the end each for a few seconds.
inhalt::Plan vorgabe_plan() {
  inhalt::Plan plan;
  plan.saat = 1;
  std::vector<std::uint64_t> klein;
  for (int i = 0; i < 300; ++i) klein.push_back(4096 + 997 * static_cast<std::uint64_t>(i % 57));
  plan.packs.push_back(inhalt::pack_plan("zenaris-basis", klein));
  plan.packs.push_back(inhalt::pack_plan("zenaris-karte", {30'000'000, 25'000'000, 18'000'000, 6'000'000, 2'500'000}));
  plan.packs.back().pfade = {"Maps/Velkor/Velkor_Terrain.umap", "Maps/Velkor/Velkor_Oberstadt.umap",
                             "Maps/Velkor/Texturen/Boden_4k.uasset", "Maps/Velkor/Licht_Nacht.uasset",
                             "Maps/Velkor/Navigation.uasset"};
  plan.packs.push_back(inhalt::pack_plan("zenaris-schiffe", {20'000'000, 14'000'000, 9'000'000}));
  plan.packs.back().pfade = {"Schiffe/Republik/Korvette_Aurel.uasset", "Schiffe/Orden/Abfangjaeger_Nox.uasset",
                             "Schiffe/Frachter/Frachter_Kessa.uasset"};
  plan.packs.push_back(inhalt::pack_plan("zenaris-stadt", {16'000'000, 16'000'000, 7'000'000}));
  plan.packs.back().gleich = {{1, 0}};
  plan.packs.push_back(inhalt::pack_plan("zenaris-klaenge", std::vector<std::uint64_t>(60, 200'000)));
  plan.packs.push_back(inhalt::pack_plan("zenaris-fahrzeuge", {500'000, 250'000}));
  plan.packs.back().paket = true;
  return plan;
}

// The demo pace of the default content: all blobs together at 20 MB/s, each manifest
// after 1.2 s. Content set through the control route is served at full speed unless
// the request names a pace.
constexpr std::uint64_t vorgabe_tempo = 20'000'000;
constexpr std::int64_t vorgabe_manifest_ms = 1200;

struct VorabDienst {
  std::mutex sperre;
  std::shared_ptr<const inhalt::Inhalt> inhalt;  // made on first use
  std::optional<std::string> basis;
  std::optional<bool> whitelist = true;
  std::uint64_t tempo = vorgabe_tempo;              // bytes per second of all blobs; 0: no limit
  std::int64_t manifest_ms = vorgabe_manifest_ms;  // wait before each manifest
};

// Reads the pace keys of a control request: `tempo` (bytes per second, 0 = no limit) and
// `manifest_ms`; a key that is absent leaves the value given.
void takt_lesen(const json& j, std::uint64_t& tempo, std::int64_t& manifest_ms) {
  if (j.contains("tempo") && j["tempo"].is_number_unsigned()) tempo = j["tempo"].get<std::uint64_t>();
  if (j.contains("manifest_ms") && j["manifest_ms"].is_number_integer()) {
    manifest_ms = std::clamp<std::int64_t>(j["manifest_ms"].get<std::int64_t>(), 0, 60'000);
  }
}

std::shared_ptr<const inhalt::Inhalt> inhalt_gesperrt(VorabDienst& d) {
  if (!d.inhalt) d.inhalt = std::make_shared<inhalt::Inhalt>(inhalt::erzeugen(vorgabe_plan()));
  return d.inhalt;
}

std::shared_ptr<const inhalt::Inhalt> inhalt_holen(VorabDienst& d) {
  std::lock_guard lock(d.sperre);
  return inhalt_gesperrt(d);
}

json index_bauen(VorabDienst& d, const std::string& ursprung) {
  std::lock_guard lock(d.sperre);
  json index = inhalt::index_json(*inhalt_gesperrt(d), d.basis.value_or(ursprung + "/vorab/inhalt"));
  index["whitelist"] = d.whitelist ? json(*d.whitelist) : json(nullptr);
  return index;
}

// The one place that serves content blobs: "/vorab/{…}/files/{2 hex}/{digest}.zst".
void blob_antworten(VorabDienst& d, const httplib::Request& req, httplib::Response& res) {
  const std::string praefix = req.matches[2];
  const std::string digest = req.matches[3];
  const auto inhalt = inhalt_holen(d);
  const auto it = inhalt->blobs.find(digest);
  if (digest.substr(0, 2) != praefix || it == inhalt->blobs.end()) {
    res.status = 404;
    return;
  }
  std::uint64_t tempo;
  {
    std::lock_guard lock(d.sperre);
    tempo = d.tempo;
  }
  blob_senden(digest, std::shared_ptr<const std::string>(inhalt, &it->second), req, res, tempo);
}

void manifest_antworten(VorabDienst& d, const httplib::Request& req, httplib::Response& res) {
  const bool paket = req.matches[2].length() > 0;
  const std::string name = req.matches[3];
  const auto inhalt = inhalt_holen(d);
  std::int64_t warten;
  {
    std::lock_guard lock(d.sperre);
    warten = d.manifest_ms;
  }
  if (warten > 0) std::this_thread::sleep_for(std::chrono::milliseconds(warten));
  for (const auto& p : inhalt->packs) {
    if (p.plan.name == name && p.plan.paket == paket) {
      res.set_content(p.manifest_zst, "application/zstd");
      return;
    }
  }
  res.status = 404;
}

}  // namespace

void routen_vorab(Standin& s) {
  auto dienst = std::make_shared<VorabDienst>();

  s.server.Get("/api/oeffentlich/launcher/vorab", [&s, dienst](const httplib::Request& req, httplib::Response& res) {
    if (!sitzung_gueltig(bearer(req))) {
      json_antwort(res, 401, {{"fehler", "Nicht angemeldet."}});
      return;
    }
    res.set_content(index_bauen(*dienst, s.ursprung).dump(), "application/json");
  });

  s.server.Get(R"(/vorab/(.+)/files/([0-9a-f]{2})/([0-9a-f]{64})\.zst)",
               [dienst](const httplib::Request& req, httplib::Response& res) { blob_antworten(*dienst, req, res); });

  s.server.Get(R"(/vorab/(.+)/manifeste/(pakete/)?([^/]+)\.json\.zst)",
               [dienst](const httplib::Request& req, httplib::Response& res) {
                 manifest_antworten(*dienst, req, res);
               });

  s.server.Post("/_steuerung/vorab", [&s, dienst](const httplib::Request& req, httplib::Response& res) {
    auto j = json_lesen(req.body);
    if (!j || !j->is_object()) {
      res.status = 400;
      res.set_content("kein JSON-Objekt", "text/plain; charset=utf-8");
      return;
    }
    std::shared_ptr<const inhalt::Inhalt> neu;
    // The default content keeps its demo pace; a content set of its own is served at full
    // speed; either way the request may name a pace.
    std::uint64_t tempo = vorgabe_tempo;
    std::int64_t manifest_ms = vorgabe_manifest_ms;
    if (!j->contains("plan")) {
      neu = inhalt_holen(*dienst);
    } else {
      tempo = 0;
      manifest_ms = 0;
      auto plan = inhalt::plan_lesen((*j)["plan"]);
      if (!plan) {
        res.status = 400;
        res.set_content(plan.error(), "text/plain; charset=utf-8");
        return;
      }
      neu = std::make_shared<inhalt::Inhalt>(inhalt::erzeugen(*plan));
    }
    takt_lesen(*j, tempo, manifest_ms);
    {
      std::lock_guard lock(dienst->sperre);
      dienst->inhalt = neu;
      dienst->tempo = tempo;
      dienst->manifest_ms = manifest_ms;
      dienst->basis = j->contains("basis") && (*j)["basis"].is_string()
                          ? std::optional<std::string>((*j)["basis"].get<std::string>())
                          : std::nullopt;
      dienst->whitelist = !j->contains("whitelist")          ? std::optional<bool>(true)
                          : (*j)["whitelist"].is_boolean() ? std::optional<bool>((*j)["whitelist"].get<bool>())
                                                             : std::nullopt;
    }
    res.set_content(index_bauen(*dienst, s.ursprung).dump(), "application/json");
  });

  // The pace alone, content and index stay: {"tempo": bytes per second (0: no limit),
  // "manifest_ms": wait before each manifest}. Answers the pace now in force.
  s.server.Post("/_steuerung/vorab/tempo", [dienst](const httplib::Request& req, httplib::Response& res) {
    const auto j = json_lesen(req.body);
    if (!j || !j->is_object()) {
      res.status = 400;
      res.set_content("kein JSON-Objekt", "text/plain; charset=utf-8");
      return;
    }
    std::lock_guard lock(dienst->sperre);
    takt_lesen(*j, dienst->tempo, dienst->manifest_ms);
    res.set_content(json{{"tempo", dienst->tempo}, {"manifest_ms", dienst->manifest_ms}}.dump(), "application/json");
  });
}

}  // namespace zn::standin
