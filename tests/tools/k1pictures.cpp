// Walks the built program through its main screens in an 80 x 25 terminal,
// against the built-in emulated K1, and writes each screen as an SVG
// picture in its own colours and glyphs.
//
//   k1pictures PROGRAM OUTPUT_DIRECTORY [WORK_DIRECTORY]
//
// Each screen is written only once the text that marks it shows; when one
// never does, the screen as it stands is printed and the exit status is 1.
// Two runs write the same pictures: the banks are received into a folder
// of a fixed name (WORK_DIRECTORY, or k1-banks in the temporary folder),
// given a fixed time, and added to the library at that time.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/sqlite_transaction.h"
#include "pty_program.h"
#include "screen_svg.h"

namespace k1::pictures {
namespace {

namespace fs = std::filesystem;
using bench::pty_program;
using bench::terminal_cell;

constexpr int rows = 25;
constexpr int columns = 80;
constexpr double wait_limit = 20.0;
// 2024-05-01 10:00 UTC: the time of every bank the pictures show.
constexpr time_t shown_time = 1714557600;
constexpr const char* shown_timestamp = "2024-05-01T10:00:00Z";

const std::string enter = "\r";
const std::string down = "\x1b[B";
const std::string f1 = "\x1bOP";
const std::string f10 = "\x1b[21~";
const std::string insert = "\x1b[2~";

// Takes the value as 0xRRGGBB: 0x00AA55 gives red 0, green 0xAA, blue 0x55, and the casts drop
// anything above the low 24 bits.
rgb rgb_of(uint32_t value) { return {uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)}; }

// The PC colour the program meant: its palette for the 16 colours, the
// resting light grey on black for the terminal's defaults.
rgb colour_of(int index, uint32_t shown, int default_index) {
  if (index < 0) return index == -1 && shown == 0 ? palette_colour(default_index) : rgb_of(shown);
  // The shown colour is ignored here, so the picture doesn't depend on how the terminal renders
  // the 16 basic colours.
  if (index < 16) return palette_colour(index);
  return rgb_of(shown);
}

screen_cell cell_of(const terminal_cell& t) {
  // A copy, so that bold can raise it: bold 3 (brown) becomes 11 (yellow). A default foreground,
  // -1, is not raised and stays light grey even when bold.
  int fg = t.foreground_index;
  // An 8-colour terminal shows the bright colours as bold.
  if (t.bold && fg >= 0 && fg < 8) fg += 8;
  screen_cell c;
  c.ch = t.ch;
  c.foreground = fg == -1 ? palette_colour(7) : colour_of(fg, t.foreground_rgb, 7);
  c.background = t.background_index == -1 ? palette_colour(0) : colour_of(t.background_index, t.background_rgb, 0);
  // Swapped only after both defaults are resolved, so a reversed default cell comes out black on
  // light grey.
  if (t.reverse) std::swap(c.foreground, c.background);
  return c;
}

screen_rows rows_of(const pty_program& p) {
  screen_rows out(rows);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) out[size_t(r - 1)].push_back(cell_of(p.cell(r, c)));
  }
  return out;
}

std::string screen_text(const pty_program& p) {
  std::string text;
  for (int r = 1; r <= rows; ++r) text += p.row(r) + "\n";
  return text;
}

// All three words must stand on row 23 at once, so a half-drawn menu bar, or one of the words on
// another row, doesn't count.
bool main_menu_drawn(const pty_program& p) {
  const std::string r = p.row(23);
  return r.find("Help") != std::string::npos && r.find("Directory") != std::string::npos &&
         r.find("Receive") != std::string::npos;
}

std::vector<std::string> with_program(const std::string& program, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), program);
  return arguments;
}

class walk {
 public:
  // The program starts in the work directory, which is where wait_for_file looks for what it
  // saves. Members are initialised in the order they are declared, so p_ comes last.
  walk(const std::string& program, const fs::path& work, const fs::path& out,
       const std::vector<std::string>& arguments = {"--emulate=fast"})
      : work_(work), out_(out), p_(with_program(program, arguments), work.string()) {}

