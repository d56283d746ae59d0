/*
 * Table-driven checks of the pre-download helpers: joining a relative package path under a root or
 * refusing it, recognising 64-digit hex digests, taking a file's lowercase hex BLAKE3 across
 * several read pieces, and the gigabyte text and verification thread count.
 */
#include <gtest/gtest.h>

#include <blake3.h>

#include <fstream>

#include "hilfe/hilfe.hpp"
#include "vorab_kern/lauf.hpp"
#include "vorab_kern/pruefung.hpp"

namespace zn {
namespace {

namespace fs = std::filesystem;

// Accepted paths are normalised: doubled slashes and inner "." segments vanish, a trailing slash
// is dropped, and 400 characters is the longest accepted. Refused are empty input, 401 characters,
// backslashes, a drive-like colon, absolute paths, any ".." segment, a lone "." and a leading
// "./".
TEST(VorabPfad, SichererPfad) {
  const fs::path w = "/wurzel";
  struct Fall {
    std::string pfad;
    std::optional<fs::path> erwartet;
  };
  const Fall faelle[] = {
      {"a/b/c.pak", w / "a" / "b" / "c.pak"},
      {"a//b/./c", w / "a" / "b" / "c"},
      {"a/b/", w / "a" / "b"},
      {".hidden", w / ".hidden"},
      {"...", w / "..."},
      {std::string(400, 'x'), w / std::string(400, 'x')},
      {"", std::nullopt},
      {std::string(401, 'x'), std::nullopt},
      {"a\\b", std::nullopt},
      {"C:x", std::nullopt},
      {"/a", std::nullopt},
      {"../a", std::nullopt},
      {"a/../b", std::nullopt},
      {"a/..", std::nullopt},
      {".", std::nullopt},
      {"./a", std::nullopt},
  };
  for (const Fall& f : faelle) {
    // Only the first 40 characters go into the failure message, so the 400-character cases stay
    // readable.
    EXPECT_EQ(sicherer_pfad(w, f.pfad), f.erwartet) << f.pfad.substr(0, 40);
  }
}

TEST(VorabPfad, IstHex64) {
  const std::string h(64, 'a');
  EXPECT_TRUE(ist_hex64(h));
  EXPECT_TRUE(ist_hex64("0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789"));
  EXPECT_FALSE(ist_hex64(std::string(63, 'a')));
  EXPECT_FALSE(ist_hex64(std::string(65, 'a')));
  EXPECT_FALSE(ist_hex64(std::string(63, 'a') + "g"));
  EXPECT_FALSE(ist_hex64(std::string(63, 'a') + "/"));
  EXPECT_FALSE(ist_hex64(""));
}

TEST(VorabPfad, FingerabdruckBekannterWerte) {
  test::TempOrdner t;
  // BLAKE3 of the empty input, and of 2 MiB + 1 byte (more than one read piece).
  { std::ofstream(t / "leer"); }
  EXPECT_EQ(datei_fingerabdruck(t / "leer").value(),
            "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
  // 2u << 20 is 2,097,152, so the file has 2,097,153 bytes; the i % 251 pattern keeps pieces at
  // different offsets from being identical.
  std::string inhalt((2u << 20) + 1, '\0');
  for (std::size_t i = 0; i < inhalt.size(); ++i) inhalt[i] = static_cast<char>(i % 251);
  std::ofstream(t / "gross", std::ios::binary) << inhalt;
  blake3_hasher h;
  blake3_hasher_init(&h);
  blake3_hasher_update(&h, inhalt.data(), inhalt.size());  // all at once
  std::uint8_t d[BLAKE3_OUT_LEN];
  blake3_hasher_finalize(&h, d, BLAKE3_OUT_LEN);
  std::string hex;
  for (std::uint8_t b : d) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  EXPECT_EQ(datei_fingerabdruck(t / "gross").value(), hex);
  EXPECT_FALSE(datei_fingerabdruck(t / "fehlt"));
}

TEST(VorabPfad, KleineRechnungen) {
  EXPECT_EQ(gb_text(0), "0,0");
  // Decimal gigabytes with one digit after a comma, rounded: 999,999,999 bytes give 1,0.
  EXPECT_EQ(gb_text(999'999'999), "1,0");
  EXPECT_EQ(gb_text(2'345'678'901), "2,3");
  EXPECT_EQ(gb_text(3'200'000'000), "3,2");
  // Zero gives 4, a count under 2 is raised to 2 and one above 8 is capped at 8.
  EXPECT_EQ(pruef_threads(0), 4u);
  EXPECT_EQ(pruef_threads(1), 2u);
  EXPECT_EQ(pruef_threads(2), 2u);
  EXPECT_EQ(pruef_threads(4), 4u);
  EXPECT_EQ(pruef_threads(7), 7u);
  EXPECT_EQ(pruef_threads(8), 8u);
  EXPECT_EQ(pruef_threads(16), 8u);
}

}  // namespace
}  // namespace zn
