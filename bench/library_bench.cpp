// Measures the patch library against its limits: adding 1000 bank files,
// a name search over 100,000 patches, the browser's first frame on such a
// catalogue, and the memory each takes. Prints one line per figure and
// writes the same figures as JSON.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_report.h"
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/sqlite_transaction.h"
#include "pty_program.h"

extern char** environ;

namespace k1::bench {
namespace {

namespace fs = std::filesystem;

using k1::bench::report;

// A scratch directory for one run.
struct scratch_dir : k1::bench::workspace {
  scratch_dir() : k1::bench::workspace("k1libbench") {}
};

// Names as a collection holds them: a few words, many numbers.
const char* const words[] = {"Piano", "E.Piano", "Strings", "Brass",  "Organ", "Pad",  "Bass",  "Lead",
                             "Choir", "Bell",    "Flute",   "Guitar", "Sweep", "Harp", "Synth", "Voice"};

// Record `n` of the whole collection: its name and body both unique.
std::vector<uint8_t> record(long n, bool multi) {
  std::string name = std::string(words[n % 16]) + " " + std::to_string(n / 16 % 1000);
  name.resize(10, ' ');
  std::vector<uint8_t> r(name.begin(), name.end());
  const size_t size = multi ? 76 : 88;
  for (int shift = 0; shift < 21; shift += 7) r.push_back(uint8_t((n >> shift) & 0x7F));
  while (r.size() < size - 1) r.push_back(uint8_t((r.size() * 31 + size_t(n)) & 0x7F));
  unsigned sum = 0xA5;
  for (uint8_t b : r) sum += b;
  r.push_back(uint8_t(sum & 0x7F));
  return r;
}

// Banks `first` to `first + count - 1` as files in `dir`; every eighth a Multi bank.
void write_banks(const fs::path& dir, long first, long count) {
  fs::create_directories(dir);
  for (long b = first; b < first + count; ++b) {
    const bool multi = b % 8 == 7;
    std::vector<uint8_t> bytes = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, uint8_t(multi ? 0x40 : 0x00)};
    for (long i = 0; i < 32; ++i) {
      const std::vector<uint8_t> r = record(b * 32 + i, multi);
      bytes.insert(bytes.end(), r.begin(), r.end());
    }
    bytes.push_back(0xF7);
    bytes.push_back(0x00);
    std::ofstream(dir / ("BANK" + std::to_string(b) + ".K1"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
}

struct process_run {
  int status = -1;
  double seconds = 0;
  double peak_mb = 0;
};

// Runs the program to its end with its output dropped (its errors too
// when it is expected to fail).
process_run run_program(const std::vector<std::string>& arguments, bool drop_errors = false) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (drop_errors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = steady::now();
  pid_t pid = -1;
  process_run r;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return r;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.seconds = std::chrono::duration<double>(steady::now() - start).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peak_mb = double(usage.ru_maxrss) / 1024.0;
  return r;
}

// A chain of `levels` directories named "d" below `top`, a bank file a
// few levels down, made and removed by descriptors, one open at a time:
// its paths are far longer than the system opens by name.
class directory_chain {
  static void put_file(int dir_fd, const char* name, const fs::path& from) {
    std::ifstream in(from, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int out = ::openat(dir_fd, name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const bool whole = out >= 0 && ::write(out, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    if (out >= 0) ::close(out);
    if (!whole) throw std::runtime_error("the deep tree's bank file could not be written");
  }

 public:
  directory_chain(const fs::path& top, int levels, const fs::path& bank) : top_(top), levels_(levels) {
    fs::create_directories(top);
    int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < levels && fd >= 0; ++i) {
      if (i == 20) put_file(fd, "BANK.K1", bank);
      const int below = ::mkdirat(fd, "d", 0700) == 0 ? ::openat(fd, "d", O_RDONLY | O_DIRECTORY) : -1;
      ::close(fd);
      fd = below;
    }
    if (fd < 0) throw std::runtime_error("the deep tree could not be made");
    ::close(fd);
  }
  ~directory_chain() {
    int fd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY);
    int depth = 0;
    for (int below; depth < levels_ && fd >= 0 && (below = ::openat(fd, "d", O_RDONLY | O_DIRECTORY)) >= 0; ++depth) {
      ::unlinkat(fd, "BANK.K1", 0);
      ::close(fd);
      fd = below;
    }
    for (; depth > 0 && fd >= 0; --depth) {
      const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = up;
      if (fd >= 0) ::unlinkat(fd, "d", AT_REMOVEDIR);
    }
    if (fd >= 0) ::close(fd);
  }
  directory_chain(const directory_chain&) = delete;
  directory_chain& operator=(const directory_chain&) = delete;

 private:
  fs::path top_;
  int levels_;
};

// The worst of several searches, each run a few times for its best: the
// time one search takes when the catalogue is in the page cache.
double worst_search_ms(const std::string& catalogue_path) {
  catalogue cat(open_catalogue_file(catalogue_path, catalogue_use::read));
  double worst = 0;
  for (const char* text : {"", "piano", "E.PIANO 12", "ass 9", "zzz", "a"}) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
      const auto start = steady::now();
      const std::vector<patch_id> ids = cat.search(patch_filter::words(text));
      best = std::min(best, std::chrono::duration<double, std::milli>(steady::now() - start).count());
      if (ids.size() > 200000) throw std::runtime_error("search found more than there is");
    }
    worst = std::max(worst, best);
  }
  return worst;
}

// The catalogue file's size after a checkpoint, over its patches.
double bytes_per_patch(const std::string& catalogue_path) {
  long long patches = 0;
  {
    catalogue cat(open_catalogue_file(catalogue_path, catalogue_use::write));
    patches = cat.patch_count();
    cat.db().query_text("PRAGMA wal_checkpoint(TRUNCATE)");
  }
  return double(fs::file_size(catalogue_path)) / double(std::max(patches, 1LL));
}

// Tags by hand to make 20 in all with the automatic ones, and a group,
// as a user's catalogue has them.
void tag_and_group(const std::string& catalogue_path) {
  catalogue cat(open_catalogue_file(catalogue_path, catalogue_use::write));
  sqlite_transaction t(cat.db());
  const std::vector<patch_id> ids = cat.search(patch_filter::words(""));
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i % 7 == 0) cat.add_tag(ids[i], "gig " + std::to_string(i % 9));
    if (i % 13 == 0) cat.add_tag(ids[i], "mine");
    if (i % 101 == 0) cat.set_favourite(ids[i], true);
    if (i % 211 == 0) cat.set_hidden(ids[i], true);
  }
  std::vector<patch_id> set;
  for (size_t i = 0; i < ids.size(); i += 97) set.push_back(ids[i]);
  cat.set_group("set", set, false);
  t.commit();
}

// The worst of searches by tags, each run a few times for its best.
double worst_tag_search_ms(const std::string& catalogue_path) {
  catalogue cat(open_catalogue_file(catalogue_path, catalogue_use::read));
  double worst = 0;
  for (const std::vector<std::string>& tags :
       std::vector<std::vector<std::string>>{{"piano"}, {"pad"}, {"mine"}, {"gig 3", "mine"}, {"bass", "none"}}) {
    double best = 1e9;
    for (int i = 0; i < 5; ++i) {
      patch_filter f;
      f.tags = tags;
      f.hidden = hidden_patches::left_out;
      const auto start = steady::now();
      const std::vector<patch_id> ids = cat.search(f);
      best = std::min(best, std::chrono::duration<double, std::milli>(steady::now() - start).count());
      if (ids.size() > 200000) throw std::runtime_error("search found more than there is");
    }
    worst = std::max(worst, best);
  }
  return worst;
}

}  // namespace
}  // namespace k1::bench

