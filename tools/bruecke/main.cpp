// zenaris-bruecke: the launcher's native side without a window, for tests, benchmarks
// and page development. Serves the asset table and the command channel over loopback
// HTTP.
//
//   zenaris-bruecke --port N --daten DIR --dienste ORIGIN [--oeffner DATEI]
//                   [--programm DATEI] [--update-schluessel TEXT]
//
// POST /_ereignis {"name", "nutzlast"} pushes one event to the page as the native side
// does (tests drive the page's listeners with it).
//
// --programm names the file that an update's install replaces (without it the install
// fails); the update endpoints are those of --dienste, checked against the build's key
// or --update-schluessel.
#include <httplib.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "bericht/log.hpp"
#include "huelle/gemeinsam/aktualisierer.hpp"
#include "huelle/gemeinsam/benachrichtigung.hpp"
#include "huelle/gemeinsam/minisign.hpp"
#include "huelle/gemeinsam/seitenschnittstelle.hpp"
#include "laufzeit/assets.hpp"
#include "laufzeit/datenordner.hpp"
#include "main/befehle.hpp"
#include "main/start.hpp"

namespace {

using namespace zn;

// The real platform, with the local application data folder replaced by --daten.
class BrueckenPlattform final : public plattform::Plattform {
 public:
  explicit BrueckenPlattform(std::filesystem::path daten) : daten_(std::move(daten)) {}
  std::optional<std::filesystem::path> lokale_appdaten() override { return daten_; }
  std::optional<std::string> registry_text(plattform::Registrywurzel w, std::string_view k,
                                           std::string_view v) override {
    return echt().registry_text(w, k, v);
  }
  bool registry_schluessel_da(plattform::Registrywurzel w, std::string_view k) override {
    return echt().registry_schluessel_da(w, k);
  }
  std::optional<std::filesystem::path> steam_client_ordner() override { return echt().steam_client_ordner(); }
  std::optional<plattform::Systemangabe> system_angabe() override { return echt().system_angabe(); }
  Ergebnis<std::uint64_t> freier_platz(const std::filesystem::path& p) override { return echt().freier_platz(p); }
  Ergebnis<plattform::Speicherstatus> speicher() override { return echt().speicher(); }
  unsigned prozessoren() override { return echt().prozessoren(); }
  Ergebnis<> prozess_starten(const std::filesystem::path& p, const std::vector<std::string>& a) override {
    return echt().prozess_starten(p, a);
  }
  Ergebnis<> adresse_oeffnen(const std::string& a) override { return echt().adresse_oeffnen(a); }
  std::optional<std::string> umgebung(std::string_view n) override { return echt().umgebung(n); }
  std::optional<std::string> profilpfad() override { return echt().profilpfad(); }

 private:
  static plattform::Plattform& echt() { return plattform::system(); }
  std::filesystem::path daten_;
};

// Events go to every open event stream.
class Ereignisse {
 public:
  struct Abo {
    std::deque<std::string> schlange;
  };

  std::shared_ptr<Abo> abonnieren() {
    std::lock_guard lock(sperre_);
    auto abo = std::make_shared<Abo>();
    abos_.push_back(abo);
    return abo;
  }
  void abbestellen(const std::shared_ptr<Abo>& abo) {
    std::lock_guard lock(sperre_);
    abos_.remove(abo);
  }
  void senden(std::string zeile) {
    std::lock_guard lock(sperre_);
    for (auto& abo : abos_) abo->schlange.push_back(zeile);
    neu_.notify_all();
  }
  // Next line for `abo`, or nothing after `warten` (the stream then sends a comment to
  // notice a closed connection).
  std::optional<std::string> naechste(const std::shared_ptr<Abo>& abo, std::chrono::milliseconds warten) {
    std::unique_lock lock(sperre_);
    if (!neu_.wait_for(lock, warten, [&] { return !abo->schlange.empty(); })) return std::nullopt;
    auto zeile = std::move(abo->schlange.front());
    abo->schlange.pop_front();
    return zeile;
  }

