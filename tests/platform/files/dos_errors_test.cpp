#include <gtest/gtest.h>

#include <cerrno>
#include <set>

#include "files_fixture.h"

namespace k1::testing {
namespace {

struct errno_case {
  int err;
  // Tells the two meanings of ENOENT apart: a missing file is 53, a missing directory on the way
  // to it is 76.
  bool missing_component;
  int number;
};

TEST(dos_error_for_errno, maps_each_condition_to_its_dos_number) {
  const errno_case cases[] = {
      {ENOENT, false, 53}, {ENOENT, true, 76},  {ENOTDIR, false, 76},      {ENOSPC, false, 61}, {EDQUOT, false, 61},
      {EFBIG, false, 61},  {EIO, false, 57},    {ENAMETOOLONG, false, 64}, {EINVAL, false, 64}, {ENOMEDIUM, false, 71},
      {EACCES, false, 70}, {EPERM, false, 70},  {EROFS, false, 70},        {EISDIR, false, 75}, {EBUSY, false, 75},
      {ENOMEM, false, 75}, {EMFILE, false, 75},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_error_for_errno(c.err, c.missing_component), c.number) << "errno " << c.err;
  }
}

TEST(dos_error_for_errno, never_lets_a_linux_number_through) {
  const std::set<int> dos_numbers = {53, 57, 61, 64, 70, 71, 75, 76};
  // Runs well past the conditions in the table above, so an errno without an entry of its own must
  // still end in one of the eight numbers.
  for (int err = 1; err < 200; ++err) {
    EXPECT_EQ(dos_numbers.count(dos_error_for_errno(err, false)), 1u) << "errno " << err;
    EXPECT_EQ(dos_numbers.count(dos_error_for_errno(err, true)), 1u) << "errno " << err;
  }
}

TEST(dos_error_text, names_the_errors_outside_the_handler_table) {
  EXPECT_EQ(dos_error_text(70), "Permission Denied");
  EXPECT_EQ(dos_error_text(75), "Path/File Access Error");
  for (int n : {52, 53, 54, 55, 57, 61, 62, 63, 64, 71, 72, 76}) {
    // A text that begins with "Error " is taken as the general form for numbers without a name;
    // these must have their own.
    EXPECT_NE(dos_error_text(n).rfind("Error ", 0), 0u) << n << " has no name of its own";
  }
  // For an unknown number only its presence in the text is required, not the wording.
  EXPECT_NE(dos_error_text(99).find("99"), std::string::npos);
}

// Faults injected through the hook fail each operation exactly as the
// system's own errno would.
struct injected_case {
  const char* operation;
  int err;
  int number;
  // Takes the file system as an argument because the cases are built once, while each test has its
  // own `fs`.
  std::function<void(file_system&)> action;
};

// The parameter is an index into injected_cases(), not the case itself; the failure message names
// the operation and errno instead.
class injected_faults : public files_test, public ::testing::WithParamInterface<size_t> {};

const std::vector<injected_case>& injected_cases() {
  static const std::vector<injected_case> cases = {
      {"open", EIO, 57, [](file_system& fs) { fs.open_input(1, "bank.k1"); }},
      {"open", ENOMEDIUM, 71, [](file_system& fs) { fs.open_binary(1, "bank.k1"); }},
      {"open", ENAMETOOLONG, 64, [](file_system& fs) { fs.open_text(1, "bank.k1"); }},
      {"open", ENOENT, 53, [](file_system& fs) { fs.open_input(1, "bank.k1"); }},
      {"open", EACCES, 70, [](file_system& fs) { fs.open_input(1, "bank.k1"); }},
      {"read", EIO, 57,
       [](file_system& fs) {
         fs.open_input(1, "bank.k1");
         fs.read_at(1, 1, 4);
       }},
      {"read", EIO, 57,
       [](file_system& fs) {
         fs.open_text(1, "bank.k1");
         fs.read_line(1);
       }},
      {"write", ENOSPC, 61,
       [](file_system& fs) {
         fs.open_binary(1, "bank.k1");
         fs.write_at(1, 1, {1});
       }},
      {"create", ENOSPC, 61,
       [](file_system& fs) {
         fs.save_replacing("new.k1", {1, 2});
       }},
      {"write", EDQUOT, 61,
       [](file_system& fs) {
         fs.save_replacing("new.k1", {1, 2});
       }},
      {"write", EIO, 57,
       [](file_system& fs) {
         fs.save_replacing("bank.k1", {1, 2});
       }},
      {"rename", EROFS, 70,
       [](file_system& fs) {
         fs.save_replacing("bank.k1", {1, 2});
       }},
      {"remove", EACCES, 70, [](file_system& fs) { fs.remove("bank.k1"); }},
      {"remove", ENOENT, 53, [](file_system& fs) { fs.remove("bank.k1"); }},
      {"search", EIO, 57, [](file_system& fs) { fs.search("*.k1", false); }},
      {"search", ENOENT, 76, [](file_system& fs) { fs.search("*.k1", false); }},
      {"list", ENOMEM, 75, [](file_system& fs) { fs.write_directory_listing("", "K1FILES.$$$"); }},
      {"write", ENOSPC, 61, [](file_system& fs) { fs.write_directory_listing("", "K1FILES.$$$"); }},
  };
  return cases;
}

TEST_P(injected_faults, fail_with_the_dos_number_of_the_errno) {
  const auto& c = injected_cases()[GetParam()];
  dir.write("bank.k1", std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x21});
  // Set only after the bank exists. The fault hits just the named operation: in a "read" case the
  // open before it succeeds and the read then fails.
  inject(c.operation, c.err);
  EXPECT_EQ(dos_number_of([&] { c.action(fs); }), c.number) << c.operation << " errno " << c.err;
  // Nothing half-done: the bank is as it was, no file beside it.
  EXPECT_EQ(dir.read("bank.k1"), (std::vector<uint8_t>{0xF0, 0x40, 0x00, 0x21}));
  // Read and write cases can leave number 1 open. Closing comes before the look at the directory,
  // so anything that closing might write would be noticed too.
  fs.close_all();
  EXPECT_EQ(names_on_disk(), std::vector<std::string>{"bank.k1"});
}

