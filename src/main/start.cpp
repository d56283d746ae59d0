/*
 * Prepares the process around the shell's start: the locale is fixed first, the configuration is
 * built on a thread with an 8 MiB stack that the caller waits for, and the setup step later fixes
 * the data folder and chains this program's crash hook before any earlier one.
 */
#include "main/start.hpp"

#include <pthread.h>

#include <clocale>
#include <filesystem>

#include "basis/absturz.hpp"
#include "bericht/absturz_haken.hpp"
#include "laufzeit/datenordner.hpp"

namespace zn {

void einrichten(plattform::Plattform& plattform, const Konfiguration& konfig) {
  if (auto lokal = plattform.lokale_appdaten()) {
    const auto ordner = *lokal / konfig.kennung;
    std::error_code ec;
    std::filesystem::create_directories(ordner, ec);  // a failure is the writers' concern
    datenordner_setzen(ordner);
  }
  terminate_haken_installieren();
  // The exchange hands over the hook installed so far; the new hook runs this program's handler
  // first and then the earlier one, and an empty earlier hook is skipped.
  absturz_haken_tauschen([](AbsturzHaken vorher) -> AbsturzHaken {
    return [vorher = std::move(vorher)](const AbsturzInfo& info) {
      absturz_haken(info);
      if (vorher) vorher(info);
    };
  });
}

void gebietsschema_setzen() {
  std::setlocale(LC_ALL, "");
  // This must follow the LC_ALL call, which took every category from the environment; it resets
  // only the numeric one.
  std::setlocale(LC_NUMERIC, "C");
}

namespace {

void* startthread_lauf(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

Ergebnis<> auf_startthread(const std::function<void()>& bauen) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u * 1024 * 1024);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, startthread_lauf,
                                const_cast<std::function<void()>*>(&bauen));
  pthread_attr_destroy(&attr);
  if (rc != 0) return fehler("unable to create thread with 8MiB stack");
  // Joining makes the call synchronous, so the referenced `bauen` and whatever it captures stay
  // alive for the whole run on the thread.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace zn
