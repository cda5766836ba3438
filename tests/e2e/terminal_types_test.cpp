// Terminal types the program cannot draw on: refused with one line before
// anything reaches the screen, the terminal left in its line mode.
#include <cstdlib>
#include <fstream>

#include "e2e_fixture.h"

namespace k1::testing {
namespace {

// Descriptions compiled for the test, beside the ones the system has.
const char* const own_descriptions =
    "k1-hardcopy|a printing terminal,\n"
    "\thc, os, am, cols#80,\n"
    "\tbel=^G, cr=\\r, cud1=\\n, ind=\\n,\n"
    "k1-no-addressing|a screen that moves its cursor only a step at a time,\n"
    "\tam, cols#80, lines#25,\n"
    "\tbel=^G, clear=\\E[H\\E[J, cr=\\r, cub1=^H, cud1=\\n, cuf1=\\E[C,\n"
    "\tcuu1=\\E[A, home=\\E[H, ind=\\n,\n";

struct refused_terminal {
  const char* term;
  const char* reason;  // what the line says after the TERM it names
};

const std::string cannot_place_the_cursor =
    ": it cannot place the cursor; set TERM to a full-screen terminal type, such as xterm-256color.";
const std::string unknown_type = ": set TERM to a terminal type it knows, such as xterm-256color.";

class terminal_types : public e2e_test {
 protected:
  std::string compile_descriptions() {
    const std::filesystem::path source = directory() / "k1-terminals.src";
    const std::filesystem::path compiled = directory() / "terminfo";
    std::ofstream(source) << own_descriptions;
    const std::string command =
        "tic -o " + shell_quoted(compiled.string()) + " " + shell_quoted(source.string()) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    return compiled.string();
  }

  // The pane's text as the one line it holds, wrapped at 80 columns.
  std::string pane_as_one_line() {
    std::vector<std::string> rows = terminal().screen();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::string line;
    for (size_t i = 0; i < rows.size(); ++i) {
      std::string r = rows[i];
      if (i + 1 < rows.size()) r.resize(80, ' ');
      line += r;
    }
    return line;
  }
};

TEST_F(terminal_types, one_that_cannot_place_the_cursor_is_refused_like_an_unknown_one) {
  const std::string terminfo = compile_descriptions();
  ASSERT_FALSE(terminfo.empty()) << "tic could not compile the test's terminal descriptions";
  const refused_terminal cases[] = {
      {"k1-no-such-terminal", unknown_type.c_str()},
      {"dumb", cannot_place_the_cursor.c_str()},
      {"k1-no-addressing", cannot_place_the_cursor.c_str()},
      {"k1-hardcopy", cannot_place_the_cursor.c_str()},
  };
  for (const refused_terminal& c : cases) {
    SCOPED_TRACE(c.term);
    ASSERT_NO_FATAL_FAILURE(start("", "", "TERMINFO=" + shell_quoted(terminfo) + " TERM=" + c.term));
    // Status 1, as for every start-up that fails; the terminal as it was.
    EXPECT_TRUE(ended_with(1));
    EXPECT_EQ(pane_as_one_line(),
              std::string("k1tonquill: K1 Tonquill cannot use this terminal (TERM=") + c.term + ")" + c.reason);
  }
}

}  // namespace
}  // namespace k1::testing
