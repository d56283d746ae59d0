// The command dispatcher: the one table of the page's 42 commands, built from the
// features' bodies, and the dispatch of a call to its body.
#pragma once

#include <span>
#include <string_view>

#include "laufzeit/befehle.hpp"
#include "laufzeit/umgebung.hpp"

namespace zn {

// The 42 commands in the order of the table.
std::span<const Befehl> befehlstabelle();

// Exact, case-sensitive lookup among the 42 names (registered or not).
const Befehl* befehl_finden(std::string_view name);

// Dispatches one call: a synchronous command runs here, an asynchronous one becomes a
// task on the runtime's workers. Answers false for a name that is not registered; the
// shell then fails the call with `nicht_gefunden(name)`, and nothing has run.
bool befehl_verteilen(Aufruf aufruf, Umgebung& umgebung);

}  // namespace zn
