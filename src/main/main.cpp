// zenaris-launcher: the program's main. Builds the configuration on the start-up
// thread, assembles the desktop shell with the single-instance callback, the setup step
// and the command dispatcher, and hands the main thread to the shell's event loop.
#include <unistd.h>

#include <cstdio>

#include "basis/absturz.hpp"
#include "huelle/gtk/gtk_huelle.hpp"
#include "main/befehle.hpp"
#include "main/start.hpp"

namespace zn {

// The launcher was started again: bring window `main` forward. Each step is tried even
// when an earlier one failed; the second start's arguments and folder are not looked at.
void zweite_instanz(Huelle& huelle, const Konfiguration& konfig, Uebergabe) {
  const std::string_view label = konfig.fenster_main.label;
  if (!huelle.fenster_da(label)) return;
  (void)huelle.fenster_wiederherstellen(label);
  (void)huelle.fenster_zeigen(label);
  (void)huelle.fenster_fokussieren(label);
}

[[noreturn]] void launcher_starten() {
  gebietsschema_setzen();
  Konfiguration konfig;
  if (auto gestartet = auf_startthread([&] { konfig = konfiguration_standard(); }); !gestartet) {
    absturz(gestartet.error());
  }
  plattform::Plattform& plattform = plattform::system();
  GtkHuelle huelle(konfig, plattform);
  Laufzeit laufzeit;
  Umgebung umgebung{huelle, plattform, konfig, laufzeit};

  GtkStart start;
  start.zweite_instanz = [&](Uebergabe u) { zweite_instanz(huelle, konfig, std::move(u)); };
  start.einrichten = [&] { einrichten(plattform, konfig); };
  start.verteilen = [&](Aufruf aufruf) { return befehl_verteilen(std::move(aufruf), umgebung); };

  auto ende = huelle.ausfuehren(std::move(start));
  if (!ende) {
    std::fprintf(stderr, "Launcher konnte nicht starten: %s\n", ende.error().c_str());
    std::fflush(stderr);
    ::_exit(1);
  }
  // The launcher has no shutdown of its own: tasks still running end with the process.
  std::fflush(nullptr);
  ::_exit(*ende);
}

}  // namespace zn

int main() { zn::launcher_starten(); }
