/*
 * Table tests for UTF-8 repair, Unicode and ASCII lower-casing, line splitting and strict unsigned
 * number parsing, each checked by a fixed input against its expected output.
 */
#include <gtest/gtest.h>

#include "basis/utf8.hpp"
#include "basis/zahl.hpp"

namespace zn {
namespace {

TEST(Utf8Ersetzt, EachBrokenPieceBecomesOneReplacementCharacter) {
  EXPECT_EQ(utf8_ersetzt("a\xC3\xA4z"), "a\u00E4z");
  EXPECT_EQ(utf8_ersetzt("\xA4z"), "\uFFFDz");
  EXPECT_EQ(utf8_ersetzt("a\xE2\x84"), "a\uFFFD");         // cut three-byte sequence: one piece
  // Unlike the cut sequence above, a surrogate encoding yields one replacement per byte, as does
  // the overlong form below.
  EXPECT_EQ(utf8_ersetzt("\xED\xA0\x80"), "\uFFFD\uFFFD\uFFFD");  // surrogate
  EXPECT_EQ(utf8_ersetzt("\xC0\xAF"), "\uFFFD\uFFFD");     // overlong
}

TEST(KleinUnicode, LowerCaseBeyondAscii) {
  EXPECT_EQ(klein_unicode("NANOS WORLD\u2122 \u00C4\u00D6\u00DC \u0394"), "nanos world\u2122 \u00E4\u00F6\u00FC \u03B4");
  // klein_ascii lowers only B and C and leaves the non-ASCII capital as it is.
  EXPECT_EQ(klein_ascii("\u00C4BC"), "\u00C4bc");
}

TEST(ZeilenTeilen, LineFeedsAndCarriageReturns) {
  // Only a trailing lone carriage return survives, and a final line feed adds no empty last entry,
  // as the next case shows.
  EXPECT_EQ(zeilen_teilen("a\r\nb\n\nc\r"), (std::vector<std::string_view>{"a", "b", "", "c\r"}));
  EXPECT_EQ(zeilen_teilen("a\n"), (std::vector<std::string_view>{"a"}));
  EXPECT_TRUE(zeilen_teilen("").empty());
}

TEST(ZahlLesen, StrictUnsignedDecimal) {
  EXPECT_EQ(zahl_lesen<std::uint32_t>("22000"), 22000u);
  EXPECT_EQ(zahl_lesen<std::uint32_t>("+7"), 7u);
  // 4294967296 is one past the 32-bit maximum, so it gives nullopt; a leading plus is accepted,
  // but a minus, spaces or a hex prefix are not.
  EXPECT_EQ(zahl_lesen<std::uint32_t>("4294967296"), std::nullopt);
  EXPECT_EQ(zahl_lesen<std::uint8_t>("256"), std::nullopt);
  for (const char* falsch : {"", "+", "-1", "++1", " 1", "1 ", "0x10", "-"}) {
    EXPECT_EQ(zahl_lesen<std::uint16_t>(falsch), std::nullopt) << falsch;
  }
}

}  // namespace
}  // namespace zn
