// The checkout provider's pages, served over TLS (the checkout window opens only https
// addresses). The page tries to leave for an http address and for the launcher's own
// scheme, then follows an https link; GET /_kasse/protokoll on the plain server lists
// the paths the TLS server was asked for.
#include "standin.hpp"

namespace zn::standin {

void routen_kasse(Standin& s, httplib::Server& tls) {
  auto protokoll = std::make_shared<std::vector<std::string>>();
  tls.set_logger([&s, protokoll](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(s.sperre);
    protokoll->push_back(req.path);
  });
  tls.Get("/kasse", [&s](const httplib::Request&, httplib::Response& res) {
    const std::string seite = R"(<!doctype html><html><head><meta charset="utf-8"><title>Kasse</title></head>
<body><p>Kasse</p><script>
setTimeout(() => { location.href = ")" + s.ursprung + R"(/kasse-verboten"; }, 100);
setTimeout(() => { location.href = "zenaris://localhost/index.html"; }, 400);
setTimeout(() => { location.href = "/kasse-weiter"; }, 800);
</script></body></html>)";
    res.set_content(seite, "text/html; charset=utf-8");
  });
  tls.Get("/kasse-weiter", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><title>Bezahlt</title><p>Danke</p>", "text/html; charset=utf-8");
  });
  s.server.Get("/_kasse/protokoll", [&s, protokoll](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(s.sperre);
    res.set_content(json(*protokoll).dump(), "application/json");
  });
}

}  // namespace zn::standin
