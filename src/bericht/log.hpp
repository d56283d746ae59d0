// The launcher log: "launcher.log" in the data folder, at most 200 lines, the user's
// profile path masked, rewritten whole for every line.
#pragma once

#include <string>
#include <string_view>

namespace zn {

// Appends one line: time text, a blank, the masked message with line feeds as blanks.
// Does nothing while the data folder is unset; failures are silent.
void log_schreiben(std::string_view nachricht);

// The same for the crash hook: gives up after a short wait when another writer holds
// the log (which may be the very thread that is failing).
void log_schreiben_im_absturz(std::string_view nachricht);

// The masked tail of the log, at most 60000 bytes, starting on a character boundary;
// "" when there is none.
std::string log_lesen();

// Every exact occurrence of the user's profile path (USERPROFILE; on Linux its home
// folder) replaced by "%USERPROFILE%".
std::string anonymisieren(std::string_view text);

// "@" and the whole seconds since 1970 (0 before it).
std::string unix_zeit_text();

}  // namespace zn