 private:
  std::mutex sperre_;
  std::condition_variable neu_;
  std::list<std::shared_ptr<Abo>> abos_;
};

// The bridge's shell: notices through the desktop's service; events to the event
// streams. It shows no windows: a window the commands create (the checkout) is only
// recorded with its address, for the page tests to read at GET /_fenster, until it is
// asked to close.
class BrueckenHuelle final : public Huelle {
 public:
  explicit BrueckenHuelle(Ereignisse& e) : ereignisse_(e) {}
  bool fenster_da(std::string_view label) override {
    std::lock_guard lock(sperre_);
    return fenster_.contains(std::string(label));
  }
  Ergebnis<> fenster_erstellen(const FensterAuftrag& a) override {
    std::lock_guard lock(sperre_);
    if (!fenster_.emplace(a.label, a.url).second) return fehler("Fenster " + a.label + " gibt es schon");
    return {};
  }
  Ergebnis<> fenster_schliessen(std::string_view label) override {
    std::lock_guard lock(sperre_);
    fenster_.erase(std::string(label));
    return {};
  }
  json fenster() {
    std::lock_guard lock(sperre_);
    return json(fenster_);
  }
  Ergebnis<> hinweis_zeigen(const std::string& titel, const std::string& text) override {
    return benachrichtigung_zeigen("ZENARIS Launcher", titel, text);
  }
  void ereignis_senden(std::string_view name, const geordnet& nutzlast) override {
    geordnet e{{"event", name}, {"payload", nutzlast}};
    ereignisse_.senden(e.dump(-1, ' ', false, json::error_handler_t::replace));
  }

 private:
  Ereignisse& ereignisse_;
  std::mutex sperre_;
  std::map<std::string, std::string> fenster_;  // label -> address
};

struct Optionen {
  int port = 0;
  std::string daten;
  std::string dienste;
  std::string oeffner;
  std::string programm;
  std::string update_schluessel;
};

std::optional<Optionen> optionen_lesen(int argc, char** argv) {
  Optionen o;
  bool port = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string w = argv[++i];
    if (a == "--port") {
      try {
        o.port = std::stoi(w);
      } catch (...) {
        return std::nullopt;
      }
      port = true;
    } else if (a == "--daten") {
      o.daten = w;
    } else if (a == "--dienste") {
      o.dienste = w;
    } else if (a == "--oeffner") {
      o.oeffner = w;
    } else if (a == "--programm") {
      o.programm = w;
    } else if (a == "--update-schluessel") {
      o.update_schluessel = w;
    } else {
      return std::nullopt;
    }
  }
  if (!port || o.daten.empty() || o.dienste.empty()) return std::nullopt;
  return o;
}

std::string mit_schnittstelle(std::string html) {
  // Before any page script runs: right after <head>, or at the very start.
  const std::string skript = "<script>" + seitenschnittstelle_skript(Kanal::http) + "</script>";
  const auto kopf = html.find("<head>");
  if (kopf == std::string::npos) return skript + html;
  html.insert(kopf + 6, skript);
  return html;
}

}  // namespace

