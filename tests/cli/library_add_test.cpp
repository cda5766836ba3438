// `library add`: a patch stored once with every place it was seen, a file
// added again changing nothing unless its contents changed, files that
// are no banks skipped, and directories walked without following links.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <filesystem>
#include <tuple>

#include "exchange/bank_file.h"
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library_fixture.h"

namespace k1::testing {
namespace {

namespace fs = std::filesystem;

using adding = library_test;

std::vector<bytes> singles(const std::string& prefix, int seed) {
  return named_records(prefix, patch_kind::single, seed);
}

TEST_F(adding, the_same_bank_added_twice_changes_nothing_not_even_the_dates) {
  const std::string a = write("A.K1", bank_file_of(0, 0x00, singles("Piano", 1)));
  const command_result first = run({"add", a});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "1 file read (0 unchanged): 32 patches, 32 new\n");
  const std::string before = contents();

  now = "2025-01-01T00:00:00Z";
  const command_result second = run({"add", a});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "1 file read (1 unchanged): 32 patches, 0 new\n");
  EXPECT_EQ(contents(), before);
}

TEST_F(adding, two_banks_sharing_a_patch_store_it_once_with_both_places) {
  std::vector<bytes> first = singles("Piano", 1);
  std::vector<bytes> second = singles("Organ", 100);
  second[9] = first[3];  // "Piano 4" at B-2 of the second bank
  const std::string a = write("A.K1", bank_file_of(0, 0x00, first));
  const std::string b = write("sub/B.K1", bank_file_of(1, 0x20, second));
  const command_result r = run({"add", a, b});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 files read (0 unchanged): 64 patches, 63 new\n");

  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 63);
  const std::vector<patch_id> found = ids_named(cat, "piano 4");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(cat.places(found[0]), (std::vector<patch_place>{{a, "I", "A-4", now}, {b, "e", "B-2", now}}));
  EXPECT_EQ(cat.record(found[0]), first[3]);
}

TEST_F(adding, the_same_sound_under_another_name_is_another_patch) {
  std::vector<bytes> records = singles("Piano", 1);
  bytes renamed = records[0];
  const std::string name = "Other     ";
  std::copy(name.begin(), name.end(), renamed.begin());
  renamed.back() = 0;
  unsigned sum = 0xA5;
  for (size_t i = 0; i + 1 < renamed.size(); ++i) sum += renamed[i];
  renamed.back() = uint8_t(sum & 0x7F);
  records[1] = renamed;
  ASSERT_EQ(run({"add", write("A.K1", bank_file_of(0, 0, records))}).status, 0);
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 32);
}

TEST_F(adding, a_file_added_again_with_other_contents_replaces_its_places_and_keeps_the_patches) {
  const std::string a = write("A.K1", bank_file_of(0, 0, singles("Piano", 1)));
  ASSERT_EQ(run({"add", a}).status, 0);
  std::vector<bytes> changed = singles("Piano", 1);
  changed[0] = patch_record("Brass", patch_kind::single, 500);
  write("A.K1", bank_file_of(0, 0, changed));
  now = "2025-01-01T00:00:00Z";
  const command_result r = run({"add", a});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 file read (0 unchanged): 32 patches, 1 new\n");

  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 33) << "the replaced patch stays in the library";
  const std::vector<patch_id> old_piano = ids_named(cat, "Piano 1");
  ASSERT_FALSE(old_piano.empty());
  EXPECT_TRUE(cat.places(old_piano[0]).empty());
  const std::vector<patch_id> brass = ids_named(cat, "brass");
  ASSERT_EQ(brass.size(), 1u);
  EXPECT_EQ(cat.places(brass[0]), (std::vector<patch_place>{{a, "I", "A-1", "2025-01-01T00:00:00Z"}}));
  const std::vector<patch_id> second = ids_named(cat, "piano 2");
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(cat.places(second[0]).at(0).added, "2025-01-01T00:00:00Z");
}

