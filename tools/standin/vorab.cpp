// The pre-download: the portal's index "/api/oeffentlich/launcher/vorab" and the
// download location below "/vorab/" with generated content (manifests and blobs).
//
// Control (tests, benchmarks, demo):
//   POST /_steuerung/vorab {"plan": {...}, "basis": "...", "whitelist": b}
//     replaces the content set (see inhalt::plan_json; until then a small default set is
//     served); `basis` replaces the download
//     base of the index (default: this origin + "/vorab/inhalt"). Answers the index.
// The index, like every portal path, wants a valid session token.
//   Faults per path (403, 404, …) through POST /_steuerung.
#include <memory>
#include <regex>

#include "dienst.hpp"
#include "inhalt.hpp"
#include "laden.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

// Content until a control request sets some: two asset packs and one game package of
// about 8 MB, enough for the demo to show a run.
inhalt::Plan vorgabe_plan() {
  inhalt::Plan plan;
  plan.saat = 1;
  std::vector<std::uint64_t> klein;
  for (int i = 0; i < 40; ++i) klein.push_back(4096 + 997 * static_cast<std::uint64_t>(i));
  plan.packs.push_back(inhalt::pack_plan("zenaris-basis", klein));
  plan.packs.push_back(inhalt::pack_plan("zenaris-karte", {2'000'000, 3'000'000, 1'500'000}));
  plan.packs.push_back(inhalt::pack_plan("zenaris-fahrzeuge", {500'000, 250'000}));
  plan.packs.back().paket = true;
  return plan;
}

struct VorabDienst {
  std::mutex sperre;
  std::shared_ptr<const inhalt::Inhalt> inhalt;  // made on first use
  std::optional<std::string> basis;
  std::optional<bool> whitelist = true;
};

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
  blob_senden(digest, std::shared_ptr<const std::string>(inhalt, &it->second), req, res);
}

void manifest_antworten(VorabDienst& d, const httplib::Request& req, httplib::Response& res) {
  const bool paket = req.matches[2].length() > 0;
  const std::string name = req.matches[3];
  const auto inhalt = inhalt_holen(d);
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
    if (!j->contains("plan")) {
      neu = inhalt_holen(*dienst);
    } else {
      auto plan = inhalt::plan_lesen((*j)["plan"]);
      if (!plan) {
        res.status = 400;
        res.set_content(plan.error(), "text/plain; charset=utf-8");
        return;
      }
      neu = std::make_shared<inhalt::Inhalt>(inhalt::erzeugen(*plan));
    }
    {
      std::lock_guard lock(dienst->sperre);
      dienst->inhalt = neu;
      dienst->basis = j->contains("basis") && (*j)["basis"].is_string()
                          ? std::optional<std::string>((*j)["basis"].get<std::string>())
                          : std::nullopt;
      dienst->whitelist = !j->contains("whitelist")          ? std::optional<bool>(true)
                          : (*j)["whitelist"].is_boolean() ? std::optional<bool>((*j)["whitelist"].get<bool>())
                                                             : std::nullopt;
    }
    res.set_content(index_bauen(*dienst, s.ursprung).dump(), "application/json");
  });
}

}  // namespace zn::standin
