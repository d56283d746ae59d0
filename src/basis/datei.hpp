// The one set of file helpers: read a whole file, write a whole file, and the atomic
// write through "<name>.tmp" and a rename.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "basis/ergebnis.hpp"

namespace zn {

// Whole file as bytes; the error text names the path and the system's reason.
Ergebnis<std::string> datei_lesen(const std::filesystem::path& pfad);

// Who may read and write a file that is written.
enum class Rechte { normal, nur_nutzer };

// Creates or truncates the file and writes `inhalt` into it. With `nur_nutzer` the file
// is readable and writable by its owner alone, also when it existed before.
Ergebnis<> datei_schreiben(const std::filesystem::path& pfad, std::string_view inhalt,
                           Rechte rechte = Rechte::normal);

enum class Platte { sichern, nicht_sichern };

// Writes the whole content to "<name>.tmp" beside the target, flushes it to disk (unless
// told not to), then replaces the target by a rename: readers see the old file or the
// new one, never half of it.
Ergebnis<> atomar_schreiben(const std::filesystem::path& pfad, std::string_view inhalt,
                            Platte platte = Platte::sichern);

// A path as UTF-8 text: file names are bytes, and a byte that is not UTF-8 (a Latin-1
// name, say) becomes U+FFFD, so the text can go into JSON and into the log.
std::string pfad_text(const std::filesystem::path& pfad);

// Whether the path is a folder, or a regular file (following links); false also when it
// cannot be looked at.
bool ist_ordner(const std::filesystem::path& pfad);
bool ist_datei(const std::filesystem::path& pfad);

// Text of the system's reason for errno `nummer`.
std::string systemfehler(int nummer);

}  // namespace zn
