// What another program or a sudden end does to the catalogue: a run killed
// half-way leaves it as it was, two writers at once both get their turn,
// and a lock held past the wait is one line and status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/sqlite_transaction.h"
#include "library_fixture.h"

extern char** environ;

namespace k1::testing {
namespace {

using faults = library_test;

std::vector<bytes> singles(const std::string& prefix, int seed) {
  return named_records(prefix, patch_kind::single, seed);
}

TEST_F(faults, an_add_killed_in_the_middle_leaves_the_catalogue_as_it_was) {
  ASSERT_EQ(run({"add", write("A.K1", bank_file_of(0, 0, singles("Before", 1)))}).status, 0);
  const std::string before = contents();
  const std::vector<std::string> files = {write("B.K1", bank_file_of(0, 0, singles("Bee", 100))),
                                          write("C.K1", bank_file_of(0, 0, singles("Sea", 200))),
                                          write("D.K1", bank_file_of(0, 0, singles("Dee", 300)))};

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    library_context c = context();
    int done = 0;
    // Two files are in, the third not yet: the end comes without warning.
    c.after_each_file = [&done](const std::string&) {
      if (++done == 2) ::kill(::getpid(), SIGKILL);
    };
    run_with(c, {"add", files[0], files[1], files[2]});
    ::_exit(99);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the add was not killed half-way";

  EXPECT_EQ(contents(), before);
  // And the catalogue goes on working.
  const command_result again = run({"add", files[0]});
  EXPECT_EQ(again.status, 0) << again.err;
  sqlite_database db(catalogue_path(), open_mode::read_only);
  EXPECT_EQ(db.query_text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(db.query_integer("SELECT count(*) FROM patch"), 64);
}

TEST_F(faults, a_second_writer_waits_for_the_first_and_both_adds_are_kept) {
  const std::string a = write("A.K1", bank_file_of(0, 0, singles("Alpha", 1)));
  const std::string b = write("B.K1", bank_file_of(0, 0, singles("Beta", 100)));
  ASSERT_EQ(run({"list"}).status, 0);  // nothing made yet

  std::mutex m;
  std::condition_variable cv;
  bool first_holds = false, second_waits = false, first_done = false;
  command_result first, second;

  std::thread one([&] {
    library_context c = context();
    c.after_each_file = [&](const std::string&) {
      std::unique_lock lock(m);
      first_holds = true;
      cv.notify_all();
      cv.wait(lock, [&] { return second_waits; });
    };
    first = run_with(c, {"add", a});
    std::lock_guard lock(m);
    first_done = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return first_holds; });
  }
  virtual_clock clock;
  library_context c = context();
  c.wait = virtual_wait(clock);
  c.wait.sleep_for = [&](double s) {
    clock.advance(s);
    std::unique_lock lock(m);
    second_waits = true;
    cv.notify_all();
    cv.wait(lock, [&] { return first_done; });
  };
  second = run_with(c, {"add", b});
  one.join();

  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_TRUE(second_waits) << "the second writer never had to wait";
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 64);
}

TEST_F(faults, a_lock_held_past_five_seconds_is_one_line_and_status_1) {
  open_catalogue_file(catalogue_path(), catalogue_use::write);
  sqlite_database holder(catalogue_path(), open_mode::read_write);
  sqlite_transaction held(holder);

  virtual_clock clock;
  const double start = clock.now();
  library_context c = context();
  c.wait = virtual_wait(clock);
  const command_result r = run_with(c, {"add", write("A.K1", bank_file_of(0, 0, singles("Alpha", 1)))});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "k1tonquill: " + catalogue_path() + ": is busy: another program has held it for 5 seconds\n");
  EXPECT_EQ(r.out, "");
  EXPECT_NEAR(clock.now() - start, 5.0, 0.2);
}

#ifdef K1_CLI_PROGRAM
pid_t spawn_program(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> all = {K1_CLI_PROGRAM};
  all.insert(all.end(), args.begin(), args.end());
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int result = posix_spawn(&pid, K1_CLI_PROGRAM, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
}

TEST_F(faults, two_programs_adding_at_once_to_a_catalogue_not_made_yet_both_succeed) {
  for (int i = 0; i < 60; ++i) {
    write("one/" + std::to_string(i) + ".K1", bank_file_of(0, 0, singles("One" + std::to_string(i), 1000 + 40 * i)));
    write("two/" + std::to_string(i) + ".K1", bank_file_of(0, 0, singles("Two" + std::to_string(i), 5000 + 40 * i)));
  }
  const pid_t one =
      spawn_program({"library", "--library", catalogue_path(), "add", "-r", (dir.path() / "one").string()});
  const pid_t two =
      spawn_program({"library", "--library", catalogue_path(), "add", "-r", (dir.path() / "two").string()});
  ASSERT_GT(one, 0);
  ASSERT_GT(two, 0);
  int status_one = 0, status_two = 0;
  ASSERT_EQ(::waitpid(one, &status_one, 0), one);
  ASSERT_EQ(::waitpid(two, &status_two, 0), two);
  EXPECT_TRUE(WIFEXITED(status_one) && WEXITSTATUS(status_one) == 0) << status_one;
  EXPECT_TRUE(WIFEXITED(status_two) && WEXITSTATUS(status_two) == 0) << status_two;
  catalogue cat(open_catalogue_file(catalogue_path(), catalogue_use::read));
  EXPECT_EQ(cat.patch_count(), 120 * 32);
}
#endif

}  // namespace
}  // namespace k1::testing
