// Everything a command body may use besides its arguments: the shell, the platform,
// the configuration and the runtime's pools.
#pragma once

#include "basis/pool.hpp"
#include "huelle/huelle.hpp"
#include "laufzeit/konfiguration.hpp"
#include "plattform/plattform.hpp"

namespace zn {

// The asynchronous runtime: workers for the asynchronous commands and the pre-download
// task, and a pool for blocking work (manifest reading, unpacking, hashing). Commands
// wait up to minutes (the browser sign-in, the chat's long poll), so the workers have no
// bound: a command never queues behind another.
struct Laufzeit {
  Pool arbeiter{Pool::unbegrenzt};
  Pool blockierend{128};
};

struct Umgebung {
  Huelle& huelle;
  plattform::Plattform& plattform;
  const Konfiguration& konfig;
  Laufzeit& laufzeit;
};

}  // namespace zn
