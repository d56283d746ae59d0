/*
 * Checks, cuts, repairs, lower-cases and splits UTF-8 text. utf8_gueltig decodes each sequence and
 * refuses overlong, surrogate and out-of-range values; utf8_ersetzt uses the byte ranges in
 * sequenz to turn each ill-formed piece into U+FFFD. klein_unicode relies on that repaired text to
 * decode without bounds checks, then lower-cases and re-encodes with anhaengen.
 */
#include "basis/utf8.hpp"

#include <locale.h>
#include <wctype.h>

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
    // A lead byte whose sequence would run past the end makes the text invalid.
    if (i + laenge > n) return false;
    for (std::size_t k = 1; k < laenge; ++k) {
      const auto f = static_cast<unsigned char>(text[i + k]);
      if (!folgebyte(f)) return false;
      wert = (wert << 6) | (f & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr std::uint32_t kleinste[] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0 with laenge 2, which is below kleinste[2] = 0x80, so it is
    // refused as overlong.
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
    // Steps past the lead byte, then over its continuation bytes, so each pass consumes one code
    // point; anzahl 0 gives an empty string.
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

namespace zn {

namespace {

// Length of the well-formed sequence at `i`, or 0 with `gueltig` set to the number of
// bytes that start a valid sequence but do not finish it (at least 1).
std::size_t sequenz(std::string_view t, std::size_t i, std::size_t& gueltig) {
  const auto c = static_cast<unsigned char>(t[i]);
  gueltig = 1;
  if (c < 0x80) return 1;
  std::size_t laenge;
  unsigned char unten = 0x80;
  unsigned char oben = 0xBF;
  // C0 and C1 could only start overlong two-byte forms, and F5 to FF lie past U+10FFFF, so they
  // fall to the else branch.
  if (c >= 0xC2 && c <= 0xDF) {
    laenge = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    laenge = 3;
    // Only the second byte gets narrowed bounds: E0 needs A0 or more (no overlong form), ED at
    // most 9F (no surrogates); F0 and F4 below do the same for four bytes and U+10FFFF.
    if (c == 0xE0) unten = 0xA0;
    if (c == 0xED) oben = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    laenge = 4;
    if (c == 0xF0) unten = 0x90;
    if (c == 0xF4) oben = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < laenge; ++k) {
    // A sequence cut off by the end is ill-formed, with gueltig covering the bytes seen so far.
    if (i + k >= t.size()) return 0;
    const auto f = static_cast<unsigned char>(t[i + k]);
    const unsigned char u = k == 1 ? unten : 0x80;
    const unsigned char o = k == 1 ? oben : 0xBF;
    if (f < u || f > o) return 0;
    // Example: E2 82 41 fails at k 2 with gueltig 2, so utf8_ersetzt writes one U+FFFD for E2 82
    // and resumes at 41.
    ++gueltig;
  }
  return laenge;
}

void anhaengen(std::string& aus, std::uint32_t z) {
  if (z < 0x80) {
    aus += static_cast<char>(z);
  } else if (z < 0x800) {
    aus += static_cast<char>(0xC0 | (z >> 6));
    aus += static_cast<char>(0x80 | (z & 0x3F));
  } else if (z < 0x10000) {
    aus += static_cast<char>(0xE0 | (z >> 12));
    aus += static_cast<char>(0x80 | ((z >> 6) & 0x3F));
    aus += static_cast<char>(0x80 | (z & 0x3F));
  } else {
    aus += static_cast<char>(0xF0 | (z >> 18));
    aus += static_cast<char>(0x80 | ((z >> 12) & 0x3F));
    aus += static_cast<char>(0x80 | ((z >> 6) & 0x3F));
    aus += static_cast<char>(0x80 | (z & 0x3F));
  }
}

locale_t utf8_locale() {
  // Made once per process; if newlocale fails it returns (locale_t)0 and klein_unicode then lowers
  // only ASCII.
  static const locale_t l = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return l;
}

}  // namespace

std::string utf8_ersetzt(std::string_view bytes) {
  std::string aus;
  aus.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t gueltig = 0;
    // A zero length means ill-formed: gueltig bytes (at least 1) are skipped, so the loop always
    // advances.
    if (const std::size_t n = sequenz(bytes, i, gueltig)) {
      aus.append(bytes.substr(i, n));
      i += n;
    } else {
      aus += "\xEF\xBF\xBD";
      i += gueltig;
    }
  }
  return aus;
}

std::string klein_unicode(std::string_view text) {
  const std::string gueltig = utf8_ersetzt(text);
  std::string aus;
  aus.reserve(gueltig.size());
  const locale_t l = utf8_locale();
  std::size_t i = 0;
  while (i < gueltig.size()) {
    const auto c = static_cast<unsigned char>(gueltig[i]);
    // After utf8_ersetzt the text is well-formed, so the lead byte alone gives the length and its
    // continuation bytes are present.
    std::size_t laenge = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::uint32_t z = laenge == 1 ? c : laenge == 2 ? (c & 0x1F) : laenge == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < laenge; ++k) z = (z << 6) | (static_cast<unsigned char>(gueltig[i + k]) & 0x3F);
    if (z < 0x80) {
      z = (z >= 'A' && z <= 'Z') ? z + 32 : z;
    } else if (l != static_cast<locale_t>(0)) {
      z = static_cast<std::uint32_t>(::towlower_l(static_cast<wint_t>(z), l));
    }
    anhaengen(aus, z);
    i += laenge;
  }
  return aus;
}

std::string klein_ascii(std::string_view text) {
  std::string aus(text);
  for (char& c : aus) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return aus;
}

std::string_view leer_kuerzen(std::string_view text) {
  constexpr std::string_view leer = " \t\r\n\v\f";
  const auto a = text.find_first_not_of(leer);
  if (a == std::string_view::npos) return {};
  // Once a is found, find_last_not_of finds a byte at or after a; an all-white text returned empty
  // above.
  return text.substr(a, text.find_last_not_of(leer) - a + 1);
}

std::vector<std::string_view> zeilen_teilen(std::string_view text) {
  std::vector<std::string_view> zeilen;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view zeile = text.substr(0, lf);
    // Only a CR right before a LF is stripped; a CR at the end of an unterminated last line stays.
    if (lf != std::string_view::npos && zeile.ends_with('\r')) zeile.remove_suffix(1);
    zeilen.push_back(zeile);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return zeilen;
}

}  // namespace zn
