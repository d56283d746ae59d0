// What the launcher takes from the operating system, behind one interface: the Windows
// facilities the launcher was designed around (known folders, registry values, drive
// space, memory status, processor count, detached process start, the system's opener)
// and their Linux equivalents. Tests use FakePlattform (plattform/fake.hpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basis/ergebnis.hpp"

namespace zn::plattform {

enum class Registrywurzel { aktueller_benutzer, lokale_maschine };

struct Speicherstatus {
  std::uint64_t gesamt = 0;     // physical memory in bytes
  std::uint64_t verfuegbar = 0; // available physical memory in bytes
};

// The running system, where it is not Windows (reports and the system information say
// what they run on).
struct Systemangabe {
  std::string os;       // "linux"
  std::string version;  // the distribution's name and version
  std::string arch;     // the machine's architecture, e.g. "x86_64"
};

class Plattform {
 public:
  virtual ~Plattform() = default;

  // The known folder for the current user's local application data.
  virtual std::optional<std::filesystem::path> lokale_appdaten() = 0;

  // A text value of the registry; nothing when the key or value is missing or not text.
  // Linux has no registry: always nothing.
  virtual std::optional<std::string> registry_text(Registrywurzel wurzel,
                                                   std::string_view schluessel,
                                                   std::string_view wert) = 0;

  // Whether a registry key can be opened for reading. Linux: never.
  virtual bool registry_schluessel_da(Registrywurzel wurzel, std::string_view schluessel) = 0;

  // The Steam client's own folder where the system has no registry for it (Linux:
  // ~/.steam/root or the XDG data home's Steam); nothing on Windows and when absent.
  virtual std::optional<std::filesystem::path> steam_client_ordner() = 0;

  // What the system is where the Windows registry does not say it: on Linux "linux",
  // the distribution from os-release and the machine's architecture. Nothing on Windows.
  virtual std::optional<Systemangabe> system_angabe() = 0;

  // Free space in bytes available to the user on the drive that holds `pfad`.
  virtual Ergebnis<std::uint64_t> freier_platz(const std::filesystem::path& pfad) = 0;

  virtual Ergebnis<Speicherstatus> speicher() = 0;

  // Number of logical processors; 0 when the system does not say.
  virtual unsigned prozessoren() = 0;

  // Starts a program without waiting for it; it outlives the launcher.
  virtual Ergebnis<> prozess_starten(const std::filesystem::path& programm,
                                     const std::vector<std::string>& argumente) = 0;

  // Opens an address (https:, steam:, …) with the system's handler. A handler that
  // cannot be started or that reports failure is an error (Linux: xdg-open, whose exit
  // status is awaited for a few seconds; one still running then counts as opened).
  virtual Ergebnis<> adresse_oeffnen(const std::string& adresse) = 0;

  // The environment, for the two variables the launcher reads: USERPROFILE and
  // LOCALAPPDATA. Any other name answers nothing.
  virtual std::optional<std::string> umgebung(std::string_view name) = 0;

  // The user's profile folder, which masking replaces by "%USERPROFILE%": on Windows
  // USERPROFILE; on Linux USERPROFILE where set, else HOME, else the home folder of the
  // user's passwd entry. Nothing when there is none (a home of "/" counts as none).
  virtual std::optional<std::string> profilpfad() = 0;
};

// The distribution's name from the text of an os-release file: PRETTY_NAME, else NAME
// and VERSION_ID, else "Linux".
std::string os_release_name(std::string_view inhalt);

// The implementation for the system the program was built for.
Plattform& system();

// A private folder of the current user for sockets and lock files: the user's runtime
// folder (XDG_RUNTIME_DIR) when there is one, else a folder of the user's own (mode
// 0700) below the system's temp folder.
Ergebnis<std::filesystem::path> laufzeitordner();

// Everything the system's opener would open is appended as one line to `datei` instead
// (development and test runs without a browser).
void oeffner_umleiten(std::filesystem::path datei);

}  // namespace zn::plattform
