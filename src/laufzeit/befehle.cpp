/*
 * Checks a call's arguments against a command's schema and stores them for the command body.
 * argumente_lesen walks the parameters in order and looks each key up in the JSON object. It skips
 * optional ones that are missing or null, converts the rest with umwandeln and stops at the first
 * failure. Argumente then holds key-value pairs whose getters rely on those checks. Every error
 * text follows one fixed format built by argumentfehler.
 */
#include "laufzeit/befehle.hpp"

#include <limits>

namespace zn {

namespace {

std::string falscher_typ(const json& wert, std::string_view erwartet) {
  return "invalid type: " + json_art(wert) + ", expected " + std::string(erwartet);
}

// Converts one present, non-null value to its type; the error is the inner message.
Ergebnis<json> umwandeln(const json& wert, Typ typ) {
  switch (typ) {
    case Typ::text:
    case Typ::text_opt:
      if (!wert.is_string()) return fehler(falscher_typ(wert, "a string"));
      return wert;
    case Typ::wahr:
    case Typ::wahr_opt:
      if (!wert.is_boolean()) return fehler(falscher_typ(wert, "a boolean"));
      return wert;
    case Typ::u32:
    case Typ::u64_opt: {
      // u32 and u64_opt share one path: both accept only non-negative integers, and the kind
      // chooses the upper bound.
      const std::string_view name = typ == Typ::u32 ? "u32" : "u64";
      const std::uint64_t grenze = typ == Typ::u32 ? std::numeric_limits<std::uint32_t>::max()
                                                   : std::numeric_limits<std::uint64_t>::max();
      // Unsigned numbers are compared with the bound, so 4294967296 fails as u32 but passes as
      // u64. Signed numbers pass only when not negative and are stored as unsigned, so the getters
      // read uint64. A float such as 1.5 is neither and fails with the type text.
      if (wert.is_number_unsigned()) {
        if (wert.get<std::uint64_t>() > grenze) {
          return fehler("invalid value: integer `" + wert.dump() + "`, expected " + std::string(name));
        }
        return json(wert.get<std::uint64_t>());
      }
      if (wert.is_number_integer()) {
        const auto n = wert.get<std::int64_t>();
        if (n < 0) return fehler("invalid value: integer `" + wert.dump() + "`, expected " + std::string(name));
        return json(static_cast<std::uint64_t>(n));
      }
      return fehler(falscher_typ(wert, name));
    }
    case Typ::json_opt:
      // json_opt takes any value unchanged. Null never arrives here for it, because
      // argumente_lesen skips null optionals.
      return wert;
  }
  // Reached only for a Typ value outside the enumerators, since every case returns.
  return fehler("unbekannter Typ");
}

bool optional_typ(Typ typ) {
  return typ == Typ::text_opt || typ == Typ::wahr_opt || typ == Typ::u64_opt || typ == Typ::json_opt;
}

std::string argumentfehler(std::string_view schluessel, std::string_view befehl,
                           std::string_view innen) {
  return "invalid args `" + std::string(schluessel) + "` for command `" + std::string(befehl) +
         "`: " + std::string(innen);
}

}  // namespace

// Linear search in insertion order. The first pair with the key wins, so a second setzen with the
// same key leaves the earlier value visible.
const json* Argumente::finden(std::string_view schluessel) const {
  for (const auto& [k, w] : werte_) {
    if (k == schluessel) return &w;
  }
  return nullptr;
}

// The key is kept as a view, so its characters must outlive the Argumente. argumente_lesen passes
// the schema's keys.
void Argumente::setzen(std::string_view schluessel, json wert) {
  werte_.emplace_back(schluessel, std::move(wert));
}

// An absent key gives an empty string, false or 0, or nothing for the optional forms. A present
// value is read as the type that argumente_lesen already checked.
std::string Argumente::text(std::string_view schluessel) const {
  const json* w = finden(schluessel);
  return w ? w->get<std::string>() : std::string();
}
std::optional<std::string> Argumente::text_opt(std::string_view schluessel) const {
  const json* w = finden(schluessel);
  if (!w) return std::nullopt;
  return w->get<std::string>();
}
bool Argumente::wahr(std::string_view schluessel) const {
  const json* w = finden(schluessel);
  return w && w->get<bool>();
}
std::optional<bool> Argumente::wahr_opt(std::string_view schluessel) const {
  const json* w = finden(schluessel);
  if (!w) return std::nullopt;
  return w->get<bool>();
}
std::uint32_t Argumente::u32(std::string_view schluessel) const {
  const json* w = finden(schluessel);
  // u32 parameters were range-checked by umwandeln, so narrowing to 32 bits loses nothing for
  // them.
  return w ? static_cast<std::uint32_t>(w->get<std::uint64_t>()) : 0;
}
std::optional<std::uint64_t> Argumente::u64_opt(std::string_view schluessel) const {
  const json* w = finden(schluessel);
  if (!w) return std::nullopt;
  return w->get<std::uint64_t>();
}
std::optional<json> Argumente::json_opt(std::string_view schluessel) const {
  const json* w = finden(schluessel);
  if (!w) return std::nullopt;
  return *w;
}

Ergebnis<Argumente> argumente_lesen(const Befehl& befehl, const Argumentwert& argumente) {
  Argumente aus;
  for (const Param& p : befehl.params) {
    // A raw byte payload fails at the first parameter. A command with no parameters never enters
    // the loop and so still accepts bytes.
    if (std::holds_alternative<Rohdaten>(argumente)) {
      return fehler(argumentfehler(
          p.schluessel, befehl.name,
          "command " + std::string(befehl.name) + " expected a value for key " +
              std::string(p.schluessel) + " but the IPC call used a bytes payload"));
    }
    const json& objekt = std::get<json>(argumente);
    const json* wert = nullptr;
    // A value that is not an object is treated as having no keys: required parameters then fail as
    // missing, and optional ones are skipped.
    if (objekt.is_object()) {
      if (auto it = objekt.find(p.schluessel); it != objekt.end()) wert = &*it;
    }
    // Null counts as absent only for optional types. A null value for a required type goes on to
    // umwandeln and fails there as the wrong type.
    if (!wert || (wert->is_null() && optional_typ(p.typ))) {
      if (optional_typ(p.typ)) continue;
      return fehler(argumentfehler(p.schluessel, befehl.name,
                                   "command " + std::string(befehl.name) + " missing required key " +
                                       std::string(p.schluessel)));
    }
    auto umgewandelt = umwandeln(*wert, p.typ);
    if (!umgewandelt) return fehler(argumentfehler(p.schluessel, befehl.name, umgewandelt.error()));
    aus.setzen(p.schluessel, std::move(*umgewandelt));
  }
  return aus;
}

std::string nicht_gefunden(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace zn
