// The page-interface object `window.__ZENARIS__` (contract: docs/seitenschnittstelle.md)
// and the shell operations it may reach. One script for both shells: the desktop shell
// speaks to the page through WebKit's message handler, the headless bridge over HTTP.
#pragma once

#include <string>
#include <string_view>

#include "basis/json.hpp"
#include "laufzeit/konfiguration.hpp"

namespace zn {

enum class Kanal { webkit, http };

// The name of the WebKit message handler that carries the page's calls.
inline constexpr std::string_view nachrichten_name = "zenaris";

// The internal event that carries an update download's progress to the page object.
inline constexpr std::string_view update_ereignis = "zn:update";

// The script to inject before any script of the page.
std::string seitenschnittstelle_skript(Kanal kanal);

// Whether the page may call the shell operation `op` ("window:minimize", …): it must be
// one the shell offers and granted by the page's permissions. The error names the
// refused operation.
bool huellen_operation_erlaubt(const Konfiguration& konfig, std::string_view op);

// The failure text for a refused shell operation.
std::string operation_verweigert(std::string_view op);

// Whether `id` is a call number as the page object gives them in the desktop shell
// (letters, digits and '-', 1 to 64 of them).
bool aufruf_nummer_gueltig(std::string_view id);

// The script that hands the answer `text` (JSON text) of call `id` to the page object.
std::string antwort_skript(std::string_view id, std::string_view text);

// The script that delivers the event `name` with its payload to the page object.
std::string ereignis_skript(std::string_view name, const geordnet& nutzlast);

}  // namespace zn
