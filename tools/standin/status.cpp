// The community web site: the server status document and the privacy statement.
#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

// Both routes answer fixed content and read neither the request nor any shared state, so neither
// takes `sperre`, and this group registers no reset hook.
void routen_status(Standin& s) {
  s.server.Get("/api/status.json", [](const httplib::Request&, httplib::Response& res) {
    // The figures are fixed and rebuilt on every request; nothing in this file changes them.
    const json dokument{
        {"zenaris",
         {{"online", true}, {"players", 47}, {"max", 128}, {"connecting", 3}, {"connect", "127.0.0.1:7777"}}},
        {"worlds",
         {{"zenaris", {{"online", true}, {"state", "live"}, {"players", 47}}},
          {"aurelion", {{"online", true}, {"state", "live"}, {"players", 12}}}}},
        {"zenarisDiscord", {{"members", 2314}, {"online", 388}}},
    };
    res.set_content(dokument.dump(), "application/json");
  });
  s.server.Get("/datenschutz", [](const httplib::Request&, httplib::Response& res) {
    // Sent as UTF-8 HTML, since the heading and the text hold umlauts.
    res.set_content(html_seite("Datenschutzerklärung",
                               "<p>Diese Seite vertritt die Datenschutzerklärung der Community in der Demo. "
                               "Der Launcher speichert Anmeldedaten nur auf deinem Rechner.</p>"),
                    "text/html; charset=utf-8");
  });
}

}  // namespace zn::standin
