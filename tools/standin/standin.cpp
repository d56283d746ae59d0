#include "standin.hpp"

#include "dienst.hpp"

#include <chrono>
#include <thread>

namespace zn::standin {

namespace {

// The log is capped. Once it exceeds this size, the oldest entry is dropped for each new one.
constexpr std::size_t protokoll_hoechstens = 20000;

// Per request: whether the answer should be cut off halfway, and the number of its
// entry in the request log (the body is added once a route has read it).
thread_local bool abbrechen_angefordert = false;
// Zero means this request has no log entry. This thread-local state relies on a request's
// pre-routing, route and post-routing handlers running on one thread.
thread_local std::uint64_t eintrag_nummer = 0;

// Every field other than "pfad" is optional, and fields of the wrong JSON type are ignored, so
// {"pfad": "/x"} alone makes a rule that only falls through once.
std::optional<Regel> regel_lesen(const json& j, std::string& pfad, std::string& fehlertext) {
  if (!j.is_object() || !j.contains("pfad") || !j["pfad"].is_string()) {
    fehlertext = "pfad fehlt";
    return std::nullopt;
  }
  pfad = j["pfad"].get<std::string>();
  Regel r;
  if (j.contains("status") && j["status"].is_number_integer()) r.status = j["status"].get<int>();
  if (j.contains("koerper") && j["koerper"].is_string()) r.koerper = j["koerper"].get<std::string>();
  if (j.contains("verzoegerung_ms") && j["verzoegerung_ms"].is_number_integer()) {
    r.verzoegerung_ms = j["verzoegerung_ms"].get<std::int64_t>();
  }
  r.haengen = j.value("haengen", false);
  r.abbrechen = j.value("abbrechen", false);
  if (j.contains("anzahl") && j["anzahl"].is_number_integer()) r.anzahl = j["anzahl"].get<std::int64_t>();
  // The count is clamped so that 0 or -5 still serve the rule once.
  if (r.anzahl < 1) r.anzahl = 1;
  // No HTTP answer at all: a status line no client reads as HTTP, so the connection ends
  // before any head ("offline" to the launcher, unlike a body that breaks off).
  if (j.value("ohne_antwort", false)) r.status = 1000;
  return r;
}

}  // namespace

// Each request holds a pool thread for its whole run, including delays and hangs, so at most 96
// are handled at once.
Standin::Standin() {
  server.new_task_queue = [] { return new httplib::ThreadPool(96); };
  steuerung_einrichten();
}

// Rules for one path form a queue. The front rule is returned without being removed until it has
// served `anzahl` requests; for example, with 3 the next three requests get it and the fourth gets
// the next rule.
std::optional<Regel> Standin::regel_nehmen(const std::string& pfad) {
  std::lock_guard lock(steuer_sperre_);
  auto it = regeln_.find(pfad);
  if (it == regeln_.end() || it->second.empty()) return std::nullopt;
  Regel r = it->second.front();
  if (--it->second.front().anzahl <= 0) it->second.pop_front();
  return r;
}

void Standin::steuerung_einrichten() {
  server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Cleared first, because pool threads are reused and must not carry state from a previous
    // request.
    abbrechen_angefordert = false;
    eintrag_nummer = 0;
    // Control and log paths are neither logged nor subject to rules, so tests can steer and
    // inspect without disturbing either.
    if (req.path.starts_with("/_steuerung") || req.path.starts_with("/_protokoll") || req.path == "/_spieler") {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    json eintrag{{"methode", req.method}, {"pfad", req.path}, {"ziel", req.target}, {"query", json::object()},
                 {"kopf", json::object()}};
    // Repeated query or header names keep only the last value visited. Header names are lowercased
    // so log readers can match them regardless of case.
    for (const auto& [k, v] : req.params) eintrag["query"][k] = v;
    for (const auto& [k, v] : req.headers) {
      std::string name = k;
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      eintrag["kopf"][name] = v;
    }
    {
      std::lock_guard lock(steuer_sperre_);
      // The number is taken under the same lock as the push, so numbers in the log rise strictly
      // in order.
      eintrag_nummer = ++eintraege_;
      eintrag["nr"] = eintrag_nummer;
      protokoll_.push_back(std::move(eintrag));
      if (protokoll_.size() > protokoll_hoechstens) protokoll_.pop_front();
    }

    // The rule is taken after logging, so requests that a rule answers still appear in the log.
    const auto regel = regel_nehmen(req.path);
    if (!regel) return httplib::Server::HandlerResponse::Unhandled;
    // Sleeps on the worker thread before anything else the rule does.
    if (regel->verzoegerung_ms > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(regel->verzoegerung_ms));
    }
    // Checked before the status, so a hanging rule always ends in 503 regardless of its status.
    if (regel->haengen) {
      // Hold the connection open until a reset, or ten minutes at most.
      std::unique_lock lock(steuer_sperre_);
      const auto gen = generation_;
      // `wait_for` releases the lock while waiting and returns once a reset has raised the
      // generation, or after the timeout.
      aufwecken_.wait_for(lock, std::chrono::minutes(10), [&] { return generation_ != gen; });
      res.status = 503;
      return httplib::Server::HandlerResponse::Handled;
    }
    // Takes effect in the post-routing handler, whether the answer comes from the rule or from the
    // real route.
    abbrechen_angefordert = regel->abbrechen;
    // A rule without a status falls through to the real route after its delay, possibly with the
    // abort flag set.
    if (regel->status) {
      res.status = *regel->status;
      const std::string koerper = regel->koerper.value_or("");
      // An empty body counts as plain text even if the parser accepts it.
      const bool ist_json = json_lesen(koerper).has_value() && !koerper.empty();
      res.set_content(koerper, ist_json ? "application/json" : "text/plain; charset=utf-8");
      // Adds a Retry-After of 7 seconds when the answer has none.
      if (*regel->status == 429 && !res.has_header("retry-after")) res.set_header("Retry-After", "7");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // The entry is found by number, scanning from the newest. If it has already been evicted, the
    // body is not recorded.
    if (!req.body.empty() && eintrag_nummer != 0) {
      std::lock_guard lock(steuer_sperre_);
      for (auto it = protokoll_.rbegin(); it != protokoll_.rend(); ++it) {
        if ((*it)["nr"] != eintrag_nummer) continue;
        (*it)["koerper"] = req.body;
        break;
      }
    }
    eintrag_nummer = 0;
    if (!abbrechen_angefordert) return;
    abbrechen_angefordert = false;
    // Announce the whole body, send half of it, then drop the connection.
    auto koerper = std::make_shared<std::string>(std::move(res.body));
    res.body.clear();
    const std::string typ = res.get_header_value("Content-Type");
    // The announced length is the full size, so the client expects more bytes than arrive. For
    // example, a 10-byte body announces 10 and sends 5.
    res.set_content_provider(koerper->size(), typ.empty() ? "application/octet-stream" : typ,
                             [koerper](size_t offset, size_t, httplib::DataSink& sink) {
                               const size_t haelfte = koerper->size() / 2;
                               if (offset < haelfte) sink.write(koerper->data() + offset, haelfte - offset);
                               // Returning false ends the transfer after the first call, cutting
                               // the connection short.
                               return false;
                             });
  });

