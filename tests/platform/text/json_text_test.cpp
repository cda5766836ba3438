// JSON strings: always valid, and a patch name's bytes come back exactly.
#include "platform/text/json_text.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace k1 {
namespace {

TEST(json_text, escapes_what_json_needs_and_keeps_utf8) {
  struct row {
    std::string text;
    std::string json;
  };
  for (const row& r : {
           row{"Piano 1", "\"Piano 1\""}, row{"say \"hi\"", R"("say \"hi\"")"}, row{"back\\slash", R"("back\\slash")"},
           row{std::string("a\0b", 3), R"("a\u0000b")"}, row{"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
           row{"line\nend\t", R"("line\u000aend\u0009")"}, row{"Bänke/ÿ.k1", "\"Bänke/ÿ.k1\""},
           row{"\xE2\x96\x91", "\"\xE2\x96\x91\""},                               // a three-byte character
           row{"\xF0\x9F\x8E\xB9", "\"\xF0\x9F\x8E\xB9\""},                       // a four-byte one
           row{"bad\xFFname", R"("bad\ufffdname")"}, row{"\xC3", R"("\ufffd")"},  // cut short at the end
           row{"\xC0\xAF", R"("\ufffd\ufffd")"},                                  // an overlong '/'
           row{"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},                        // a surrogate
       }) {
    EXPECT_EQ(json_string(r.text), r.json) << r.json;
  }
}

TEST(json_text, every_byte_below_0x80_reads_back_as_itself) {
  std::string all;
  for (int b = 0; b < 0x80; ++b) all += char(b);
  const nlohmann::json parsed = nlohmann::json::parse(json_string(all));
  EXPECT_EQ(parsed.get<std::string>(), all);
}

}  // namespace
}  // namespace k1
