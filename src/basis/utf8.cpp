#include "basis/utf8.hpp"

#include <cstdint>

namespace zn {

namespace {
bool folgebyte(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

bool utf8_gueltig(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t laenge;
    std::uint32_t wert;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      laenge = 2;
      wert = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      laenge = 3;
      wert = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      laenge = 4;
      wert = c & 0x07;
    } else {
      return false;
    }
    if (i + laenge > n) return false;
    for (std::size_t k = 1; k < laenge; ++k) {
      const auto f = static_cast<unsigned char>(text[i + k]);
      if (!folgebyte(f)) return false;
      wert = (wert << 6) | (f & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kleinste[] = {0, 0, 0x80, 0x800, 0x10000};
    if (wert < kleinste[laenge] || wert > 0x10FFFF || (wert >= 0xD800 && wert <= 0xDFFF)) {
      return false;
    }
    i += laenge;
  }
  return true;
}

std::string zeichen_kappen(std::string_view text, std::size_t anzahl) {
  std::size_t i = 0;
  std::size_t zeichen = 0;
  while (i < text.size() && zeichen < anzahl) {
    ++i;
    while (i < text.size() && folgebyte(static_cast<unsigned char>(text[i]))) ++i;
    ++zeichen;
  }
  return std::string(text.substr(0, i));
}

std::size_t zeichengrenze_ab(std::string_view text, std::size_t pos) {
  while (pos < text.size() && folgebyte(static_cast<unsigned char>(text[pos]))) ++pos;
  return pos < text.size() ? pos : text.size();
}

}  // namespace zn
