// The Linux implementation of the platform interface.
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "basis/datei.hpp"
#include "plattform/plattform.hpp"

extern char** environ;

namespace zn::plattform {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> heimordner() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) {
    return fs::path(pw->pw_dir);
  }
  return std::nullopt;
}

// XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::optional<fs::path> xdg_ordner(const char* variable, const char* rueckfall) {
  if (const char* wert = std::getenv(variable); wert && *wert == '/') return fs::path(wert);
  if (auto heim = heimordner()) return *heim / rueckfall;
  return std::nullopt;
}

// How long the opener is given to report its exit status. An opener that is still
// running then (one that keeps the browser in the foreground) counts as started.
constexpr int oeffner_frist_ms = 5000;

// What the watcher of a started program reports through the pipe.
struct Meldung {
  int art = 0;   // 1: exec failed (errno), 2: exited (status), 3: ended by a signal
  int wert = 0;
};

// Reads one report from `fd`, waiting at most `frist_ms` (negative: no report awaited).
std::optional<Meldung> meldung_lesen(int fd, int frist_ms) {
  Meldung m;
  std::size_t gelesen = 0;
  const auto ende = std::chrono::steady_clock::now() + std::chrono::milliseconds(frist_ms);
  while (gelesen < sizeof m) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
    if (rest.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    const int bereit = ::poll(&p, 1, static_cast<int>(rest.count()));
    if (bereit < 0 && errno == EINTR) continue;
    if (bereit <= 0) return std::nullopt;
    const ssize_t n = ::read(fd, reinterpret_cast<char*>(&m) + gelesen, sizeof m - gelesen);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    gelesen += static_cast<std::size_t>(n);
  }
  return m;
}

void melden(int fd, Meldung m) { (void)!::write(fd, &m, sizeof m); }

// In a forked copy of the launcher: keeps nothing of the launcher but `fd`, which it
// moves to descriptor 3 (close on exec). The standard streams read and write /dev/null;
// every other descriptor is closed: the single-instance lock, the display connection and
// the web view's sockets must not live on in a watcher that outlasts the launcher.
// Only async-signal-safe calls: other threads of the launcher may hold locks.
int nur_behalten(int fd, int hoechster) {
  if (fd != 3 && ::dup3(fd, 3, O_CLOEXEC) < 0) return -1;
  const int nul = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int strom = 0; strom < 3; ++strom) {
    if (nul >= 0 && nul != strom) ::dup2(nul, strom);
  }
  if (::close_range(4, ~0U, 0) != 0) {
    for (int i = 4; i <= hoechster; ++i) ::close(i);
  }
  return 3;
}