int main(int argc, char** argv) {
  const auto optionen = optionen_lesen(argc, argv);
  if (!optionen) {
    std::cerr << "Aufruf: zenaris-bruecke --port N --daten DIR --dienste ORIGIN [--oeffner DATEI] "
                 "[--programm DATEI] [--update-schluessel TEXT]\n";
    return 2;
  }
  if (!optionen->oeffner.empty()) plattform::oeffner_umleiten(optionen->oeffner);

  Konfiguration konfig = konfiguration_mit_diensten(konfiguration_standard(), optionen->dienste);
  if (!optionen->update_schluessel.empty()) konfig.update_schluessel = optionen->update_schluessel;
  BrueckenPlattform plattform(optionen->daten);
  Ereignisse ereignisse;
  BrueckenHuelle huelle(ereignisse);
  Laufzeit laufzeit;
  Umgebung umgebung{huelle, plattform, konfig, laufzeit};
  einrichten(plattform, konfig);

  httplib::Server server;
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  // Synchronous commands run one at a time, as they do on the shell's main thread.
  std::mutex hauptthread;

  server.Post("/invoke", [&](const httplib::Request& req, httplib::Response& res) {
    Aufruf aufruf;
    if (req.get_header_value("Content-Type").starts_with("application/octet-stream")) {
      aufruf.name = req.get_param_value("name");
      aufruf.argumente = Rohdaten{req.body};
    } else {
      auto koerper = json_lesen(req.body);
      if (!koerper || !koerper->is_object() || !koerper->contains("name") || !(*koerper)["name"].is_string()) {
        res.status = 400;
        res.set_content("{\"ok\":false,\"fehler\":\"ungültiger Aufruf\"}", "application/json");
        return;
      }
      aufruf.name = (*koerper)["name"].get<std::string>();
      if (auto roh = koerper->find("roh"); roh != koerper->end() && roh->is_string()) {
        auto bytes = base64_lesen(roh->get<std::string>());
        if (!bytes) {
          res.status = 400;
          res.set_content("{\"ok\":false,\"fehler\":\"ungültiger Aufruf\"}", "application/json");
          return;
        }
        aufruf.argumente = Rohdaten{std::move(*bytes)};
      } else {
        aufruf.argumente = koerper->contains("args") ? (*koerper)["args"] : json::object();
      }
    }
    auto versprechen = std::make_shared<std::promise<Ergebnis<std::string>>>();
    auto zukunft = versprechen->get_future();
    aufruf.kanal = [versprechen](Ergebnis<std::string> a) { versprechen->set_value(std::move(a)); };
    const std::string name = aufruf.name;
    bool registriert;
    {
      std::lock_guard lock(hauptthread);
      registriert = befehl_verteilen(std::move(aufruf), umgebung);
    }
    std::string antwort;
    if (!registriert) {
      antwort = json{{"ok", false}, {"fehler", nicht_gefunden(name)}}.dump();
    } else if (auto e = zukunft.get()) {
      antwort = "{\"ok\":true,\"wert\":" + *e + "}";
    } else {
      antwort = json{{"ok", false}, {"fehler", e.error()}}.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    res.set_content(antwort, "application/json");
  });

  server.Get("/events", [&](const httplib::Request&, httplib::Response& res) {
    auto abo = ereignisse.abonnieren();
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&ereignisse, abo](size_t, httplib::DataSink& sink) {
          if (auto zeile = ereignisse.naechste(abo, std::chrono::seconds(15))) {
            const std::string nachricht = "data: " + *zeile + "\n\n";
            return sink.write(nachricht.data(), nachricht.size());
          }
          static constexpr std::string_view puls = ": puls\n\n";
          return sink.write(puls.data(), puls.size());
        },
        [&ereignisse, abo](bool) { ereignisse.abbestellen(abo); });
  });

  // The shell operations of the page object, under the same permissions as in the
  // window. Window actions and the restart have no window or process here: they are
  // written to the log, so tests can see them.
  Aktualisierer aktualisierer(konfig, optionen->programm);
  server.Get("/_fenster", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(huelle.fenster().dump(), "application/json");
  });

  server.Post("/_huelle", [&](const httplib::Request& req, httplib::Response& res) {
    auto koerper = json_lesen(req.body);
    const std::string op = koerper && koerper->is_object() ? koerper->value("op", "") : "";
    const json args = koerper && koerper->is_object() && koerper->contains("args") ? (*koerper)["args"] : json::object();
    Ergebnis<json> r = fehler(operation_verweigert(op));
    if (!huellen_operation_erlaubt(konfig, op)) {
      // refused as set above
    } else if (op == "app:version") {
      r = json(konfig.version);
    } else if (op.starts_with("updater:")) {
      r = aktualisierer.ausfuehren(op, args, [&](const json& p) { huelle.ereignis_senden(update_ereignis, geordnet(p)); });
    } else {
      log_schreiben("Brücke: " + op);
      r = json(nullptr);
    }
    const json antwort = r ? json{{"ok", true}, {"wert", *r}} : json{{"ok", false}, {"fehler", r.error()}};
    res.set_content(antwort.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
  });

  // Test control: pushes one event to the page through the shell, as a native run does
  // (`{"name": "vorab", "nutzlast": {...}}`; the payload keeps its key order).
  server.Post("/_ereignis", [&](const httplib::Request& req, httplib::Response& res) {
    const auto koerper = json_lesen(req.body);
    const bool gut = koerper && koerper->is_object() && koerper->contains("name") && (*koerper)["name"].is_string();
    geordnet roh = gut ? geordnet::parse(req.body, nullptr, false) : geordnet();
    if (!gut || roh.is_discarded()) {
      res.status = 400;
      res.set_content("{\"ok\":false,\"fehler\":\"ungültiges Ereignis\"}", "application/json");
      return;
    }
    const geordnet nutzlast = roh.contains("nutzlast") ? roh["nutzlast"] : geordnet();
    huelle.ereignis_senden(roh["name"].get<std::string>(), nutzlast);
    res.set_content("{\"ok\":true}", "application/json");
  });

  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    std::string pfad = req.path == "/" ? "/index.html" : req.path;
    const EingebetteteDatei* datei = asset_finden(pfad);
    if (!datei) {
      res.status = 404;
      res.set_content("nicht gefunden", "text/plain; charset=utf-8");
      return;
    }
    auto inhalt = asset_entpacken(*datei);
    if (!inhalt) {
      res.status = 500;
      return;
    }
    if (pfad == "/index.html") *inhalt = mit_schnittstelle(std::move(*inhalt));
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::move(*inhalt), std::string(inhaltstyp(pfad)));
  });

  const int port = optionen->port == 0 ? server.bind_to_any_port("127.0.0.1")
                                       : (server.bind_to_port("127.0.0.1", optionen->port) ? optionen->port : -1);
  if (port < 0) {
    std::cerr << "Port nicht verfügbar\n";
    return 1;
  }
  std::printf("bereit %d\n", port);
  std::fflush(stdout);
  server.listen_after_bind();
  return 0;
}
