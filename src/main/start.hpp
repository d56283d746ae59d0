// Start-up: the setup step that the shell runs once its event loop is ready, and the
// start-up thread that builds the application context.
#pragma once

#include <functional>

#include "basis/ergebnis.hpp"
#include "laufzeit/konfiguration.hpp"
#include "plattform/plattform.hpp"

namespace zn {

// Fixes the data folder (local application data joined with the identifier; created
// if missing, set even when creating fails) and puts the crash hook in front of the
// previous one. Always succeeds.
void einrichten(plattform::Plattform& plattform, const Konfiguration& konfig);

// The program's locale from the environment (LANG, LC_*), so that messages of GLib and
// GTK keep their umlauts and GTK speaks the user's language; numbers stay in the C form
// (LC_NUMERIC "C") whatever the environment says, so that JSON, the log and file names
// never change with it. Called first thing in main, before any thread starts.
void gebietsschema_setzen();

// Runs `bauen` on a thread with an 8 MiB stack and waits for it. Fails with "unable to
// create thread with 8MiB stack" when the thread cannot be created.
Ergebnis<> auf_startthread(const std::function<void()>& bauen);

}  // namespace zn
