// Unpacking of one downloaded blob: zstd stream decoding and BLAKE3 while writing, the
// rename into place and the copies to every further file with the same content.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "basis/ergebnis.hpp"
#include "vorab_kern/typen.hpp"

namespace zn {

enum class Entpackt {
  fertig,    // every target written, part file deleted
  gesperrt,  // a target could not be replaced (in use); the part file stays
  falsch,    // digest wrong or content unreadable; the part file is gone
};

// Unpacks `teil` into the first target through "<file>.zenaris-tmp" (1 MiB buffers, the
// file is never held whole), checks the digest against `blake3` (exact text, lower-case
// hex), renames it into place and copies it to the other targets. Content that grows
// beyond `hoechstens` bytes is wrong: unpacking stops there. The error "voll" means the
// drive is full (the part file stays); any other error text comes from a target folder
// that cannot be created.
Ergebnis<Entpackt> paket_entpacken(const std::vector<LadeZiel>& ziele, const std::filesystem::path& teil,
                                   const std::string& blake3, std::uint64_t hoechstens);

// An operating-system error that means the drive (or the user's quota) is full.
bool ist_platte_voll(int systemfehler_nummer);

}  // namespace zn
