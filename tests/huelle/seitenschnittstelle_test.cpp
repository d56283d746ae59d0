// The desktop shell's answers to the page's calls: which call numbers it takes, and the
// script that carries an answer.
#include <gtest/gtest.h>

#include "huelle/gemeinsam/seitenschnittstelle.hpp"

namespace zn {
namespace {

TEST(Seitenschnittstelle, AufrufNummern) {
  struct Fall {
    std::string id;
    bool gueltig;
  } faelle[] = {
      {"mb3k2x9f1q2w3e4r-1", true},
      {"A-z-0-9", true},
      {std::string(64, 'a'), true},
      {std::string(65, 'a'), false},
      {"", false},
      {"1\");alert(1);(\"", false},
      {"a b", false},
      {"a\nb", false},
      {"ä", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& f : faelle) EXPECT_EQ(aufruf_nummer_gueltig(f.id), f.gueltig) << f.id;
}

TEST(Seitenschnittstelle, AntwortSkriptMaskiertDenText) {
  // Quotes, a line break, a backslash and a closing script tag stay inside the string.
  EXPECT_EQ(antwort_skript("s-1", "{\"ok\":true,\"wert\":\"a\\\"b\\n</script>\"}\n"),
            "window.__zenaris_antwort && window.__zenaris_antwort(\"s-1\","
            "\"{\\\"ok\\\":true,\\\"wert\\\":\\\"a\\\\\\\"b\\\\n</script>\\\"}\\n\");");
  // Bytes that are not UTF-8 do not break the script.
  const auto s = antwort_skript("s-2", "\xff\xfe");
  EXPECT_EQ(s, "window.__zenaris_antwort && window.__zenaris_antwort(\"s-2\",\"\xEF\xBF\xBD\xEF\xBF\xBD\");");
}

}  // namespace
}  // namespace zn
