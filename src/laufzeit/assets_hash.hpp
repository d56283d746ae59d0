// The hash of the asset table's perfect-hash lookup, shared by the build tool that
// chooses the seed and the program that looks paths up.
#pragma once

#include <cstdint>
#include <string_view>

namespace zn {

constexpr std::uint64_t assets_hash(std::string_view s, std::uint64_t saat) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ saat;
  for (char c : s) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h ^ (h >> 29);
}

}  // namespace zn