TEST_F(adding, every_block_of_an_all_data_file_is_placed_under_the_bank_the_viewer_names) {
  const std::string internal = write("ALL.K1", all_data_file_of(0, singles("First", 1), singles("Second", 40),
                                                                named_records("Multi", patch_kind::multi, 80)));
  const std::string external = write("EXT.K1", all_data_file_of(1, singles("Xfirst", 200), singles("Xsecond", 240),
                                                                named_records("Xmulti", patch_kind::multi, 280)));
  ASSERT_EQ(run({"add", internal, external}).status, 0);
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  struct expected_place {
    const char* name;
    std::string path;
    const char* bank;
    const char* slot;
    patch_kind kind;
  };
  const expected_place cases[] = {
      {"First 1", internal, "I", "A-1", patch_kind::single},    {"Second 32", internal, "i", "D-8", patch_kind::single},
      {"Multi 9", internal, "MI", "B-1", patch_kind::multi},    {"Xfirst 8", external, "E", "A-8", patch_kind::single},
      {"Xsecond 17", external, "e", "C-1", patch_kind::single}, {"Xmulti 32", external, "ME", "D-8", patch_kind::multi},
  };
  for (const expected_place& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<patch_id> ids = ids_named(cat, c.name);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(cat.places(ids[0]), (std::vector<patch_place>{{c.path, c.bank, c.slot, now}}));
    EXPECT_EQ(cat.summary(ids[0])->kind, c.kind);
  }
}

