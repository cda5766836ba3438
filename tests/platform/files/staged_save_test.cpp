// Two files saved as one change: both written whole before either is
// renamed, and a failure at any step leaving both as they were.
#include "platform/files/staged_save.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <csignal>
#include <ostream>

#include "files_fixture.h"
#include "platform/files/unfinished_saves.h"

namespace k1::testing {
namespace {

const std::vector<uint8_t> old_a = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x00, 0xAA};
const std::vector<uint8_t> old_b = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x20, 0xBB};
const std::vector<uint8_t> new_a = {0x11, 0x22, 0x33};
const std::vector<uint8_t> new_b = {0x44, 0x55, 0x66, 0x77};

class staged_saves : public files_test {
 protected:
  staged_saves() {
    dir.write("A.K1", old_a);
    dir.write("B.K1", old_b);
  }
  // Injects `err` for the `nth` (from 1) operation named `operation`.
  void inject_at(const std::string& operation, int nth, int err) {
    fs.set_fault_hook([operation, nth, err, seen = 0](const std::string& op, const std::filesystem::path&) mutable {
      if (op != operation) return 0;
      return ++seen == nth ? err : 0;
    });
  }
  void save_both() {
    staged_save save(fs);
    save.prepare("a.k1", new_a);
    save.prepare("b.k1", new_b);
    save.commit();
  }
};

TEST_F(staged_saves, both_files_are_replaced_and_nothing_is_left_beside_them) {
  std::vector<std::string> after_preparing;
  {
    staged_save save(fs);
    save.prepare("a.k1", new_a);
    save.prepare("b.k1", new_b);
    // Both are written, neither is in place yet.
    after_preparing = names_on_disk();
    EXPECT_EQ(dir.read("A.K1"), old_a);
    EXPECT_EQ(dir.read("B.K1"), old_b);
    save.commit();
  }
  EXPECT_EQ(after_preparing.size(), 4u);
  EXPECT_EQ(dir.read("A.K1"), new_a);
  EXPECT_EQ(dir.read("B.K1"), new_b);
  EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"A.K1", "B.K1"}));
}

TEST_F(staged_saves, prepared_and_never_committed_leaves_both_as_they_were) {
  {
    staged_save save(fs);
    save.prepare("a.k1", new_a);
    save.prepare("b.k1", new_b);
  }
  EXPECT_EQ(dir.read("A.K1"), old_a);
  EXPECT_EQ(dir.read("B.K1"), old_b);
  EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"A.K1", "B.K1"}));
}

struct step_fault {
  const char* operation;
  int nth;  // which of the two files it strikes, 1 or 2
  int err;
  int number;  // the DOS error the save fails with
};

std::ostream& operator<<(std::ostream& out, const step_fault& f) {
  return out << f.operation << " of file " << f.nth << ", errno " << f.err;
}

class failing_step : public staged_saves, public ::testing::WithParamInterface<step_fault> {};

// Whether it strikes while the files are written or while they are put in
// place, the second rename included: both files as they were, no
// temporary file and no other name left.
TEST_P(failing_step, leaves_both_files_as_they_were) {
  const step_fault& f = GetParam();
  inject_at(f.operation, f.nth, f.err);
  EXPECT_EQ(dos_number_of([&] { save_both(); }), f.number);
  EXPECT_EQ(dir.read("A.K1"), old_a);
  EXPECT_EQ(dir.read("B.K1"), old_b);
  EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"A.K1", "B.K1"}));
}

INSTANTIATE_TEST_SUITE_P(steps, failing_step,
                         ::testing::Values(step_fault{"create", 1, ENOSPC, 61}, step_fault{"create", 2, ENOSPC, 61},
                                           step_fault{"write", 1, EIO, 57}, step_fault{"write", 2, ENOSPC, 61},
                                           step_fault{"link", 1, EIO, 57}, step_fault{"link", 2, ENOSPC, 61},
                                           step_fault{"rename", 1, EIO, 57}, step_fault{"rename", 2, EIO, 57},
                                           step_fault{"rename", 2, EACCES, 70}),
                         [](const ::testing::TestParamInfo<step_fault>& p) {
                           return std::string(p.param.operation) + "_" + std::to_string(p.param.nth) + "_errno_" +
                                  std::to_string(p.param.err);
                         });

// A file that is new goes again when a later rename fails.
TEST_F(staged_saves, a_new_file_put_in_place_goes_again_when_the_next_rename_fails) {
  inject_at("rename", 2, EIO);
  EXPECT_EQ(dos_number_of([&] {
              staged_save save(fs);
              save.prepare("new.k1", new_a);
              save.prepare("b.k1", new_b);
              save.commit();
            }),
            57);
  EXPECT_EQ(dir.read("B.K1"), old_b);
  EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"A.K1", "B.K1"}));
}

// Where the file system keeps no hard links the old contents cannot be
// kept aside: the save still goes through, as two single saves would.
TEST_F(staged_saves, without_hard_links_the_save_still_goes_through) {
  inject_at("link", 1, EPERM);
  save_both();
  EXPECT_EQ(dir.read("A.K1"), new_a);
  EXPECT_EQ(dir.read("B.K1"), new_b);
  EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"A.K1", "B.K1"}));
}

// The modes and the links of a single save hold for each file.
TEST_F(staged_saves, each_file_keeps_its_mode_and_a_read_only_one_stops_both) {
  std::filesystem::permissions(dir.path() / "A.K1", std::filesystem::perms(0640));
  save_both();
  EXPECT_EQ(std::filesystem::status(dir.path() / "A.K1").permissions(), std::filesystem::perms(0640));

  dir.write("A.K1", old_a);
  dir.write("B.K1", old_b);
  std::filesystem::permissions(dir.path() / "B.K1", std::filesystem::perms(0444));
  EXPECT_EQ(dos_number_of([&] { save_both(); }), 70);
  EXPECT_EQ(dir.read("A.K1"), old_a);
  EXPECT_EQ(dir.read("B.K1"), old_b);
  EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"A.K1", "B.K1"}));
}

// While the files are renamed into place no signal comes through: one
// that arrives then waits until both are in place.
TEST_F(staged_saves, a_signal_during_the_renames_waits_for_both) {
  sigset_t pending;
  bool usr1_held = false;
  fs.set_fault_hook([&](const std::string& op, const std::filesystem::path&) {
    if (op == "rename") {
      ::raise(SIGUSR1);
      sigpending(&pending);
      usr1_held = usr1_held || sigismember(&pending, SIGUSR1) == 1;
    }
    return 0;
  });
  struct sigaction noted {};
  static volatile std::sig_atomic_t arrived = 0;
  arrived = 0;
  noted.sa_handler = [](int) { arrived = 1; };
  sigemptyset(&noted.sa_mask);
  struct sigaction previous {};
  sigaction(SIGUSR1, &noted, &previous);
  save_both();
  const bool after_both = arrived == 1;
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_TRUE(usr1_held);
  EXPECT_TRUE(after_both);
  EXPECT_EQ(dir.read("A.K1"), new_a);
  EXPECT_EQ(dir.read("B.K1"), new_b);
}

// A signal that ends the process while both are being written removes
// both temporary files, as for a single save.
TEST_F(staged_saves, prepared_files_are_noted_for_a_crash) {
  staged_save save(fs);
  save.prepare("a.k1", new_a);
  save.prepare("b.k1", new_b);
  remove_unfinished_saves();
  EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"A.K1", "B.K1"}));
}

}  // namespace
}  // namespace k1::testing