  void wait_for(const std::string& text) {
    if (!p_.pump_until([&] { return p_.shows(text); }, wait_limit)) fail("\"" + text + "\" never showed");
    p_.settle(0.15);
  }
  void wait_for_main_menu() {
    if (!p_.pump_until([&] { return main_menu_drawn(p_); }, wait_limit)) fail("the main menu never came back");
    p_.settle(0.15);
  }
  // Saved whole (a save is renamed into place), then given the shown time.
  void wait_for_file(const std::string& name) {
    if (!p_.pump_until([&] { return fs::exists(work_ / name); }, wait_limit)) fail(name + " was never saved");
    const timespec times[2] = {{shown_time, 0}, {shown_time, 0}};
    if (utimensat(AT_FDCWD, (work_ / name).c_str(), times, 0) != 0) fail(name + ": its time cannot be set");
  }
  void press(const std::string& keys) {
    p_.send(keys);
    p_.pump(0.05);
  }
  void type(const std::string& text) {
    for (char c : text) press(std::string(1, c));
  }

  // Writes the screen once `marker` shows on it.
  void picture(const std::string& name, const std::string& title, const std::string& marker) {
    wait_for(marker);
    const fs::path file = out_ / (name + ".svg");
    // The stream is a temporary, so the file is closed before its path is printed.
    std::ofstream(file) << screen_svg(rows_of(p_), "K1 Tonquill: " + title);
    std::printf("%s\n", file.c_str());
  }

  // Needs the main menu on screen. `downs` counts the steps from the first entry of the receive
  // menu, and `name` goes without its extension: 1 and "LEADS" receive a Single bank into
  // LEADS.K1.
  void receive(int downs, const std::string& prompt, const std::string& name) {
    press("R");
    press(enter);
    wait_for("Quit Receive");
    for (int i = 0; i < downs; ++i) press(down);
    press(enter);
    wait_for(prompt);
    type(name);
    press(enter);
    wait_for_file(name + ".K1");
    wait_for_main_menu();
  }

  // Call only with the exit dialog open, as walk_the_screens leaves it.
  int finish() {
    press(enter);  // " Exit " has the light bar
    return p_.wait_exit(wait_limit);
  }
  int leave_with(const std::string& key) {
    press(key);
    return p_.wait_exit(wait_limit);
  }

  pty_program& program() { return p_; }

 private:
  // The screen is captured into the message here, because the walk and its terminal are gone by
  // the time main prints it.
  [[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + "; the screen:\n" + screen_text(p_));
  }

  fs::path work_;
  fs::path out_;
  pty_program p_;
};

void walk_the_screens(walk& w) {
  w.wait_for_main_menu();
  w.picture("title", "title screen", "K1 Tonquill librarian");

  // The same steps as receive() with no downs, spelled out so that pictures can be taken between
  // them.
  w.press("R");
  w.press(enter);
  w.picture("receive-menu", "receive menu", "Single 'i' Internal");
  w.press(enter);
  w.picture("file-name", "file name entry", "Enter All Data Internal File Name :");
  w.type("PIANOS");
  w.press(enter);
  w.wait_for_file("PIANOS.K1");
  w.wait_for_main_menu();
  w.receive(1, "Enter Single 'I' Internal File Name :", "LEADS");

  w.press(f1);
  w.picture("help", "help screen", "Help Screen");

  // The Send list holds the two banks, sorted; the All Data bank second.
  w.press("S");
  w.press(enter);
  // Waiting for LEADS.K1 first, with PIANOS.K1 as the picture's marker, makes sure both banks are
  // listed.
  w.wait_for("LEADS.K1");
  w.picture("send-list", "Send list", "PIANOS.K1");
  w.press(down);
  w.press(enter);
  w.picture("viewer", "bank viewer", "AllData Internal");
  w.press("Q");
  w.press(enter);
  w.wait_for_main_menu();

  w.press("S");
  w.press(enter);
  w.wait_for("PIANOS.K1");
  // No step down this time, so the bar is on LEADS.K1, the Single bank, and the target menu offers
  // single banks.
  w.press(enter);
  w.picture("target-menu", "send target menu", "'e' Bank");
  // Into the 'I' bank, where the light bar starts.
  w.press(enter);
  w.picture("send-result", "the K1's answer to a send", "Write Successful...");
  w.wait_for_main_menu();
  w.picture("main-menu", "main menu", "Library");

  w.press("D");
  w.press(enter);
  w.wait_for("Enter Filespec :");
  // The filespec is left empty. The listing pads names DOS style, hence the three blanks in the
  // marker below.
  w.press(enter);
  w.picture("directory", "directory listing", "PIANOS   K1");

  w.press(f10);
  w.picture("exit-dialog", "exit dialog", "Exit to DOS");
}

