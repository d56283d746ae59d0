// What every command shares: the entry of the dispatcher's table (name, kind, argument
// schema, body), the argument reader and the answer convention. The table of the page's
// 42 commands and the dispatch itself belong to the program (main/befehle.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "basis/ergebnis.hpp"
#include "basis/json.hpp"
#include "laufzeit/umgebung.hpp"

namespace zn {

enum class Art { sync, async };

enum class Typ { text, text_opt, wahr, wahr_opt, u32, u64_opt, json_opt };

struct Param {
  std::string_view schluessel;
  Typ typ;
};

// The arguments of a call: one JSON value, or raw bytes when the page sent a binary
// payload instead.
struct Rohdaten {
  std::string bytes;
};
using Argumentwert = std::variant<json, Rohdaten>;

// The arguments after reading: every present value has the type of its schema entry.
class Argumente {
 public:
  std::string text(std::string_view schluessel) const;
  std::optional<std::string> text_opt(std::string_view schluessel) const;
  bool wahr(std::string_view schluessel) const;
  std::optional<bool> wahr_opt(std::string_view schluessel) const;
  std::uint32_t u32(std::string_view schluessel) const;
  std::optional<std::uint64_t> u64_opt(std::string_view schluessel) const;
  std::optional<json> json_opt(std::string_view schluessel) const;

  void setzen(std::string_view schluessel, json wert);

 private:
  const json* finden(std::string_view schluessel) const;
  std::vector<std::pair<std::string_view, json>> werte_;
};

// A command's answer before it is written: JSON whose objects are written with sorted
// keys, or JSON that keeps the order it was built in (records with a fixed field order).
using Wert = std::variant<json, geordnet>;
using Koerper = Ergebnis<Wert> (*)(const Argumente&, Umgebung&);

struct Befehl {
  std::string_view name;
  Art art;
  std::span<const Param> params;
  Koerper koerper;  // null while the command is not built: the name is then unregistered
};

// Reads the arguments in schema order; the first failing one gives the whole failure
// text "invalid args `{key}` for command `{name}`: {inner}".
Ergebnis<Argumente> argumente_lesen(const Befehl& befehl, const Argumentwert& argumente);

// One answer or one failure, sent exactly once: the answer as JSON text, the failure as
// its text (the shell sends it to the page as one JSON string).
using Antwortkanal = std::function<void(Ergebnis<std::string> antwort)>;

struct Aufruf {
  std::string name;
  Argumentwert argumente;
  Antwortkanal kanal;
};

// "Command {} not found".
std::string nicht_gefunden(std::string_view name);

}  // namespace zn
