// At most one running launcher per user, without a session bus: the first process holds
// a lock file and listens on a Unix socket beside it; a later process finds the lock
// taken, hands its argument list and working folder over through the socket and ends.
#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "basis/ergebnis.hpp"

namespace zn {

struct Uebergabe {
  std::vector<std::string> argumente;
  std::filesystem::path ordner;
};

// The running instance's side: the lock and the listening socket. Closing releases both.
class Einzelinstanz {
 public:
  Einzelinstanz(int sperre, int lauscher, std::filesystem::path sockel);
  ~Einzelinstanz();
  Einzelinstanz(Einzelinstanz&& anderes) noexcept;
  Einzelinstanz& operator=(Einzelinstanz&&) = delete;
  Einzelinstanz(const Einzelinstanz&) = delete;

  // The listening socket, to watch for readability in an event loop.
  int lauscher() const { return lauscher_; }

  // Takes one waiting hand-over (accepts, reads, answers); fails when none was complete.
  Ergebnis<Uebergabe> annehmen();

  // Gives up lock and socket (before a restart, so the new process becomes the first).
  void freigeben();

 private:
  int sperre_ = -1;
  int lauscher_ = -1;
  std::filesystem::path sockel_;
};

// Another instance runs: it has confirmed the hand-over, or (`bestaetigt` false) it holds
// the lock but took no hand-over within `uebergabe_frist` (busy, or hanging). Either way
// this process ends with exit code 0 and never becomes a second launcher.
struct Uebergeben {
  bool bestaetigt = true;
};

// How long a second start tries to hand over, all tries together.
inline constexpr int uebergabe_frist_ms = 10'000;

// Claims the instance in `ordner` under `name`: either this process is now the running
// instance, or an instance already runs (see `Uebergeben`). Fails when the folder cannot
// hold the lock or the socket.
Ergebnis<std::variant<Einzelinstanz, Uebergeben>> einzelinstanz_beanspruchen(const std::filesystem::path& ordner,
                                                                            const std::string& name,
                                                                            const Uebergabe& uebergabe);

}  // namespace zn