// The patch library's browser over the banks the walk received.
void walk_the_library(const std::string& program, const fs::path& work, const fs::path& out) {
  const std::string catalogue_path = (work / "library.sqlite").string();
  {
    catalogue into(open_catalogue_file(catalogue_path, catalogue_use::write));
    sqlite_transaction t(into.db());
    for (const char* bank : {"PIANOS.K1", "LEADS.K1"}) {
      const fs::path path = fs::canonical(work / bank);
      std::ifstream in(path, std::ios::binary);
      const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const bank_added r = into.add_bank(path.string(), bytes, shown_timestamp);
      if (!r.ok()) throw std::runtime_error("library add of " + path.string() + ": " + r.refusal);
    }
    t.commit();
  }
  walk w(program, work, out, {"library", "--library", catalogue_path});
  w.wait_for("Places");
  w.type("piano");
  w.press(down);
  w.press(insert);
  w.picture("library-browser", "the patch library's browser", "Marked: 1 Single");
  // With a mark, leaving is asked first.
  w.press(f10);
  w.wait_for("Leave and drop the marks?");
  w.type("Y");
  const int ended = w.leave_with("\r");
  if (ended != 0) throw std::runtime_error("the browser ended with status " + std::to_string(ended));
}

}  // namespace
}  // namespace k1::pictures

namespace {

void empty_work_directory(const std::filesystem::path& work) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(work, ec)) std::filesystem::remove_all(entry.path(), ec);
}

// The folder the banks are received into, fixed so that its name in the
// pictures is: made if missing, else taken only when it is a directory of
// this user's (not a link), and held under a lock while the walk runs.
// Its contents go; it stays, so that the lock means the same folder.
int take_work_directory(const std::filesystem::path& work) {
  if (mkdir(work.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  const int fd = open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || st.st_uid != geteuid() || flock(fd, LOCK_EX) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  empty_work_directory(work);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: k1pictures PROGRAM OUTPUT_DIRECTORY [WORK_DIRECTORY]\n");
    return 2;
  }
  const fs::path out = fs::absolute(argv[2]);
  fs::create_directories(out);
  const fs::path work = argc == 4 ? fs::absolute(argv[3]) : fs::temp_directory_path() / "k1-banks";
  const int lock = take_work_directory(work);
  if (lock < 0) {
    std::fprintf(stderr, "k1pictures: %s: not a directory of this user's that can be used\n", work.c_str());
    return 1;
  }
  // The directory listing shows the banks' time in the local time zone.
  setenv("TZ", "UTC0", 1);
  int status = 0;
  try {
    k1::pictures::walk w(fs::absolute(argv[1]).string(), work, out);
    k1::pictures::walk_the_screens(w);
    const int ended = w.finish();
    if (ended != 0) throw std::runtime_error("the program ended with status " + std::to_string(ended));
    k1::pictures::walk_the_library(fs::absolute(argv[1]).string(), work, out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "k1pictures: %s\n", e.what());
    status = 1;
  }
  empty_work_directory(work);
  close(lock);
  return status;
}