// Range leaves out its end, so the size covers each index, and a case added to the list is run
// without a change here.
INSTANTIATE_TEST_SUITE_P(cases, injected_faults, ::testing::Range<size_t>(0, injected_cases().size()));

TEST_F(files_test, the_hook_is_asked_with_the_resolved_path) {
  dir.write("BANK.K1", std::string("x"));
  std::vector<std::pair<std::string, std::filesystem::path>> asked;
  fs.set_fault_hook([&](const std::string& op, const std::filesystem::path& p) {
    asked.emplace_back(op, p);
    // Returning 0 injects nothing, and the open goes on as usual.
    return 0;
  });
  fs.open_input(1, "bank.k1");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, "open");
  // Typed in lower case, reported as the file is named on disk: the name is resolved before the
  // hook is asked.
  EXPECT_EQ(asked[0].second, dir.path() / "BANK.K1");
}

// The same numbers from the system itself.
TEST_F(files_test, real_failures_carry_dos_numbers) {
  dir.write("bank.k1", std::string("x"));
  std::filesystem::create_directory(dir.path() / "sub");
  // Longer than the 255 bytes that Linux file systems commonly allow for one name.
  const std::string too_long(300, 'n');
  // In the case with a NUL, the explicit length of 9 keeps the zero byte and the "x" after it;
  // without it the string would end at "bank.k1" and open an existing file.
  struct real_case {
    const char* what;
    int number;
    std::function<void()> action;
  } cases[] = {
      {"missing file", 53, [&] { fs.open_input(1, "missing.k1"); }},
      {"missing file for byte access", 53, [&] { fs.open_binary(1, "missing.k1"); }},
      {"missing directory on the way", 76, [&] { fs.open_input(1, "nodir/bank.k1"); }},
      {"file as a directory", 76, [&] { fs.open_input(1, "bank.k1/inner.k1"); }},
      {"directory as input", 75, [&] { fs.open_input(1, "sub"); }},
      {"directory for byte access", 75, [&] { fs.open_binary(1, "SUB"); }},
      {"directory as text", 75, [&] { fs.open_text(1, "sub/"); }},
      {"name too long", 64, [&] { fs.open_input(1, too_long); }},
      {"empty name", 64, [&] { fs.open_input(1, ""); }},
      {"name with NUL", 64, [&] { fs.open_input(1, std::string("bank.k1\0x", 9)); }},
      {"save into a missing directory", 76, [&] { fs.save_replacing("nodir/new.k1", {1}); }},
      {"save a too long name", 64, [&] { fs.save_replacing(too_long, {1}); }},
      {"save over a directory", 75, [&] { fs.save_replacing("sub", {1}); }},
      {"remove a missing file", 53, [&] { fs.remove("missing.k1"); }},
      {"remove a directory", 75, [&] { fs.remove("sub"); }},
      {"search a missing directory", 76, [&] { fs.search("nodir/*.k1", false); }},
      {"search below a file", 76, [&] { fs.search("bank.k1/*.*", false); }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dos_number_of(c.action), c.number) << c.what;
    // The open cases all use number 1, so it is freed before the next one.
    fs.close_all();
  }
  EXPECT_EQ(names_on_disk(), (std::vector<std::string>{"bank.k1", "sub"}));
}

TEST_F(files_test, a_read_only_directory_refuses_with_permission_denied) {
  std::filesystem::create_directory(dir.path() / "ro");
  dir.write("ro/old.k1", std::string("old"));
  // Comes after the file is written, since the protected directory would refuse that as well.
  write_protect guard(dir.path() / "ro");
  if (!guard.holds()) GTEST_SKIP() << "this system lets every write through";
  EXPECT_EQ(dos_number_of([&] { fs.save_replacing("ro/new.k1", {1}); }), 70);
  // The existing file is found in spite of the other case, yet replacing it needs a new name in
  // the directory, so the directory's protection decides.
  EXPECT_EQ(dos_number_of([&] { fs.save_replacing("ro/OLD.K1", {1}); }), 70);
  EXPECT_EQ(dos_number_of([&] { fs.remove("ro/old.k1"); }), 70);
  EXPECT_EQ(text_of("ro/old.k1"), "old");
}

}  // namespace
}  // namespace k1::testing
