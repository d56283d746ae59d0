// What the commands ask of the desktop shell: windows by label (created, closed, looked
// up), the attention request, desktop notices and the events pushed to the page. The GTK
// shell (huelle/gtk) and the headless bridge (tools/bruecke) implement it; a Windows
// shell could too.
#pragma once

#include <string>
#include <string_view>

#include "basis/ergebnis.hpp"
#include "basis/json.hpp"

namespace zn {

// A web-view window created at run time.
struct FensterAuftrag {
  std::string label;
  std::string url;  // an outside address
  std::string titel;
  int breite = 0;   // inner size in logical pixels
  int hoehe = 0;
  int min_breite = 0;
  int min_hoehe = 0;
  std::string besitzer;  // label of the owner window; empty for none
  // Asked before every navigation of the window; false cancels it.
  bool (*navigationsfilter)(std::string_view adresse) = nullptr;
};

class Huelle {
 public:
  static constexpr const char* keine_fenster = "kein Fenster: diese Oberfläche hat keine Fenster";
  virtual ~Huelle() = default;

  // The window operations. A shell without windows (the headless bridge) keeps the
  // defaults: no window exists and every operation fails.

  // Whether a window with this label exists.
  virtual bool fenster_da(std::string_view) { return false; }
  virtual Ergebnis<bool> fenster_hat_fokus(std::string_view) { return fehler(keine_fenster); }
  // Attention request of the informational kind (not the critical one).
  virtual Ergebnis<> fenster_aufmerksamkeit(std::string_view) { return fehler(keine_fenster); }
  virtual Ergebnis<> fenster_wiederherstellen(std::string_view) { return fehler(keine_fenster); }
  virtual Ergebnis<> fenster_zeigen(std::string_view) { return fehler(keine_fenster); }
  virtual Ergebnis<> fenster_fokussieren(std::string_view) { return fehler(keine_fenster); }

  // Creates the window; fails with the shell's error text (a window with that label
  // already exists).
  virtual Ergebnis<> fenster_erstellen(const FensterAuftrag&) { return fehler(keine_fenster); }
  // Asks the window to close, as the user closing it would; does not wait for it to go.
  virtual Ergebnis<> fenster_schliessen(std::string_view) { return fehler(keine_fenster); }

  // A desktop notification with title and body, nothing else.
  virtual Ergebnis<> hinweis_zeigen(const std::string& titel, const std::string& text) = 0;

  // Pushes an event to the page; callable from any thread. The payload keeps the order
  // it was built in (the progress record's fields in their fixed order).
  virtual void ereignis_senden(std::string_view name, const geordnet& nutzlast) = 0;
};

}  // namespace zn
