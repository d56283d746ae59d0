/*
 * Loads and saves the pre-download settings file "einstellung.json" in the folder given by
 * vorab_ordner. It also turns a chosen folder string into a path that can be tested.
 */
#include "vorab/einstellung.hpp"

#include "basis/datei.hpp"
#include "vorab/ordner.hpp"

namespace zn {

// Every failure (no folder, an unreadable file or bad content) gives a default Einstellung with
// all fields unset, and the error text is dropped.
Einstellung einstellung_laden(plattform::Plattform& p, const Konfiguration& konfig) {
  const auto ordner = vorab_ordner(p, konfig);
  if (!ordner) return {};
  const auto bytes = datei_lesen(*ordner / "einstellung.json");
  if (!bytes) return {};
  auto e = einstellung_lesen(*bytes);
  if (!e) return {};
  return *e;
}

Ergebnis<> einstellung_speichern(plattform::Plattform& p, const Konfiguration& konfig, const Einstellung& e) {
  const auto ordner = vorab_ordner(p, konfig);
  if (!ordner) return fehler(ordner.error());
  return atomar_schreiben(*ordner / "einstellung.json", einstellung_json(e));
}

// Example: "/a/b/" has an empty filename, so the loop steps once to "/a/b" and stops. "/" has no
// relative path and stays as it is.
std::filesystem::path gewaehlter_ordner(std::string_view ort) {
  std::filesystem::path p(ort);
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

}  // namespace zn