// A bank file or a .syx from a pipe: its place is "(standard input)",
// dated as every place is, beside the files named with it.
TEST_F(adding, standard_input_is_a_bank_or_a_syx_placed_as_standard_input) {
  const bytes bank = bank_file_of(0, 0x20, singles("Piped", 1));
  const std::string file = write("A.K1", bank_file_of(0, 0x00, singles("Named", 60)));
  given_input in;
  in.bytes = bank;
  library_context l = context();
  l.in = &in;
  const command_result r = run_with(l, {"add", "-", file, "--", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 files read (0 unchanged): 64 patches, 64 new\n");
  {
    catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
    const std::vector<patch_id> found = ids_named(cat, "Piped 5");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(cat.places(found[0]), (std::vector<patch_place>{{"(standard input)", "i", "A-5", now}}));
  }
  // The same bank as the block dump of a .syx: the same places, unchanged.
  const std::string before = contents();
  in.bytes.assign(bank.begin(), bank.end() - 1);
  in.bytes.insert(in.bytes.begin(), {0xF0, 0x43, 0x00, 0xF7});  // another maker's message before it
  const command_result again = run_with(l, {"add", "-"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out, "1 file read (1 unchanged): 32 patches, 0 new\n");
  EXPECT_EQ(contents(), before);
}

TEST_F(adding, files_that_are_not_banks_are_skipped_with_a_line_each_and_the_rest_goes_in) {
  const std::string good = write("GOOD.K1", bank_file_of(0, 0, singles("Good", 1)));
  bytes damaged = bank_file_of(0, 0x20, singles("Bad", 50));
  damaged[8 + 88 * 2 + 87] ^= 1;  // A-3's checksum
  const std::string bad = write("BAD.K1", damaged);
  const std::string text = write("notes.txt", bytes{'h', 'i'});
  bytes truncated = bank_file_of(0, 0, singles("Cut", 90));
  truncated.resize(2000);
  const std::string cut = write("CUT.K1", truncated);
  fs::create_directory(dir.path() / "folder");

  const command_result r =
      run({"add", text, good, bad, cut, (dir.path() / "missing.K1").string(), (dir.path() / "folder").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "2 files read (0 unchanged): 63 patches, 63 new\n");
  EXPECT_EQ(r.err, "k1tonquill: " + (dir.path() / "missing.K1").string() + ": no such file or directory\n" +
                       "k1tonquill: " + (dir.path() / "folder").string() +
                       ": is a directory (add --recursive to walk it)\n" + "k1tonquill: " + text +
                       ": not a K1 bank file (skipped)\n" + "k1tonquill: " + bad +
                       ": damaged i:A-3 left out; 31 patches added\n" + "k1tonquill: " + cut +
                       ": not a K1 bank file (skipped)\n");
  // The bank with one damaged record gives its 31 good patches.
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 63);
  EXPECT_TRUE(ids_named(cat, "Bad 3").empty());
  ASSERT_EQ(ids_named(cat, "Bad 4").size(), 1u);
  EXPECT_EQ(cat.places(ids_named(cat, "Bad 4")[0]), (std::vector<patch_place>{{bad, "i", "A-4", now}}));
}

TEST_F(adding, a_fifo_named_like_a_bank_is_refused_without_hanging) {
  const fs::path fifo = dir.path() / "PIPE.K1";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const command_result r = run({"add", fifo.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + fifo.string() + ": Path/File Access Error (skipped)\n");
}

// Read as `info` reads it, under the same bound: real-time bytes a cable
// mixed into the block are no part of the bank, however many there are
// below the megabyte a bank file may have.
TEST_F(adding, a_bank_padded_with_real_time_bytes_is_taken_as_info_takes_it) {
  const bytes clean = bank_file_of(0, 0x20, singles("Padded", 1));
  bytes padded = clean;
  padded.insert(padded.begin() + 8 + 88 * 5, 100 * 1024, 0xFE);
  const std::string a = write("PADDED.K1", padded);
  const command_result info = run_tool(context(), {"info", a});
  ASSERT_EQ(info.status, 0) << info.err;
  const command_result r = run({"add", a});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1 file read (0 unchanged): 32 patches, 32 new\n");
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  const std::vector<patch_id> found = ids_named(cat, "padded 6");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(cat.record(found[0]), singles("Padded", 1)[5]);
  EXPECT_EQ(cat.places(found[0]), (std::vector<patch_place>{{a, "i", "A-6", now}}));
}

// A line for a terminal shows no control byte of a name it was given.
TEST_F(adding, control_bytes_in_a_file_name_are_shown_as_question_marks) {
  const std::string odd = write("odd\x1b[2Jname.K1", bytes{'h', 'i'});
  const std::string shown = std::string(odd).replace(odd.find('\x1b'), 1, "?");
  const command_result r = run({"add", odd, (dir.path() / "gone\x07.K1").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + (dir.path() / "gone?.K1").string() + ": no such file or directory\n" +
                       "k1tonquill: " + shown + ": not a K1 bank file (skipped)\n");
}

TEST_F(adding, a_recursive_walk_takes_k1_files_in_any_case_and_never_follows_a_link_to_a_directory) {
  write("banks/ONE.K1", bank_file_of(0, 0, singles("One", 1)));
  write("banks/deeper/two.k1", bank_file_of(0, 0, singles("Two", 40)));
  write("banks/readme.txt", bytes{'x'});
  write("elsewhere/THREE.K1", bank_file_of(0, 0, singles("Three", 80)));
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "banks" / "link");
  fs::create_directory_symlink(dir.path() / "banks", dir.path() / "banks" / "deeper" / "loop");
  // A link to a file is a file: it is taken, under its target's name.
  fs::create_symlink(dir.path() / "elsewhere" / "THREE.K1", dir.path() / "banks" / "three-link.K1");

  const command_result r = run({"add", "--recursive", (dir.path() / "banks").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3 files read (0 unchanged): 96 patches, 96 new\n");
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  const std::vector<patch_id> three = ids_named(cat, "three 1");
  ASSERT_FALSE(three.empty());
  EXPECT_EQ(cat.places(three[0]).at(0).path, fs::canonical(dir.path() / "elsewhere" / "THREE.K1").string());
}

// A chain of directories each named `name`, below `top`, made and removed
// by descriptors: its paths are longer than the system opens by name, and
// std::filesystem (temp_dir's clean-up too) works by name.
class directory_chain {
 public:
  directory_chain(const fs::path& top, const std::string& name, int levels) : top_(top), name_(name), levels_(levels) {
    fs::create_directory(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels_ && fd >= 0; ++i) {
      const int made = ::mkdirat(fd, name_.c_str(), 0700);
      const int below = made == 0 ? ::openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY) : -1;
      ::close(fd);
      fd = below;
    }
    if (fd >= 0) ::close(fd);
  }
  ~directory_chain() {
    std::vector<int> fds = {::open(top_.c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < levels_ && fds.back() >= 0; ++i)
      fds.push_back(::openat(fds.back(), name_.c_str(), O_RDONLY | O_DIRECTORY));
    for (size_t i = fds.size() - 1; i > 0; --i) {
      if (fds[i] >= 0) {
        for (const char* file : {"BANK.K1", "notes.txt"}) ::unlinkat(fds[i], file, 0);
        ::close(fds[i]);
      }
      ::unlinkat(fds[i - 1], name_.c_str(), AT_REMOVEDIR);
    }
    if (fds[0] >= 0) ::close(fds[0]);
  }
  directory_chain(const directory_chain&) = delete;
  directory_chain& operator=(const directory_chain&) = delete;

  // Puts `content` as `file` in the directory `level` deep (1: the first).
  bool write_at(int level, const char* file, const bytes& content) const {
    int fd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < level && fd >= 0; ++i) {
      const int below = ::openat(fd, name_.c_str(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = below;
    }
    if (fd < 0) return false;
    const int out = ::openat(fd, file, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::close(fd);
    if (out < 0) return false;
    const bool whole = ::write(out, content.data(), content.size()) == ssize_t(content.size());
    ::close(out);
    return whole;
  }
  // The path of the directory `level` deep.
  std::string path_at(int level) const {
    std::string path = top_.string();
    for (int i = 0; i < level; ++i) path += "/" + name_;
    return path;
  }

 private:
  fs::path top_;
  std::string name_;
  int levels_;
};

TEST_F(adding, a_tree_deeper_than_a_path_can_name_is_walked_and_the_first_path_too_long_is_a_line) {
  const std::string name(40, 'd');
  constexpr int levels = 250;  // some 10,000 bytes of path, well past PATH_MAX
  const directory_chain chain(dir.path() / "deep", name, levels);
  ASSERT_TRUE(chain.write_at(3, "BANK.K1", bank_file_of(0, 0, singles("Near", 1))));
  ASSERT_TRUE(chain.write_at(3, "notes.txt", bytes{'x'}));
  ASSERT_TRUE(chain.write_at(200, "BANK.K1", bank_file_of(0, 0, singles("Far", 1))));
  int first_too_long = 0;
  while (chain.path_at(first_too_long).size() < size_t(PATH_MAX)) ++first_too_long;

  const command_result r = run({"add", "--recursive", (dir.path() / "deep").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1 file read (0 unchanged): 32 patches, 32 new\n");
  EXPECT_EQ(r.err, "k1tonquill: " + chain.path_at(first_too_long) + ": path too long (" + std::to_string(PATH_MAX) +
                       " bytes or more) (skipped)\n");
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(ids_named(cat, "near 32").size(), 1u);
  EXPECT_EQ(cat.patch_count(), 32);
}

TEST_F(adding, a_path_named_that_is_too_long_is_a_line_and_status_1) {
  const std::string long_component = (dir.path() / std::string(NAME_MAX + 1, 'n')).string();
  std::string long_path = dir.path().string();
  while (long_path.size() <= size_t(PATH_MAX)) long_path += "/sub";
  write("GOOD.K1", bank_file_of(0, 0, singles("Good", 1)));
  for (const std::string& named : {long_component, long_path}) {
    for (const char* option : {"--recursive", "--"}) {
      const command_result r = run({"add", option, named, (dir.path() / "GOOD.K1").string()});
      EXPECT_EQ(r.status, 1) << option << " " << named.size();
      EXPECT_EQ(r.err, "k1tonquill: " + named + ": path too long\n") << option;
      EXPECT_EQ(r.out.rfind("1 file read (", 0), 0u) << r.out;  // the other file goes in all the same
    }
  }
}

// The K1 block dumps of an All Data bank as another tool captured them:
// channel 4, out of order, Active Sensing inside, another maker's message
// before them.
bytes syx_capture_of(const bytes& all_data_file) {
  const size_t starts[] = {0, size_t(single_block_bytes), size_t(2 * single_block_bytes)};
  const size_t lengths[] = {size_t(single_block_bytes), size_t(single_block_bytes), size_t(multi_block_bytes)};
  bytes out = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0xF7};
  for (const int b : {2, 0, 1}) {
    bytes block(all_data_file.begin() + std::ptrdiff_t(starts[b]),
                all_data_file.begin() + std::ptrdiff_t(starts[b] + lengths[b]));
    block[2] = 0x03;
    block.insert(block.begin() + 500, 0xFE);
    out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

TEST_F(adding, a_syx_file_is_read_as_import_reads_it_and_its_patches_meet_the_bank_files) {
  const bytes all =
      all_data_file_of(1, singles("Lead", 1), singles("Bass", 40), named_records("Split", patch_kind::multi, 7));
  const std::string bank = write("ALL.K1", all);
  const std::string syx = write("traded/Card Set.SYX", syx_capture_of(all));
  const command_result r = run({"add", bank, syx});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 files read (0 unchanged): 192 patches, 96 new\n");
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 96);
  for (const auto& [name, bank_letter, slot] :
       {std::tuple{"lead 7", "E", "A-7"}, std::tuple{"bass 32", "e", "D-8"}, std::tuple{"split 9", "ME", "B-1"}}) {
    const std::vector<patch_id> found = ids_named(cat, name);
    ASSERT_EQ(found.size(), 1u) << name;
    EXPECT_EQ(cat.places(found[0]),
              (std::vector<patch_place>{{bank, bank_letter, slot, now}, {syx, bank_letter, slot, now}}))
        << name;
  }
}

// Blocks import would not make one bank of (two of three, both memories'
// six) are all taken; a damaged record is left out with one line.
TEST_F(adding, a_syx_file_gives_every_good_patch_of_its_block_dumps_of_either_memory) {
  bytes capture =
      syx_capture_of(all_data_file_of(0, singles("A", 1), singles("B", 40), named_records("M", patch_kind::multi, 7)));
  const std::string two_blocks = write("two.syx", bytes(capture.begin(), capture.begin() + 6 + 2441 + 1 + 2826));
  const bytes card = syx_capture_of(
      all_data_file_of(1, singles("C", 80), singles("D", 120), named_records("N", patch_kind::multi, 9)));
  bytes both = capture;
  both.insert(both.end(), card.begin(), card.end());
  const std::string six = write("both.syx", both);
  capture[6 + 8 + 75] ^= 0x01;  // M:A-1's checksum, the first block in the file
  const std::string damaged = write("damaged.syx", capture);
  const command_result r = run({"add", two_blocks, six, damaged});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + damaged + ": damaged MI:A-1 left out; 95 patches added\n");
  EXPECT_EQ(r.out, "3 files read (0 unchanged): 351 patches, 192 new\n");
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 192);
  ASSERT_EQ(ids_named(cat, "N 32").size(), 1u);
  EXPECT_EQ(cat.places(ids_named(cat, "N 32")[0]), (std::vector<patch_place>{{six, "ME", "D-8", now}}));
}

// A one-patch dump is placed at the K1 slot it names; a damaged one is
// left out with the file's line.
TEST_F(adding, the_one_patch_dumps_of_a_syx_are_placed_at_their_k1_slots) {
  const auto dump = [](uint8_t memory, uint8_t number, const bytes& record) {
    bytes m = {0xF0, 0x40, 0x00, 0x20, 0x00, 0x03, memory, number};
    m.insert(m.end(), record.begin(), record.end());
    m.push_back(0xF7);
    return m;
  };
  const bytes single = patch_record("One Lead", patch_kind::single, 5);
  const bytes multi = patch_record("One Split", patch_kind::multi, 6);
  bytes damaged = patch_record("Broken", patch_kind::single, 7);
  damaged.back() ^= 0x01;
  bytes file = dump(0x00, 33, single);     // i:A-2
  const bytes m = dump(0x01, 95, multi);   // ME:D-8
  const bytes d = dump(0x01, 0, damaged);  // E:A-1
  file.insert(file.end(), {0xFE});
  file.insert(file.end(), m.begin(), m.end());
  file.insert(file.end(), d.begin(), d.end());
  const std::string syx = write("dumps.syx", file);
  const command_result r = run({"add", syx});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + syx + ": damaged E:A-1 left out; 2 patches added\n");
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 2);
  ASSERT_EQ(ids_named(cat, "One Lead").size(), 1u);
  EXPECT_EQ(cat.places(ids_named(cat, "One Lead")[0]), (std::vector<patch_place>{{syx, "i", "A-2", now}}));
  ASSERT_EQ(ids_named(cat, "One Split").size(), 1u);
  EXPECT_EQ(cat.places(ids_named(cat, "One Split")[0]), (std::vector<patch_place>{{syx, "ME", "D-8", now}}));
  EXPECT_EQ(cat.summary(ids_named(cat, "One Split")[0])->kind, patch_kind::multi);
}

TEST_F(adding, a_recursive_walk_takes_syx_files_in_any_case) {
  write("banks/one.syx", syx_capture_of(all_data_file_of(0, singles("One", 1), singles("Two", 40),
                                                         named_records("Three", patch_kind::multi, 7))));
  const bytes single = bank_file_of(0, 0x20, singles("Four", 90));
  write("banks/deeper/TWO.SyX", bytes(single.begin(), single.end() - 1));
  write("banks/notes.txt", bytes{'x'});
  const command_result r = run({"add", "-r", (dir.path() / "banks").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 files read (0 unchanged): 128 patches, 128 new\n");
}

TEST_F(adding, usage_errors_end_with_status_2_before_the_catalogue_is_made) {
  const struct {
    std::vector<std::string> args;
    const char* line;
  } cases[] = {
      {{"add"}, "k1tonquill: library add: FILE is missing (see k1tonquill library add --help)\n"},
      {{"add", "--deep", "x"}, "k1tonquill: library add: unknown option --deep (see k1tonquill library add --help)\n"},
      {{"frobnicate"}, "k1tonquill: library: unknown library command frobnicate (see k1tonquill library --help)\n"},
      {{"--library"},
       "k1tonquill: library: --library needs the path of a catalogue file (see k1tonquill library --help)\n"},
  };
  for (const auto& c : cases) {
    const command_result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.line);
  }
  EXPECT_FALSE(fs::exists(catalogue_path()));
}

TEST_F(adding, the_library_option_stands_anywhere_before_the_double_dash) {
  const std::string other = (dir.path() / "other.sqlite").string();
  const std::string a = write("A.K1", bank_file_of(0, 0, singles("Piano", 1)));
  ASSERT_EQ(run({"add", "--library", other, a}).status, 0);
  ASSERT_EQ(run({"--library=" + other, "add", a}).status, 0);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_FALSE(fs::exists(catalogue_path()));
  // After "--" a word is a file name, even one that looks like an option.
  const command_result r = run({"add", "--", "--library"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: --library: no such file or directory\n");
}

}  // namespace
}  // namespace k1::testing
