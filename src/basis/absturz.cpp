/*
 * Keeps the one crash hook in a static slot guarded by its own mutex, and runs it at most once per
 * process for explicit crashes and for uncaught exceptions through the terminate handler, then
 * aborts.
 */
#include "basis/absturz.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace zn {

namespace {

// The platform's default: say what failed on standard error and abort.
void standard_haken(const AbsturzInfo& info) {
  std::fprintf(stderr, "Absturz: %s @ %s:%u\n",
               info.nachricht.empty() ? "panic" : info.nachricht.c_str(), info.datei.c_str(),
               info.zeile);
}

std::mutex& slot_sperre() {
  static std::mutex m;
  return m;
}

AbsturzHaken& slot() {
  static AbsturzHaken haken = standard_haken;
  return haken;
}

std::atomic<bool> im_absturz{false};

[[noreturn]] void hook_ausfuehren(const AbsturzInfo& info) {
  // A second failure while the hook runs (or on another thread) must not run it again.
  if (im_absturz.exchange(true)) std::abort();
  // The hook is copied under the lock and run outside it, so a hook may itself call
  // absturz_haken_tauschen without a deadlock.
  AbsturzHaken haken;
  {
    std::lock_guard lock(slot_sperre());
    haken = slot();
  }
  if (haken) haken(info);
  std::abort();
}

[[noreturn]] void bei_terminate() {
  AbsturzInfo info;
  info.datei = "<unbekannt>";
  // Only a std::exception supplies a message; any other thrown value leaves it empty, and the
  // default hook then prints panic.
  if (auto ausnahme = std::current_exception()) {
    try {
      std::rethrow_exception(ausnahme);
    } catch (const std::exception& e) {
      info.nachricht = e.what();
    } catch (...) {
    }
  }
  hook_ausfuehren(info);
}

}  // namespace

void absturz_haken_tauschen(const std::function<AbsturzHaken(AbsturzHaken vorher)>& bauen) {
  std::lock_guard lock(slot_sperre());
  // bauen runs while the lock is held, so it must not call absturz_haken_tauschen itself.
  slot() = bauen(std::move(slot()));
}

void terminate_haken_installieren() { std::set_terminate(bei_terminate); }

void absturz(std::string nachricht, std::source_location ort) {
  hook_ausfuehren(AbsturzInfo{std::move(nachricht), ort.file_name(), ort.line()});
}

}  // namespace zn
