// Signature check of update files in minisign's format (Ed25519 over the file, or over
// its BLAKE2b-512 digest in the prehashed form), with libsodium.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "basis/ergebnis.hpp"

namespace zn {

struct MinisignSchluessel {
  std::array<std::uint8_t, 8> id{};
  std::array<std::uint8_t, 32> schluessel{};
};

// Standard Base64 (with padding); nothing on any other character.
Ergebnis<std::string> base64_lesen(std::string_view text);
std::string base64_schreiben(std::string_view bytes);

// Reads a public key: the key line of a minisign public-key file ("RW…"), the whole file
// (comment line and key line), or the Base64 form of that whole file.
Ergebnis<MinisignSchluessel> minisign_schluessel_lesen(std::string_view text);

// Checks `daten` against a signature: the text of a ".minisig" file or its Base64 form.
// Both the signature of the data and the global signature over the trusted comment must
// hold, made by `schluessel`.
Ergebnis<> minisign_pruefen(const MinisignSchluessel& schluessel, std::string_view signatur,
                            std::string_view daten);

}  // namespace zn
