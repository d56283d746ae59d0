/*
 * Test helpers shared by the suites: a uniquely named temporary folder removed with its contents,
 * an environment variable set for one scope and then restored, child processes for the standin
 * service and the bridge that report their port on standard output, a setup that points the data
 * folder at a temporary folder, and a blocking HTTP helper with a polling wait. Standin and
 * Bruecke both send through `http`, and Bruecke decodes each command answer into ok plus a value
 * or an error.
 */
#include "hilfe/hilfe.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>

#include "basis/datei.hpp"
#include "laufzeit/datenordner.hpp"
#include "laufzeit/konfiguration.hpp"

namespace zn::test {

namespace fs = std::filesystem;

// create_directory returns false for an existing name, so another random name is drawn and
// concurrent tests get distinct folders.
TempOrdner::TempOrdner() {
  std::random_device zufall;
  for (;;) {
    auto p = fs::temp_directory_path() / ("zn-test-" + std::to_string(zufall()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      pfad_ = p;
      return;
    }
  }
}

TempOrdner::~TempOrdner() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(pfad_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Adds owner rights to every entry so remove_all can delete inside folders a test made
    // read-only; error codes keep the destructor from throwing.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(pfad_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(pfad_, ec);
}

Umgebungswert::Umgebungswert(std::string name, const std::optional<std::string>& wert) : name_(std::move(name)) {
  // The old value is saved first; a nullopt `wert` unsets the variable, and the destructor
  // restores the saved value or unsets it if there was none.
  if (const char* alt = std::getenv(name_.c_str())) alt_ = alt;
  if (wert) {
    ::setenv(name_.c_str(), wert->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

Umgebungswert::~Umgebungswert() {
  if (alt_) {
    ::setenv(name_.c_str(), alt_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

// Forks with the child's standard output on a pipe and blocks until its first line reads "bereit
// <port>"; otherwise the child is killed and reaped, and construction throws.
Dienstprozess::Dienstprozess(std::vector<std::string> argv) {
  int rohr[2];
  if (::pipe(rohr) != 0) throw std::runtime_error("pipe");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(rohr[1], 1);
    ::close(rohr[0]);
    ::close(rohr[1]);
    // execv takes a null-terminated array of pointers into the child's copies of the strings; if
    // exec fails the child exits with 127.
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    a.push_back(nullptr);
    ::execv(a[0], a.data());
    ::_exit(127);
  }
  ::close(rohr[1]);
  FILE* aus = ::fdopen(rohr[0], "r");
  char zeile[256] = {0};
  if (!aus || !std::fgets(zeile, sizeof zeile, aus) || std::sscanf(zeile, "bereit %d", &port_) != 1) {
    if (aus) std::fclose(aus);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    throw std::runtime_error("Dienst nicht bereit: " + argv.front());
  }
  std::fclose(aus);
}

Dienstprozess::~Dienstprozess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

// Resets the global data folder and points it at this object's temporary folder; the destructor
// first waits until the runtime's workers are idle.
Testumgebung::Testumgebung() : konfig(konfiguration_standard()) {
  datenordner_zuruecksetzen();
  datenordner_setzen(daten.pfad());
}

Testumgebung::~Testumgebung() {
  laufzeit.arbeiter.warten_bis_leer();
  datenordner_zuruecksetzen();
}

std::string Testumgebung::log() const { return datei_lesen(daten.pfad() / "launcher.log").value_or(""); }

// Port 0 lets the service pick a free port, which it then reports.
Standin::Standin() : prozess_({ZN_STANDIN_PFAD, "--port", "0"}) {}

void Standin::steuern(const json& regel) {
  // Adds a control rule; any status other than 204 throws with the service's answer.
  auto a = http("POST", ursprung() + "/_steuerung", regel.dump());
  if (a.status != 204) throw std::runtime_error("Steuerung abgelehnt: " + a.koerper);
}

void Standin::zuruecksetzen() { http("POST", ursprung() + "/_steuerung/zuruecksetzen"); }

json Standin::protokoll(const std::string& pfad) {
  auto a = http("GET", ursprung() + "/_protokoll" + (pfad.empty() ? "" : "?pfad=" + netz::url_kodieren(pfad)));
  return json::parse(a.koerper);
}

Bruecke::Bruecke(const std::string& dienste, std::vector<std::string> weitere)
    : prozess_([&] {
        // Reads `daten_` while `prozess_` is being built, which works only if `daten_` is declared
        // first.
        std::vector<std::string> argv{ZN_BRUECKE_PFAD, "--port", "0", "--daten", daten_.pfad().string(),
                                      "--dienste", dienste};
        argv.insert(argv.end(), weitere.begin(), weitere.end());
        return argv;
      }()) {}

fs::path Bruecke::datenordner() const { return daten_.pfad() / konfiguration_standard().kennung; }

namespace {
// Answers are JSON with "ok" and then either "wert" or "fehler"; a missing key throws from at().
Antwort auswerten(const netz::HttpAntwort& a) {
  const json j = json::parse(a.koerper);
  Antwort aus;
  aus.ok = j.at("ok").get<bool>();
  if (aus.ok) {
    aus.wert = j.at("wert");
  } else {
    aus.fehler = j.at("fehler").get<std::string>();
  }
  return aus;
}
}  // namespace

Antwort Bruecke::aufrufen(const std::string& name, const json& args) {
  return auswerten(http("POST", ursprung() + "/invoke", json{{"name", name}, {"args", args}}.dump()));
}

// Sends raw bytes as the body and the name in the query string, for input that is not JSON.
Antwort Bruecke::aufrufen_roh(const std::string& name, const std::string& bytes) {
  return auswerten(
      http("POST", ursprung() + "/invoke?name=" + netz::url_kodieren(name), bytes, "application/octet-stream"));
}

void datei_anlegen(const fs::path& pfad, const std::string& inhalt) {
  fs::create_directories(pfad.parent_path());
  if (auto r = datei_schreiben(pfad, inhalt); !r) throw std::runtime_error(r.error());
}

netz::HttpAntwort http(const std::string& methode, const std::string& url, const std::string& koerper,
                       const std::string& inhaltstyp) {
  netz::Client client;
  client.gesamt = std::chrono::seconds(60);
  netz::Anfrage a;
  a.methode = methode;
  a.url = url;
  // A POST always carries a body and content type, even an empty one; other methods carry them
  // only when a body is given.
  if (!koerper.empty() || methode == "POST") {
    a.koerper = koerper;
    a.inhaltstyp = inhaltstyp;
  }
  // Transport errors throw; HTTP error statuses are returned for the caller to check.
  auto antwort = netz::senden(client, a);
  if (!antwort) throw std::runtime_error(antwort.error());
  return *antwort;
}

// Polls every 10 ms. The condition is checked before the deadline, so one that already holds
// succeeds even with a zero limit.
bool warten_bis(const std::function<bool()>& bedingung, std::chrono::milliseconds frist) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  while (!bedingung()) {
    if (std::chrono::steady_clock::now() >= ende) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace zn::test