  // Each valid rule is appended to its path's queue, so several rules for one path are served in
  // the order they were posted.
  server.Post("/_steuerung", [this](const httplib::Request& req, httplib::Response& res) {
    auto j = json_lesen(req.body);
    std::string pfad;
    std::string fehlertext = "kein JSON";
    std::optional<Regel> regel;
    if (j) regel = regel_lesen(*j, pfad, fehlertext);
    if (!regel) {
      res.status = 400;
      res.set_content(fehlertext, "text/plain; charset=utf-8");
      return;
    }
    std::lock_guard lock(steuer_sperre_);
    regeln_[pfad].push_back(*regel);
    res.status = 204;
  });

  server.Post("/_steuerung/zuruecksetzen", [this](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard lock(steuer_sperre_);
      regeln_.clear();
      protokoll_.clear();
      // Raising the generation is what releases hung requests; the notify below only wakes them to
      // check it.
      ++generation_;
    }
    {
      // The two locks are taken one after the other, never nested.
      std::lock_guard lock(sperre);
      for (const auto& zuruecksetzen : beim_zuruecksetzen) zuruecksetzen();
      sitzungen_vergessen();
    }
    // Notified after both locks are released, so woken threads can take them at once.
    aufwecken_.notify_all();
    geaendert.notify_all();
    res.status = 204;
  });

  // Binds a launcher session to a player, so that a test can be two players at once.
  server.Post("/_spieler", [this](const httplib::Request& req, httplib::Response& res) {
    const auto j = json_lesen(req.body);
    if (!j || !j->is_object() || !(*j)["sitzung"].is_string() || !(*j)["spieler"].is_string()) {
      res.status = 400;
      res.set_content("erwartet {\"sitzung\", \"spieler\"}", "text/plain; charset=utf-8");
      return;
    }
    std::lock_guard lock(sperre);
    // The binding is done under the service lock because the service routes read sessions under
    // that lock.
    sitzung_binden((*j)["sitzung"].get<std::string>(), (*j)["spieler"].get<std::string>());
    res.status = 204;
  });

  server.Get("/_protokoll", [this](const httplib::Request& req, httplib::Response& res) {
    // An exact match on the logged path; an empty or missing parameter returns the whole log,
    // oldest first.
    const std::string filter = req.get_param_value("pfad");
    json liste = json::array();
    {
      std::lock_guard lock(steuer_sperre_);
      for (const auto& e : protokoll_) {
        if (filter.empty() || e["pfad"] == filter) liste.push_back(e);
      }
    }
    // Invalid UTF-8 in logged headers or bodies is replaced instead of making the dump throw.
    res.set_content(liste.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
  });
}

}  // namespace zn::standin
