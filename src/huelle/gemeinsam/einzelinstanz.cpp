/*
 * Keeps a single running launcher per folder and name. einzelinstanz_beanspruchen takes an
 * exclusive flock on a lock file and, when it wins, binds a listening Unix socket beside it. When
 * it loses, it connects to that socket, sends one JSON line with the arguments and working folder,
 * and waits for a line starting with "ok". The winner's Einzelinstanz owns both descriptors; its
 * event loop calls annehmen whenever the listening socket is readable. freigeben, also run by the
 * destructor, unlinks the socket file before closing it and then drops the lock.
 */
#include "huelle/gemeinsam/einzelinstanz.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "basis/datei.hpp"
#include "basis/json.hpp"

namespace zn {

namespace {

// 1 MiB cap on one line. zeile_lesen stops reading once it holds at least this many bytes, so a
// peer that never sends a line feed cannot grow the buffer without bound.
constexpr std::size_t hoechste_nachricht = 1 << 20;

// sun_path must hold the path and its terminating zero. A path of sizeof sun_path bytes or more
// (108 on Linux) is refused rather than cut short.
Ergebnis<sockaddr_un> adresse(const std::filesystem::path& sockel) {
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  const std::string p = sockel.string();
  if (p.size() >= sizeof a.sun_path) return fehler(p + ": Pfad zu lang für einen Unix-Socket");
  std::memcpy(a.sun_path, p.c_str(), p.size() + 1);
  return a;
}

// Waits at most `ms` for `fd` to become readable or writable.
bool warten(int fd, short was, int ms) {
  pollfd p{fd, was, 0};
  int r;
  // An interrupted poll is retried, and each retry gets the full `ms` again. A timeout (0) or a
  // real error answers false.
  while ((r = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return r > 0;
}

bool alles_senden(int fd, std::string_view daten) {
  while (!daten.empty()) {
    // MSG_NOSIGNAL turns a peer that has closed into an error return (false) instead of a SIGPIPE
    // that would end the process. Partial sends continue from where they stopped.
    const ssize_t n = ::send(fd, daten.data(), daten.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    daten.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads until a line feed, end of stream or the time limit.
std::string zeile_lesen(int fd, int ms) {
  std::string aus;
  char puffer[4096];
  // Stops once a line feed is anywhere in the buffer, so the result may hold bytes after it. Each
  // wait gets the full `ms`, so a slow trickle can take longer than `ms` in total.
  while (aus.size() < hoechste_nachricht && aus.find('\n') == std::string::npos) {
    if (!warten(fd, POLLIN, ms)) break;
    const ssize_t n = ::recv(fd, puffer, sizeof puffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    aus.append(puffer, static_cast<std::size_t>(n));
  }
  return aus;
}

// One hand-over to the running instance, waiting at most `ms` for its answer; true once
// it has confirmed.
bool uebergeben(const std::filesystem::path& sockel, const Uebergabe& u, int ms) {
  auto a = adresse(sockel);
  if (!a) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = false;
  // A missing socket file or one nobody listens on yet (the other instance is still starting)
  // makes connect fail. The caller then retries.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&*a), sizeof *a) == 0) {
    // Bytes of the arguments that are not UTF-8 become U+FFFD instead of making dump throw. The
    // trailing "\n" ends the line the receiver reads.
    const json nachricht{{"argumente", u.argumente}, {"ordner", pfad_text(u.ordner)}};
    ok = alles_senden(fd, nachricht.dump(-1, ' ', false, json::error_handler_t::replace) + "\n") &&
         zeile_lesen(fd, ms).starts_with("ok");
  }
  ::close(fd);
  return ok;
}

}  // namespace

Einzelinstanz::Einzelinstanz(int sperre, int lauscher, std::filesystem::path sockel)
    : sperre_(sperre), lauscher_(lauscher), sockel_(std::move(sockel)) {}

// The moved-from object gets -1 in both descriptors, so its destructor's freigeben neither closes
// them nor unlinks the new owner's socket file.
Einzelinstanz::Einzelinstanz(Einzelinstanz&& a) noexcept
    : sperre_(a.sperre_), lauscher_(a.lauscher_), sockel_(std::move(a.sockel_)) {
  a.sperre_ = -1;
  a.lauscher_ = -1;
}

Einzelinstanz::~Einzelinstanz() { freigeben(); }

// Repeated calls do nothing: each descriptor is reset to -1 after closing. The file is unlinked
// only while this object still listens.
void Einzelinstanz::freigeben() {
  if (lauscher_ >= 0) {
    ::unlink(sockel_.c_str());
    ::close(lauscher_);
    lauscher_ = -1;
  }
  if (sperre_ >= 0) {
    ::close(sperre_);  // releases the lock
    sperre_ = -1;
  }
}

Ergebnis<Uebergabe> Einzelinstanz::annehmen() {
  // The listener was created with SOCK_NONBLOCK, so with nothing pending accept4 fails at once
  // instead of blocking. The read then waits at most 2 s.
  const int fd = ::accept4(lauscher_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return fehler(systemfehler(errno));
  const std::string zeile = zeile_lesen(fd, 2000);
  auto nachricht = json_lesen(zeile);
  Uebergabe u;
  // Missing fields, fields of the wrong type and non-string arguments are skipped. A parsed value
  // that is not an object yields an empty Uebergabe that still counts as success.
  if (nachricht && nachricht->is_object()) {
    if (auto it = nachricht->find("argumente"); it != nachricht->end() && it->is_array()) {
      for (const auto& a : *it) {
        if (a.is_string()) u.argumente.push_back(a.get<std::string>());
      }
    }
    if (auto it = nachricht->find("ordner"); it != nachricht->end() && it->is_string()) {
      u.ordner = it->get<std::string>();
    }
  }
  // Confirmed even for a message that does not read: the second start ends either way.
  alles_senden(fd, "ok\n");
  ::close(fd);
  // Only text that does not parse as JSON is an error, and the sender has already received its
  // "ok".
  if (!nachricht) return fehler("Übergabe nicht lesbar: " + nachricht.error());
  return u;
}

Ergebnis<std::variant<Einzelinstanz, Uebergeben>> einzelinstanz_beanspruchen(const std::filesystem::path& ordner,
                                                                            const std::string& name,
                                                                            const Uebergabe& uebergabe) {
  // Both files sit side by side in `ordner`; for a name x they are x.lock and x.sock.
  const auto sperrdatei = ordner / (name + ".lock");
  const auto sockel = ordner / (name + ".sock");
  // A running instance that is still starting holds the lock before it listens: try
  // again until the deadline. Past it, the lock alone says that an instance runs.
  const auto frist = std::chrono::steady_clock::now() + std::chrono::milliseconds(uebergabe_frist_ms);
  for (;;) {
    // The lock file is opened anew on each round. flock belongs to this open descriptor, so the
    // lock lasts exactly as long as the descriptor stays open.
    const int sperre = ::open(sperrdatei.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (sperre < 0) return fehler(sperrdatei.string() + ": " + systemfehler(errno));
    // LOCK_NB makes a lock held elsewhere answer EWOULDBLOCK at once instead of waiting.
    if (::flock(sperre, LOCK_EX | LOCK_NB) == 0) {
      // We are the first. A socket file left by a crashed instance is stale.
      ::unlink(sockel.c_str());
      auto a = adresse(sockel);
      if (!a) {
        ::close(sperre);
        return fehler(a.error());
      }
      const int lauscher = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      if (lauscher < 0 || ::bind(lauscher, reinterpret_cast<const sockaddr*>(&*a), sizeof *a) != 0 ||
          ::listen(lauscher, 16) != 0) {
        const int e = errno;
        if (lauscher >= 0) ::close(lauscher);
        ::close(sperre);
        return fehler(sockel.string() + ": " + systemfehler(e));
      }
      ::chmod(sockel.c_str(), 0600);
      // in_place_index<0> builds the Einzelinstanz directly inside the variant from the three
      // values.
      return std::variant<Einzelinstanz, Uebergeben>{std::in_place_index<0>, sperre, lauscher, sockel};
    }
    // errno is saved first because close may overwrite it.
    const int e = errno;
    ::close(sperre);
    if (e != EWOULDBLOCK) return fehler(sperrdatei.string() + ": " + systemfehler(e));
    // Each round recomputes the time left, and the hand-over waits at most that long for its
    // answer. For example, with a 10000 ms limit and 9990 ms gone, the last try waits 10 ms. Once
    // nothing is left, the result is Uebergeben{false}.
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(frist - std::chrono::steady_clock::now());
    if (rest.count() <= 0) return std::variant<Einzelinstanz, Uebergeben>{Uebergeben{false}};
    if (uebergeben(sockel, uebergabe, static_cast<int>(rest.count()))) {
      return std::variant<Einzelinstanz, Uebergeben>{Uebergeben{true}};
    }
    // A 20 ms pause between tries covers the gap while the first instance holds the lock but has
    // not yet bound its socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace zn
