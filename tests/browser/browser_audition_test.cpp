// Enter in the library's browser: the patch under the light bar played in
// a slot of the emulated K1, whose own patch goes back when the browser is
// left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "browser/browser_catalogue.h"
#include "browser/library_browser.h"
#include "exchange/k1_slot.h"
#include "harness/program_harness.h"
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/sqlite_transaction.h"
#include "screens/send_named_bank.h"
#include "support/patch_banks.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t i_d8 = 63;   // the record number of i:D-8
constexpr size_t mi_d8 = 95;  // of MI:D-8

class browser_audition : public ::testing::Test {
 protected:
  explicit browser_audition(harness_options options = {}) : h(options) {
    pianos = named_records("Piano", patch_kind::single, 1);
    multis = named_records("Multi", patch_kind::multi, 200);
    add(bank_file_of(0, 0x00, pianos), "PIANOS.K1");
    add(bank_file_of(0, 0x40, multis), "MULTIS.K1");
    h.prepare();
  }

  void add(const bytes& bank, const std::string& name) { add_to_browser_catalogue(h.tm.dir, bank, name); }
  std::string catalogue_path() const { return browser_catalogue_path(h.tm.dir); }

  void browse(audition_place where = {}) {
    cat = std::make_unique<catalogue>(open_catalogue_file(catalogue_path(), catalogue_use::read));
    h.run([&](program& p) {
      library_browser b(p, *cat, send_named_bank_file, where);
      b.run();
      left = true;
    });
  }
  // The message window's first line, and its second when it has one.
  std::string message() const { return h.text(16, 5, 28); }
  std::string two_line_message() const { return h.text(16, 5, 28) + "|" + h.text(17, 5, 28); }
  // How often the K1 was asked for one patch.
  long patch_requests() {
    const auto& m = h.k1()->received_messages();
    return std::count_if(m.begin(), m.end(), [](const bytes& b) { return b.size() == 9 && b[3] == 0x00; });
  }

  program_harness h;
  std::unique_ptr<catalogue> cat;
  std::vector<bytes> pianos, multis;
  bool left = false;
};

TEST_F(browser_audition, enter_plays_each_kind_in_its_slot_and_leaving_puts_the_slots_own_patches_back) {
  const bytes own_single = h.k1()->record(0, i_d8);
  const bytes own_multi = h.k1()->record(0, mi_d8);
  // Every word anywhere: Piano 13, 23, 3, 30, 31, 32, by name.
  h.type("piano 3").enter();
  h.check([&] {
    EXPECT_EQ(message(), "  Piano 13 in i:D-8 played  ");
    EXPECT_EQ(h.k1()->record(0, i_d8), pianos[12]);
  });
  h.press(special_key(scan::down)).enter();
  h.check([&] {
    EXPECT_EQ(h.k1()->record(0, i_d8), pianos[22]);
    EXPECT_EQ(patch_requests(), 1) << "the slot's own patch is fetched once";
  });
  h.press(escape_key()).type("multi 2").enter();
  h.check([&] {
    EXPECT_EQ(h.k1()->record(0, mi_d8), multis[11]);
    EXPECT_EQ(patch_requests(), 2);
  });
  h.press(function_key(10));
  browse();
  EXPECT_TRUE(left);
  EXPECT_EQ(h.k1()->record(0, i_d8), own_single);
  EXPECT_EQ(h.k1()->record(0, mi_d8), own_multi);
}

TEST_F(browser_audition, the_slot_named_is_played_and_a_patch_of_the_other_kind_is_refused_there) {
  const bytes own = h.k1()->record(0, 2);
  h.type("multi 2").enter();
  h.check([&] { EXPECT_EQ(message(), "  Multis play in MI: only!  "); });
  h.press(escape_key()).type("piano 7").enter();
  h.check([&] {
    EXPECT_EQ(message(), "  Piano 17 in I:A-3 played  ");
    EXPECT_EQ(h.k1()->record(0, 2), pianos[16]);
  });
  h.press(function_key(10));
  browse({.at = parse_k1_slot("I:A-3"), .channel = 2});
  EXPECT_TRUE(left);
  EXPECT_EQ(h.k1()->record(0, 2), own);
  EXPECT_EQ(patch_requests(), 1);
}

TEST_F(browser_audition, leaving_without_an_audition_writes_nothing) {
  h.press(function_key(10));
  browse();
  EXPECT_TRUE(left);
  EXPECT_TRUE(h.k1()->received_messages().empty());
}

class browser_audition_on_a_protected_k1 : public browser_audition {
 protected:
  browser_audition_on_a_protected_k1() : browser_audition(protected_k1()) {}
  static harness_options protected_k1() {
    harness_options o;
    o.k1.protect = true;
    return o;
  }
};

// The patch never went in, so nothing is written back on leaving.
TEST_F(browser_audition_on_a_protected_k1, a_refused_write_says_so_and_leaving_writes_nothing_back) {
  h.type("piano 3").enter();
  h.check([&] { EXPECT_NE(two_line_message().find("Write Protected"), std::string::npos) << two_line_message(); });
  h.press(function_key(10));
  browse();
  EXPECT_TRUE(left);
  const auto& m = h.k1()->received_messages();
  EXPECT_EQ(std::count_if(m.begin(), m.end(), [](const bytes& b) { return b.size() > 9; }), 1);
}

class browser_audition_without_interface : public browser_audition {
 protected:
  browser_audition_without_interface() : browser_audition(harness_options{.card = false}) {}
};

TEST_F(browser_audition_without_interface, enter_says_the_interface_is_not_found) {
  h.type("piano 3").enter();
  h.check([&] { EXPECT_EQ(two_line_message(), "      MPU co-processor      |      NOT FOUND             "); });
  h.press(function_key(10));
  browse();
  EXPECT_TRUE(left);
}

}  // namespace
}  // namespace k1::testing
