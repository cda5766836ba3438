// The least few of many values, taken as they come: the kept ones must be
// exactly the head of the full sort, whatever order the values come in.
#include "platform/files/bounded_selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace k1::testing {
namespace {

struct selection_case {
  const char* what;
  std::vector<int> values;
  size_t capacity;
};

// A permutation of 0 to count - 1, so no value repeats; the fixed seed keeps the order the same
// from run to run.
std::vector<int> shuffled(int count, unsigned seed) {
  std::vector<int> v(static_cast<size_t>(count));
  std::iota(v.begin(), v.end(), 0);
  std::shuffle(v.begin(), v.end(), std::mt19937(seed));
  return v;
}

std::vector<int> descending(int count) {
  std::vector<int> v = shuffled(count, 1);
  // Sorting through reverse iterators puts the greatest first: a count of 5000 gives 4999 down to
  // 0, so each later value belongs before all those already offered.
  std::sort(v.rbegin(), v.rend());
  return v;
}

std::vector<int> with_repeats(int count) {
  std::vector<int> v = shuffled(count, 2);
  // Leaves only 0 to 6. Of 1000 values 143 are 0 and 143 are 1, so a table of 257 must end inside
  // the run of ones, after 114 of them.
  for (int& x : v) x %= 7;
  return v;
}

const selection_case cases[] = {
    {"fewer values than the table", shuffled(40, 3), 257},
    {"exactly the table", shuffled(257, 4), 257},
    {"one more than the table", shuffled(258, 5), 257},
    {"many more, shuffled", shuffled(5000, 6), 257},
    {"many more, greatest first", descending(5000), 257},
    {"many more, least first",
     [] {
       std::vector<int> v(5000);
       std::iota(v.begin(), v.end(), 0);
       return v;
     }(),
     257},
    {"values that repeat", with_repeats(1000), 257},
    {"a table of one", shuffled(100, 7), 1},
    {"a table of none", shuffled(100, 8), 0},
    {"nothing offered", {}, 257},
};

class bounded_selection_cases : public ::testing::TestWithParam<selection_case> {};

TEST_P(bounded_selection_cases, keeps_the_head_of_the_full_sort_and_counts_the_rest) {
  const selection_case& c = GetParam();
  bounded_selection<int> selection(c.capacity);
  for (int v : c.values) selection.offer(v);
  std::vector<int> sorted = c.values;
  std::sort(sorted.begin(), sorted.end());
  // The smaller of the two, so the iterator below stays inside `sorted`: 40 values in a table of
  // 257 keep 40 and leave out none, 258 leave out one, and a table of none leaves out all 100.
  const size_t kept = std::min(c.capacity, sorted.size());
  EXPECT_EQ(selection.offered(), c.values.size());
  EXPECT_EQ(selection.left_out(), c.values.size() - kept);
  EXPECT_EQ(selection.take_sorted(), std::vector<int>(sorted.begin(), sorted.begin() + std::ptrdiff_t(kept)));
}

INSTANTIATE_TEST_SUITE_P(cases, bounded_selection_cases, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<selection_case>& param_info) {
                           std::string name = param_info.param.what;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
                           return name;
                         });

// A comparison of its own decides, and texts compare as unsigned bytes
// with a prefix first, as the lists sort them.
TEST(bounded_selection, sorts_by_the_order_it_is_given) {
  bounded_selection<std::string> lowest(3);
  // "A" is a prefix of "A.K1", and '.' (0x2E) sorts before 'B' (0x42), which puts "A.K1" ahead of
  // "AB.K1".
  for (const std::string s : {"\x82.K1", "AB.K1", "A.K1", "a.K1", "A", "Z.K1"}) lowest.offer(s);
  EXPECT_EQ(lowest.take_sorted(), (std::vector<std::string>{"A", "A.K1", "AB.K1"}));

  // With the order reversed, 0x82 must rank above 'a' (0x61); compared as signed char it would be
  // negative and come last.
  bounded_selection<std::string, std::greater<std::string>> highest(2);
  for (const std::string s : {"\x82.K1", "AB.K1", "a.K1", "Z.K1"}) highest.offer(s);
  EXPECT_EQ(highest.left_out(), 2u);
  EXPECT_EQ(highest.take_sorted(), (std::vector<std::string>{"\x82.K1", "a.K1"}));
}

}  // namespace
}  // namespace k1::testing
