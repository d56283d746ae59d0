// Bytes as lower-case hexadecimal text (digests, random secrets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zn {

// Each byte becomes two digits, high nibble first: 0xA7 gives a7 and 0x05 gives 05.
inline std::string hex_klein(const std::uint8_t* bytes, std::size_t anzahl) {
  static constexpr char ziffern[] = "0123456789abcdef";
  std::string aus(anzahl * 2, '0');
  for (std::size_t i = 0; i < anzahl; ++i) {
    aus[2 * i] = ziffern[bytes[i] >> 4];
    aus[2 * i + 1] = ziffern[bytes[i] & 15];
  }
  return aus;
}

// The characters are read as unsigned bytes, so values above 0x7F index the digit table correctly.
inline std::string hex_klein(std::string_view bytes) {
  return hex_klein(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace zn
