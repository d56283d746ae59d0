// Shared test helpers: temporary folders, child processes, and clients for the two
// programs tests talk to over loopback (the stand-in services and the bridge).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "basis/json.hpp"
#include "huelle/huelle.hpp"
#include "laufzeit/umgebung.hpp"
#include "netz/http.hpp"
#include "plattform/fake.hpp"

namespace zn::test {

// A fresh folder below the system's temp folder, removed again at the end.
class TempOrdner {
 public:
  TempOrdner();
  ~TempOrdner();
  TempOrdner(const TempOrdner&) = delete;
  TempOrdner& operator=(const TempOrdner&) = delete;
  const std::filesystem::path& pfad() const { return pfad_; }
  std::filesystem::path operator/(const std::string& name) const { return pfad_ / name; }

 private:
  std::filesystem::path pfad_;
};

// Sets an environment variable (or unsets it with nothing) for the life of the object,
// then restores the old value. Child processes started meanwhile inherit it.
class Umgebungswert {
 public:
  Umgebungswert(std::string name, const std::optional<std::string>& wert);
  ~Umgebungswert();
  Umgebungswert(const Umgebungswert&) = delete;
  Umgebungswert& operator=(const Umgebungswert&) = delete;

 private:
  std::string name_;
  std::optional<std::string> alt_;
};

// A child process that prints "bereit <port>" once it listens; killed at the end.
class Dienstprozess {
 public:
  explicit Dienstprozess(std::vector<std::string> argv);
  ~Dienstprozess();
  Dienstprozess(const Dienstprozess&) = delete;
  Dienstprozess& operator=(const Dienstprozess&) = delete;
  int port() const { return port_; }
  std::string ursprung() const { return "http://127.0.0.1:" + std::to_string(port_); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The stand-in services on a free port.
class Standin {
 public:
  Standin();
  std::string ursprung() const { return prozess_.ursprung(); }
  int port() const { return prozess_.port(); }
  // Scripts a fault: {"pfad": …, "status": …, …}.
  void steuern(const json& regel);
  void zuruecksetzen();
  // What the stand-in received, optionally for one path only.
  json protokoll(const std::string& pfad = "");

 private:
  Dienstprozess prozess_;
};

// A shell without windows that keeps the events it is given, for commands run in the
// test process.
class StilleHuelle final : public Huelle {
 public:
  Ergebnis<> hinweis_zeigen(const std::string&, const std::string&) override { return fehler("kein Dienst"); }
  void ereignis_senden(std::string_view name, const geordnet& nutzlast) override {
    std::lock_guard lock(sperre);
    ereignisse.push_back(json{{"event", name}, {"payload", json(nutzlast)}});
  }
  // A copy, for events sent from other threads.
  std::vector<json> gesendet() {
    std::lock_guard lock(sperre);
    return ereignisse;
  }
  std::mutex sperre;
  std::vector<json> ereignisse;
};

// Everything a command body needs, in the test process: the fake platform, the built-in
// configuration and a data folder of its own (set for the life of the object).
struct Testumgebung {
  Testumgebung();
  ~Testumgebung();
  TempOrdner daten;
  plattform::FakePlattform plattform;
  Konfiguration konfig;
  StilleHuelle huelle;
  Laufzeit laufzeit;
  Umgebung umgebung{huelle, plattform, konfig, laufzeit};
  // The launcher log's content ("" when there is none).
  std::string log() const;
};

struct Antwort {
  bool ok = false;
  json wert;           // with ok
  std::string fehler;  // without ok
};

// The bridge, with its own data folder, talking to `dienste`.
class Bruecke {
 public:
  explicit Bruecke(const std::string& dienste, std::vector<std::string> weitere_argumente = {});
  std::string ursprung() const { return prozess_.ursprung(); }
  const std::filesystem::path& daten() const { return daten_.pfad(); }
  // The launcher's data folder inside it.
  std::filesystem::path datenordner() const;
  Antwort aufrufen(const std::string& name, const json& args = json::object());
  Antwort aufrufen_roh(const std::string& name, const std::string& bytes);

 private:
  TempOrdner daten_;
  Dienstprozess prozess_;
};

// Waits until `bedingung` holds, asking every 10 ms, at most `frist`; false when it
// never did.
bool warten_bis(const std::function<bool()>& bedingung, std::chrono::milliseconds frist = std::chrono::seconds(60));

// Writes a fixture file, creating its folders; throws when that fails.
void datei_anlegen(const std::filesystem::path& pfad, const std::string& inhalt);

// A GET/POST against a test service, with no time limit of our own beyond 60 s.
netz::HttpAntwort http(const std::string& methode, const std::string& url, const std::string& koerper = "",
                       const std::string& inhaltstyp = "application/json");

}  // namespace zn::test
