// Changes of bank files take turns on the lock beside each file, and a
// change of two files cut short at any step is finished or undone by the
// next command that opens either file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>

#include "cli_fixture.h"
#include "exchange/bank_layout.h"
#include "platform/files/unfinished_saves.h"
#include "program_process.h"
#include "support/factory_banks.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;
using testing::factory_bank_file;
using testing::record_offset_in_file;

// An exclusive lock on a bank's lock file, as another command changing
// it holds it, until release() or the end of the object.
class held_edit_lock {
 public:
  explicit held_edit_lock(const std::filesystem::path& bank)
      : fd_(::open((bank.parent_path() / edit_lock_name(bank.filename().string())).c_str(),
                   O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~held_edit_lock() { release(); }
  held_edit_lock(const held_edit_lock&) = delete;
  held_edit_lock& operator=(const held_edit_lock&) = delete;
  bool locked() const { return locked_; }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool locked_ = false;
};

std::string name_at(const bytes& bank, int index) {
  const size_t at = record_offset_in_file(0, index, single_record_size);
  std::string name(bank.begin() + std::ptrdiff_t(at), bank.begin() + std::ptrdiff_t(at) + 10);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

bytes record_at(const bytes& bank, int index) {
  const size_t at = record_offset_in_file(0, index, single_record_size);
  return {bank.begin() + std::ptrdiff_t(at), bank.begin() + std::ptrdiff_t(at) + single_record_size};
}

constexpr const char* busy_a = "k1tonquill: a.k1: busy: another command is changing it\n";

struct locked_edits : testing::cli_fixture {
  bytes a = factory_bank_file(0, 0x00);
  bytes b = factory_bank_file(1, 0x20);
  locked_edits() {
    write("a.k1", a);
    write("b.k1", b);
    write("in.syx", bytes(a.begin(), a.end() - 1));
  }
};

// Held longer than the five seconds a command waits, on its own clock:
// the one line and the failure status, and the file as it was.
TEST_F(locked_edits, a_file_held_past_five_seconds_ends_each_command_busy_and_unchanged) {
  std::filesystem::create_symlink("a.k1", dir.path() / "link.k1");
  const held_edit_lock held(dir.path() / "a.k1");
  ASSERT_TRUE(held.locked());
  for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
           {"rename", "a.k1", "A-1", "NEW"},
           {"copy", "b.k1", "A-1", "a.k1", "A-2"},
           {"copy", "a.k1", "A-1", "b.k1", "A-2"},
           {"swap", "b.k1", "A-1", "a.k1", "A-2"},
           {"import", "--force", "in.syx", "a.k1"},
           {"export", "--force", "b.k1", "a.k1"},
       }) {
    const double started = time.now();
    const testing::command_result r = run(words);
    EXPECT_EQ(r.status, 1) << words[0];
    EXPECT_EQ(r.err, busy_a) << words[0];
    EXPECT_GE(time.now() - started, 5.0) << words[0];
    EXPECT_LT(time.now() - started, 5.5) << words[0];
  }
  // Another name for the file takes the same lock.
  const testing::command_result through_link = run({"rename", "link.k1", "A-1", "NEW"});
  EXPECT_EQ(through_link.err, "k1tonquill: link.k1: busy: another command is changing it\n");
  EXPECT_EQ(read("a.k1"), a);
  EXPECT_EQ(read("b.k1"), b);
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.k1", "b.k1", "in.syx", "link.k1"}));
}

// However a file is named (through "..", through a link to its directory),
// its change takes one lock and its record names it plainly.
TEST_F(locked_edits, a_swap_through_other_names_of_the_directories_goes_through) {
  std::filesystem::create_directory(dir.path() / "sub");
  std::filesystem::create_directory_symlink(".", dir.path() / "here");
  const testing::command_result r = run({"swap", "sub/../a.k1", "A-1", "here/b.k1", "A-2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(record_at(read("a.k1"), 0), record_at(b, 1));
  EXPECT_EQ(record_at(read("b.k1"), 1), record_at(a, 0));
  EXPECT_EQ(listing(), (std::vector<std::string>{"a.k1", "b.k1", "here", "in.syx", "sub"}));
}

TEST_F(locked_edits, the_lock_file_stays_hidden_and_a_free_lock_lets_the_change_through) {
  ASSERT_EQ(run({"rename", "a.k1", "A-1", "FIRST"}).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / ".a.k1.k1lock"));
  // Left by the first change and taken up by the next.
  ASSERT_EQ(run({"rename", "a.k1", "A-2", "SECOND"}).status, 0);
  EXPECT_EQ(name_at(read("a.k1"), 0), "FIRST");
  EXPECT_EQ(name_at(read("a.k1"), 1), "SECOND");
  EXPECT_EQ(files.search("*.*", false).size(), 3u);
}

// Started together while another holder keeps the file, then let go:
// each command either makes its change or says it was busy, and no change
// that reported success is lost.
TEST(locked_edits_in_processes, three_renames_of_one_file_each_land_or_say_busy) {
  testing::temp_dir dir;
  dir.write("a.k1", factory_bank_file(0, 0x00));
  std::optional<held_edit_lock> held(std::in_place, dir.path() / "a.k1");
  ASSERT_TRUE(held->locked());
  const std::vector<std::string> names = {"ONE", "TWO", "THREE"};
  std::vector<std::unique_ptr<testing::program_process>> runs;
  for (int i = 0; i < 3; ++i) {
    runs.push_back(std::make_unique<testing::program_process>(
        dir.path(), std::vector<std::string>{"rename", "a.k1", "A-" + std::to_string(i + 1), names[size_t(i)]}));
  }
  held.reset();
  const bytes after_all = [&] {
    std::vector<testing::program_result> results;
    for (auto& r : runs) results.push_back(r->wait());
    const bytes after = dir.read("a.k1");
    for (size_t i = 0; i < 3; ++i) {
      if (results[i].status == 0) {
        EXPECT_EQ(name_at(after, int(i)), names[i]) << "a rename that succeeded was lost";
      } else {
        EXPECT_EQ(results[i].status, 1);
        EXPECT_EQ(results[i].err, busy_a);
      }
    }
    return after;
  }();
  EXPECT_TRUE(read_bank_image(after_all).has_value());
}

TEST(locked_edits_in_processes, two_swaps_across_one_pair_leave_every_patch_once) {
  testing::temp_dir dir;
  const bytes a = factory_bank_file(0, 0x00);
  const bytes b = factory_bank_file(1, 0x20);
  dir.write("a.k1", a);
  dir.write("b.k1", b);
  std::optional<held_edit_lock> held(std::in_place, dir.path() / "b.k1");
  ASSERT_TRUE(held->locked());
  testing::program_process first(dir.path(), {"swap", "a.k1", "A-1", "b.k1", "A-1"});
  testing::program_process second(dir.path(), {"swap", "b.k1", "A-2", "a.k1", "A-2"});
  held.reset();
  const testing::program_result r1 = first.wait();
  const testing::program_result r2 = second.wait();
  const bytes a_after = dir.read("a.k1");
  const bytes b_after = dir.read("b.k1");
  for (const auto& [r, slot] : {std::pair{r1, 0}, std::pair{r2, 1}}) {
    if (r.status == 0) {
      EXPECT_EQ(record_at(a_after, slot), record_at(b, slot));
      EXPECT_EQ(record_at(b_after, slot), record_at(a, slot));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(": busy: another command is changing it\n"), std::string::npos) << r.err;
      EXPECT_EQ(record_at(a_after, slot), record_at(a, slot));
      EXPECT_EQ(record_at(b_after, slot), record_at(b, slot));
    }
  }
  for (int slot = 2; slot < 32; ++slot) {
    EXPECT_EQ(record_at(a_after, slot), record_at(a, slot));
    EXPECT_EQ(record_at(b_after, slot), record_at(b, slot));
  }
}

// A swap of two files killed outright at one of its steps (the fault hook
// ends the process there, as SIGKILL would: nothing of its own clean-up
// runs) and the command that opens either file next.
struct cut_short {
  const char* operation;
  int nth;           // of that operation within the swap
  bool ends_new;     // both files end as the swap makes them
  const char* line;  // what the next command says about it
};

void PrintTo(const cut_short& c, std::ostream* os) { *os << c.operation << " " << c.nth; }

class swap_cut_short : public locked_edits, public ::testing::WithParamInterface<cut_short> {
 protected:
  // The swap in a child process that ends at the step.
  void swap_until_the_step() {
    const cut_short& c = GetParam();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      files.set_fault_hook([&, seen = 0](const std::string& op, const std::filesystem::path&) mutable {
        if (op == c.operation && ++seen == c.nth) ::_exit(9);
        return 0;
      });
      run({"swap", "a.k1", "A-1", "b.k1", "A-3"});
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "the step was never reached";
  }
  bytes swapped_a() const {
    bytes out = a;
    const bytes r = record_at(b, 2);
    std::copy(r.begin(), r.end(), out.begin() + std::ptrdiff_t(record_offset_in_file(0, 0, single_record_size)));
    return out;
  }
  bytes swapped_b() const {
    bytes out = b;
    const bytes r = record_at(a, 0);
    std::copy(r.begin(), r.end(), out.begin() + std::ptrdiff_t(record_offset_in_file(0, 2, single_record_size)));
    return out;
  }
};

TEST_P(swap_cut_short, the_next_command_finds_both_files_old_or_both_new) {
  const cut_short& c = GetParam();
  swap_until_the_step();
  // Cut short before its second record, only the first file has one.
  const testing::command_result of_b = run({"info", "b.k1"});
  const testing::command_result of_a = run({"info", "a.k1"});
  EXPECT_EQ(of_b.status, 0) << of_b.err;
  EXPECT_EQ(of_a.status, 0) << of_a.err;
  EXPECT_EQ(of_b.err + of_a.err, c.line);
  EXPECT_EQ(read("a.k1"), c.ends_new ? swapped_a() : a);
  EXPECT_EQ(read("b.k1"), c.ends_new ? swapped_b() : b);
  // Settled once: the next commands have nothing more to say.
  EXPECT_EQ(run({"info", "a.k1"}).err + run({"info", "b.k1"}).err, "");
  EXPECT_EQ(read("a.k1"), c.ends_new ? swapped_a() : a);
  for (const std::string& name : listing()) {
    EXPECT_FALSE(name.ends_with(".k1change")) << name;
  }
}

constexpr const char* finished = "k1tonquill: a.k1 and b.k1: a change cut short was finished\n";
constexpr const char* undone = "k1tonquill: a.k1 and b.k1: a change cut short was undone; both are as they were\n";

INSTANTIATE_TEST_SUITE_P(steps, swap_cut_short,
                         ::testing::Values(cut_short{"create", 1, false, ""}, cut_short{"write", 2, false, ""},
                                           cut_short{"link", 1, false, ""}, cut_short{"link", 2, false, ""},
                                           cut_short{"record", 1, false, ""}, cut_short{"record", 2, false, undone},
                                           cut_short{"rename", 1, true, finished},
                                           cut_short{"rename", 2, false, undone},
                                           cut_short{"forget", 1, true, finished},
                                           cut_short{"forget", 2, true, finished}),
                         [](const ::testing::TestParamInfo<cut_short>& p) {
                           return std::string(p.param.operation) + "_" + std::to_string(p.param.nth);
                         });

void make_a_day_old(const std::filesystem::path& p) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {{now.tv_sec - 86400, 0}, {now.tv_sec - 86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

class swap_of_old_banks_cut_short : public swap_cut_short {};

// The second name of a day-old bank, made a moment ago, is as young as
// the program made it: a rename straight after keeps it, and a rename of
// a bank replaced half-way gets the old patch back first.
TEST_P(swap_of_old_banks_cut_short, keeps_the_only_good_copy_through_an_immediate_rename) {
  make_a_day_old(dir.path() / "a.k1");
  make_a_day_old(dir.path() / "b.k1");
  swap_until_the_step();
  const std::vector<std::string> hidden_before = [&] {
    std::vector<std::string> found;
    for (const std::string& name : listing()) {
      if (is_unfinished_save_name(name)) found.push_back(name);
    }
    return found;
  }();
  const testing::command_result r = run({"rename", "a.k1", "D-8", "RENAMED"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, GetParam().line);
  bytes expected_a = GetParam().ends_new ? swapped_a() : a;
  EXPECT_EQ(record_at(read("a.k1"), 0), record_at(expected_a, 0));
  EXPECT_EQ(name_at(read("a.k1"), 31), "RENAMED");
  EXPECT_EQ(read("b.k1"), GetParam().ends_new ? swapped_b() : b);
  if (std::string(GetParam().operation) == "link") {
    // No record yet: the second names stay until a minute after they were made.
    for (const std::string& name : hidden_before) {
      if (name.starts_with(".a.k1.")) {
        EXPECT_TRUE(std::filesystem::exists(dir.path() / name)) << name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(steps, swap_of_old_banks_cut_short,
                         ::testing::Values(cut_short{"link", 2, false, ""}, cut_short{"rename", 2, false, undone}),
                         [](const ::testing::TestParamInfo<cut_short>& p) {
                           return std::string(p.param.operation) + "_" + std::to_string(p.param.nth);
                         });

}  // namespace
}  // namespace k1