int main(int argc, char** argv) {
  using namespace k1::bench;
  if (argc < 2) {
    std::fprintf(stderr, "usage: library_bench PROGRAM [RESULTS.json]\n");
    return 2;
  }
  const std::string program = fs::absolute(argv[1]).string();
  const fs::path json = argc > 2 ? fs::path(argv[2]) : fs::path("library-bench-results.json");
  report r(48);
  try {
    scratch_dir ws;
    const std::string cat = (ws.dir / "library.sqlite").string();
    write_banks(ws.dir / "first", 0, 1000);
    const process_run add =
        run_program({program, "library", "--library", cat, "add", "--recursive", (ws.dir / "first").string()});
    if (add.status != 0) throw std::runtime_error("library add failed");
    r.add("add 1000 bank files (32,000 patches), automatic tags", 1000.0 * add.seconds, "ms", "<", 2000);
    r.add("peak memory, add of 1000 bank files", add.peak_mb, "MB", "<", 30);

    // A walk as deep as a tree goes: it stops at the first path too long
    // to open (a line, status 1) and must not cost memory by its depth.
    {
      const directory_chain deep(ws.dir / "deep", 6000, ws.dir / "first" / "BANK0.K1");
      const process_run walk = run_program({program, "library", "--library", (ws.dir / "deep.sqlite").string(), "add",
                                            "--recursive", (ws.dir / "deep").string()},
                                           true);
      if (walk.status != 1) throw std::runtime_error("library add in a deep tree did not end with status 1");
      r.add("peak memory, add -r of a tree 6000 deep", walk.peak_mb, "MB", "<", 32);
    }

    // 3125 banks in all: 100,000 patches.
    write_banks(ws.dir / "rest", 1000, 2125);
    if (run_program({program, "library", "--library", cat, "add", "-r", (ws.dir / "rest").string()}).status != 0) {
      throw std::runtime_error("library add failed");
    }
    r.add("catalogue file over patches, 100,000 with one place each", bytes_per_patch(cat), "bytes", "<=", 200);
    r.add("name search over 100,000 patches (worst)", worst_search_ms(cat), "ms", "<", 20);
    tag_and_group(cat);
    r.add("list --tag query over 100,000 patches, 20 tags (worst)", worst_tag_search_ms(cat), "ms", "<", 20);

    const auto start = steady::now();
    pty_program browser({program, "library", "--library", cat}, ws.dir.string());
    if (!browser.pump_until([&] { return browser.shows("of 100000 patches"); }, 20.0)) {
      throw std::runtime_error("the browser never showed its list");
    }
    browser.settle(0.2);
    r.add("browser first frame, 100,000 patches, tags and groups",
          1000.0 * std::chrono::duration<double>(browser.last_output() - start).count(), "ms", "<", 100);
    // Typing filters the whole list at each key: from the key to the
    // last byte of the frame that shows the new list.
    double worst_key = 0;
    std::string typed;
    for (const char* key : {"p", "i", "a", "n", "o"}) {
      typed += key;
      const auto sent = steady::now();
      browser.send(key);
      browser.pump_until([&] { return browser.row(3).find("Name: " + typed + " ") != std::string::npos; }, 2.0);
      browser.settle(0.05);
      worst_key = std::max(worst_key, std::chrono::duration<double, std::milli>(browser.last_output() - sent).count());
    }
    r.add("browser key to filtered list (worst of 5)", worst_key, "ms", "<", 20);
    r.add("peak memory, browser on 100,000 patches", double(browser.peak_rss_kb()) / 1024.0, "MB", "<", 30);
    browser.send("\x1b[21~");  // F10
    browser.wait_exit(5.0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "library_bench: %s\n", e.what());
    r.write_json(json);
    return 1;
  }
  r.write_json(json);
  return r.all_met() ? 0 : 1;
}
