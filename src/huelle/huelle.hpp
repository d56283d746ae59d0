// What the commands ask of the desktop shell: windows by label, the attention request,
// desktop notices and the events pushed to the page. The GTK shell (huelle/gtk) and the
// headless bridge (tools/bruecke) implement it; a Windows shell could too.
#pragma once

#include <string>
#include <string_view>

#include "basis/ergebnis.hpp"
#include "basis/json.hpp"

namespace zn {

class Huelle {
 public:
  virtual ~Huelle() = default;

  // Whether a window with this label exists.
  virtual bool fenster_da(std::string_view label) = 0;
  virtual Ergebnis<bool> fenster_hat_fokus(std::string_view label) = 0;
  // Attention request of the informational kind (not the critical one).
  virtual Ergebnis<> fenster_aufmerksamkeit(std::string_view label) = 0;
  virtual Ergebnis<> fenster_wiederherstellen(std::string_view label) = 0;
  virtual Ergebnis<> fenster_zeigen(std::string_view label) = 0;
  virtual Ergebnis<> fenster_fokussieren(std::string_view label) = 0;

  // A desktop notification with title and body, nothing else.
  virtual Ergebnis<> hinweis_zeigen(const std::string& titel, const std::string& text) = 0;

  // Pushes an event to the page; callable from any thread.
  virtual void ereignis_senden(std::string_view name, const json& nutzlast) = 0;
};

}  // namespace zn
