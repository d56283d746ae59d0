// The portal service below "/api/oeffentlich/launcher" that has no file of its own: the
// online groups, the game-start report, the recovery list and the tester entry. The
// pre-download index, the characters, the coins, the rule book, the live count, the
// dates, the whitelist application, the tickets, the friends and the chats each have
// their own file.
#include "dienst.hpp"
#include "standin.hpp"

namespace zn::standin {

namespace {

// The portal's answers. Each runs under the service lock with the request's JSON body.
using Handler = void (*)(Standin&, const httplib::Request&, const json&, httplib::Response&);

void ok(Standin&, const httplib::Request&, const json&, httplib::Response& res) { json_antwort(res, 200, {{"ok", true}}); }

void test_ich(Standin&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}, {"tester", true}});
}

void test_einlass(Standin& s, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}, {"url", s.ursprung + "/test#einlass=" + neues_token("", 32)}});
}

void rueckholung(Standin&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200, {{"ok", true}, {"offen", false}, {"liste", json::array()}});
}

void online_gruppe(Standin&, const httplib::Request&, const json&, httplib::Response& res) {
  json_antwort(res, 200,
               {{"ok", true},
                {"gruppen", json::array({{{"name", "Hafengilde"}, {"online", 5}, {"gesamt", 18}},
                                         {{"name", "Stadtwache"}, {"online", 9}, {"gesamt", 24}}})}});
}

struct Route {
  const char* methode;
  const char* pfad;
  Handler handler;
};

const Route routen[] = {
    {"GET", "/test/ich", test_ich},
    {"POST", "/test/einlass", test_einlass},
    {"GET", "/rueckholung", rueckholung},
    {"POST", "/rueckholung/widerruf", ok},
    {"GET", "/online/gruppe", online_gruppe},
    {"POST", "/spielstart", ok},
};

}  // namespace

void routen_portal(Standin& s) {
  const std::string basis = "/api/oeffentlich/launcher";
  for (const Route& r : routen) {
    auto handler = [&s, r](const httplib::Request& req, httplib::Response& res) {
      if (!sitzung_gueltig(bearer(req))) return fehler_antwort(res, 401, "Nicht angemeldet.");
      const json k = json_koerper(req);
      std::lock_guard lock(s.sperre);
      r.handler(s, req, k, res);
    };
    if (std::string_view(r.methode) == "GET") {
      s.server.Get(basis + r.pfad, handler);
    } else {
      s.server.Post(basis + r.pfad, handler);
    }
  }
}

}  // namespace zn::standin
