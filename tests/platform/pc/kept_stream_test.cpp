// A library command run without the process's streams: what it writes
// through stdio is all there when it is passed on.
#include "platform/pc/kept_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace k1 {
namespace {

TEST(kept_stream, keeps_everything_written_however_much_and_whenever_read) {
  kept_stream s;
  EXPECT_EQ(s.text(), "");
  std::fprintf(s.file(), "%s %d\n", "bank", 1);
  EXPECT_EQ(s.text(), "bank 1\n");
  // Far more than one stdio buffer, and nothing read in between.
  std::string expected = "bank 1\n";
  for (int i = 0; i < 5000; ++i) {
    const std::string row = "patch " + std::to_string(i) + "\n";
    std::fputs(row.c_str(), s.file());
    expected += row;
  }
  EXPECT_EQ(s.text(), expected);
  EXPECT_EQ(s.text(), expected);
}

}  // namespace
}  // namespace k1