// Starts `argv` detached: it is adopted by init and outlives us without becoming a
// zombie. The child forks a watcher and ends at once; the watcher, holding nothing but
// its pipes, starts the program and reports through a pipe whether exec failed and,
// with `auf_ende_warten`, how the program ended. With `auf_ende_warten` the caller waits
// up to `oeffner_frist_ms` for that report; otherwise only for the exec.
Ergebnis<> losgeloest_starten(const std::vector<std::string>& argumente, bool auf_ende_warten) {
  std::vector<char*> argv;
  for (const auto& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The highest descriptor, for systems without close_range.
  const long offen = ::sysconf(_SC_OPEN_MAX);
  const int hoechster = offen > 0 ? static_cast<int>(std::min(offen, 1L << 20)) - 1 : 1023;

  int rohr[2];
  if (::pipe2(rohr, O_CLOEXEC) != 0) return fehler(systemfehler(errno));
  const pid_t kind = ::fork();
  if (kind < 0) {
    const int e = errno;
    ::close(rohr[0]);
    ::close(rohr[1]);
    return fehler(systemfehler(e));
  }
  if (kind == 0) {
    ::setsid();
    const pid_t waechter = ::fork();
    if (waechter != 0) ::_exit(waechter < 0 ? 1 : 0);
    // The watcher: its report pipe, and a pipe of its own that tells it whether exec
    // succeeded. The program inherits only the standard streams on /dev/null.
    const int melde = nur_behalten(rohr[1], hoechster);
    if (melde < 0) ::_exit(1);
    int exec_rohr[2];
    if (::pipe2(exec_rohr, O_CLOEXEC) != 0) ::_exit(1);
    const pid_t programm = ::fork();
    if (programm == 0) {
      ::execvp(argv[0], argv.data());
      const int e = errno;
      (void)!::write(exec_rohr[1], &e, sizeof e);
      ::_exit(127);
    }
    ::close(exec_rohr[1]);
    if (programm < 0) {
      melden(melde, {1, errno});
      ::_exit(1);
    }
    int exec_fehler = 0;
    ssize_t n;
    while ((n = ::read(exec_rohr[0], &exec_fehler, sizeof exec_fehler)) < 0 && errno == EINTR) {
    }
    if (n == static_cast<ssize_t>(sizeof exec_fehler)) {
      melden(melde, {1, exec_fehler});
      ::_exit(0);
    }
    if (!auf_ende_warten) ::_exit(0);  // closing the pipe says: started
    int status = 0;
    while (::waitpid(programm, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
      melden(melde, {2, WEXITSTATUS(status)});
    } else {
      melden(melde, {3, WIFSIGNALED(status) ? WTERMSIG(status) : 0});
    }
    ::_exit(0);
  }
  ::close(rohr[1]);
  int status = 0;
  while (::waitpid(kind, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ::close(rohr[0]);
    return fehler("fork fehlgeschlagen");
  }
  // Without waiting for the end, the pipe closes at the exec (or carries its failure);
  // a watcher that cannot say within the bound leaves the start as it is.
  const auto meldung = meldung_lesen(rohr[0], auf_ende_warten ? oeffner_frist_ms : 60'000);
  ::close(rohr[0]);
  if (!meldung) return {};
  const std::string name = argumente.front();
  switch (meldung->art) {
    case 1: return fehler(name + ": " + systemfehler(meldung->wert));
    case 2:
      if (meldung->wert == 0) return {};
      return fehler(name + ": beendet mit Status " + std::to_string(meldung->wert));
    default: return fehler(name + ": beendet durch Signal " + std::to_string(meldung->wert));
  }
}

std::mutex oeffner_sperre;
std::optional<fs::path> oeffner_datei;

class LinuxPlattform final : public Plattform {
 public:
  std::optional<fs::path> lokale_appdaten() override {
    return xdg_ordner("XDG_DATA_HOME", ".local/share");
  }

  std::optional<std::string> registry_text(Registrywurzel, std::string_view,
                                           std::string_view) override {
    return std::nullopt;
  }

  bool registry_schluessel_da(Registrywurzel, std::string_view) override { return false; }

  std::optional<fs::path> steam_client_ordner() override {
    std::error_code ec;
    if (auto heim = heimordner()) {
      const fs::path wurzel = *heim / ".steam" / "root";
      if (fs::is_directory(wurzel, ec)) return fs::canonical(wurzel, ec);
    }
    if (auto daten = xdg_ordner("XDG_DATA_HOME", ".local/share")) {
      const fs::path steam = *daten / "Steam";
      if (fs::is_directory(steam, ec)) return steam;
    }
    return std::nullopt;
  }

  std::optional<Systemangabe> system_angabe() override {
    Systemangabe a;
    a.os = "linux";
    auto text = datei_lesen("/etc/os-release");
    if (!text) text = datei_lesen("/usr/lib/os-release");
    a.version = os_release_name(text.value_or(""));
    struct utsname u {};
    a.arch = ::uname(&u) == 0 ? u.machine : "";
    return a;
  }

  Ergebnis<std::uint64_t> freier_platz(const fs::path& pfad) override {
    struct statvfs s {};
    if (::statvfs(pfad.c_str(), &s) != 0) return fehler(pfad.string() + ": " + systemfehler(errno));
    return static_cast<std::uint64_t>(s.f_bavail) * s.f_frsize;
  }

  Ergebnis<Speicherstatus> speicher() override {
    std::ifstream f("/proc/meminfo");
    if (!f) return fehler("/proc/meminfo nicht lesbar");
    Speicherstatus st;
    bool gesamt = false;
    bool verfuegbar = false;
    std::string zeile;
    while (std::getline(f, zeile)) {
      std::istringstream z(zeile);
      std::string name;
      std::uint64_t kib = 0;
      z >> name >> kib;
      if (name == "MemTotal:") {
        st.gesamt = kib * 1024;
        gesamt = true;
      } else if (name == "MemAvailable:") {
        st.verfuegbar = kib * 1024;
        verfuegbar = true;
      }
    }
    if (!gesamt || !verfuegbar) return fehler("/proc/meminfo unvollständig");
    return st;
  }

  unsigned prozessoren() override {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 0;
  }

  Ergebnis<> prozess_starten(const fs::path& programm,
                             const std::vector<std::string>& argumente) override {
    std::vector<std::string> argv{programm.string()};
    argv.insert(argv.end(), argumente.begin(), argumente.end());
    return losgeloest_starten(argv, false);
  }

  Ergebnis<> adresse_oeffnen(const std::string& adresse) override {
    {
      std::lock_guard lock(oeffner_sperre);
      if (oeffner_datei) {
        std::ofstream f(*oeffner_datei, std::ios::app);
        f << adresse << '\n';
        if (!f) return fehler(oeffner_datei->string() + ": nicht schreibbar");
        return {};
      }
    }
    return losgeloest_starten({"xdg-open", adresse}, true);
  }

  std::optional<std::string> profilpfad() override {
    for (const char* name : {"USERPROFILE", "HOME"}) {
      if (const char* wert = std::getenv(name); wert && *wert) {
        return std::string_view(wert) == "/" ? std::nullopt : std::optional<std::string>(wert);
      }
    }
    if (auto heim = heimordner(); heim && heim->string() != "/") return heim->string();
    return std::nullopt;
  }

  std::optional<std::string> umgebung(std::string_view name) override {
    if (name != "USERPROFILE" && name != "LOCALAPPDATA") return std::nullopt;
    const char* wert = std::getenv(std::string(name).c_str());
    if (!wert) return std::nullopt;
    return std::string(wert);
  }
};

// One value of an os-release line: quoted with " or ' (backslash escapes inside double
// quotes) or bare.
std::string os_release_wert(std::string_view roh) {
  if (roh.size() >= 2 && (roh.front() == '"' || roh.front() == '\'') && roh.back() == roh.front()) {
    const char quote = roh.front();
    roh = roh.substr(1, roh.size() - 2);
    std::string wert;
    for (std::size_t i = 0; i < roh.size(); ++i) {
      if (quote == '"' && roh[i] == '\\' && i + 1 < roh.size()) ++i;
      wert += roh[i];
    }
    return wert;
  }
  return std::string(roh);
}

}  // namespace

std::string os_release_name(std::string_view inhalt) {
  std::string pretty, name, version;
  std::istringstream zeilen{std::string(inhalt)};
  std::string zeile;
  while (std::getline(zeilen, zeile)) {
    const auto gleich = zeile.find('=');
    if (gleich == std::string::npos || zeile.starts_with('#')) continue;
    const std::string schluessel = zeile.substr(0, gleich);
    const std::string wert = os_release_wert(std::string_view(zeile).substr(gleich + 1));
    if (schluessel == "PRETTY_NAME") pretty = wert;
    if (schluessel == "NAME") name = wert;
    if (schluessel == "VERSION_ID") version = wert;
  }
  if (!pretty.empty()) return pretty;
  if (!name.empty()) return version.empty() ? name : name + " " + version;
  return "Linux";
}

Plattform& system() {
  static LinuxPlattform p;
  return p;
}

Ergebnis<fs::path> laufzeitordner() {
  if (const char* wert = std::getenv("XDG_RUNTIME_DIR"); wert && *wert == '/') {
    std::error_code ec;
    if (fs::is_directory(wert, ec)) return fs::path(wert);
  }
  const fs::path ordner = fs::temp_directory_path() / ("zenaris-" + std::to_string(::getuid()));
  if (::mkdir(ordner.c_str(), 0700) != 0 && errno != EEXIST) return fehler(ordner.string() + ": " + systemfehler(errno));
  struct stat st {};
  if (::lstat(ordner.c_str(), &st) != 0) return fehler(ordner.string() + ": " + systemfehler(errno));
  // Someone else's folder, or a link, must not hold our socket.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    return fehler(ordner.string() + ": gehört nicht allein diesem Benutzer");
  }
  return ordner;
}

void oeffner_umleiten(fs::path datei) {
  std::lock_guard lock(oeffner_sperre);
  oeffner_datei = std::move(datei);
}

}  // namespace zn::plattform
