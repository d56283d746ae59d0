// Address rules of the launcher's windows: what the checkout window may open and where
// its pages may go, and the main window's own origin.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zn {

// The origin of the embedded page in the main window.
inline constexpr std::string_view seiten_ursprung = "zenaris://localhost";

// The scheme of an address in lower case, or nothing when it has none.
std::optional<std::string> adresse_schema(std::string_view adresse);

// The checkout window's navigation filter: only https, about and blob addresses.
bool kasse_navigation_pruefen(std::string_view adresse);

// An address the checkout window may be opened with: an absolute https address whose
// host is `domain` or a name below it. Answers the parsed address, or nothing.
std::optional<std::string> kasse_adresse_pruefen(std::string_view url, std::string_view domain);

// Whether the main window may navigate to `adresse`: only within its own origin.
bool haupt_navigation_erlaubt(std::string_view adresse);

}  // namespace zn
