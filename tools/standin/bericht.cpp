// The report endpoint of the Sternwacht service. Every report it accepts is kept, with
// its raw body and the headers that matter, for tests to read at GET /_berichte.
// Failures (500, no answer) are scripted through /_steuerung like every other path.
#include <memory>
#include <vector>

#include "standin.hpp"

namespace zn::standin {

void routen_bericht(Standin& s) {
  auto berichte = std::make_shared<std::vector<json>>();  // guarded by s.sperre

  s.server.Post("/api/oeffentlich/welt/launcher/bericht",
                [&s, berichte](const httplib::Request& req, httplib::Response& res) {
                  auto bericht = json_lesen(req.body);
                  if (!bericht || !bericht->is_object()) {
                    res.status = 400;
                    res.set_content("{\"fehler\":\"kein Bericht\"}", "application/json");
                    return;
                  }
                  {
                    std::lock_guard lock(s.sperre);
                    berichte->push_back(json{{"roh", req.body},
                                             {"inhaltstyp", req.get_header_value("Content-Type")},
                                             {"user_agent", req.get_header_value("User-Agent")}});
                  }
                  res.set_content("{\"ok\":true}", "application/json");
                });

  s.server.Get("/_berichte", [&s, berichte](const httplib::Request&, httplib::Response& res) {
    json liste;
    {
      std::lock_guard lock(s.sperre);
      liste = *berichte;
    }
    if (liste.is_null()) liste = json::array();
    res.set_content(liste.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
  });
}

}  // namespace zn::standin
