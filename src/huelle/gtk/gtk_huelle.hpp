// The desktop shell on Linux: GTK 3 windows with WebKitGTK web views. Window `main`
// shows the embedded page through the "zenaris" scheme with the page-interface object
// injected; windows created at run time show outside addresses behind their navigation
// filter. One running instance per user; a second start hands over and ends.
#pragma once

#include <functional>
#include <memory>

#include "huelle/gemeinsam/einzelinstanz.hpp"
#include "huelle/huelle.hpp"
#include "laufzeit/befehle.hpp"
#include "laufzeit/konfiguration.hpp"
#include "plattform/plattform.hpp"

namespace zn {

struct GtkStart {
  // In the running instance, on the main thread, when the launcher is started again.
  std::function<void(Uebergabe)> zweite_instanz;
  // Once, on the main thread, after window `main` was created and before the page's
  // first call is served.
  std::function<void()> einrichten;
  // The command dispatcher; false for a name that is not registered.
  std::function<bool(Aufruf)> verteilen;
};

class GtkHuelle final : public Huelle {
 public:
  GtkHuelle(const Konfiguration& konfig, plattform::Plattform& plattform);
  ~GtkHuelle() override;

  // Builds the shell and runs its event loop until window `main` has closed or the
  // launcher restarts. Answers the exit code; a second start that handed over to the
  // running instance answers 0 at once, without a window. Fails when the shell cannot
  // be built (no display).
  Ergebnis<int> ausfuehren(GtkStart start);

  bool fenster_da(std::string_view label) override;
  Ergebnis<bool> fenster_hat_fokus(std::string_view label) override;
  Ergebnis<> fenster_aufmerksamkeit(std::string_view label) override;
  Ergebnis<> fenster_wiederherstellen(std::string_view label) override;
  Ergebnis<> fenster_zeigen(std::string_view label) override;
  Ergebnis<> fenster_fokussieren(std::string_view label) override;
  Ergebnis<> fenster_erstellen(const FensterAuftrag& auftrag) override;
  Ergebnis<> fenster_schliessen(std::string_view label) override;
  Ergebnis<> hinweis_zeigen(const std::string& titel, const std::string& text) override;
  void ereignis_senden(std::string_view name, const geordnet& nutzlast) override;

  struct Innen;

 private:
  std::unique_ptr<Innen> innen_;
};

}  // namespace zn
