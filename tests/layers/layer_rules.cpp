#include "layers/layer_rules.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace k1::testing {

const layer_rules& project_rules() {
  static const layer_rules rules{
      .layers =
          {
              // The screen flows, one above the other. The directory listing
              // reuses the Send list's sort and quit; the Receive and Send
              // flows the shell's screen conventions and start-up. A flow
              // reaches one above it only through program/flow_entries.h.
              {.folder = "listing", .builds_on = {"screens"}},
              {.folder = "screens", .builds_on = {"shell"}},
              {.folder = "shell", .builds_on = {"exchange", "kit", "platform/pc", "program"}},
              // The patch library's browser, a flow of its own: it is handed
              // the Send flow that sends the bank it builds.
              {.folder = "browser", .builds_on = {"library", "program"}},
              // What the flows work on: program.h, the machine, the kit and
              // the driver; program_state.h; flow_entries.h, the doors
              // between the flows.
              {.folder = "program", .builds_on = {"kit", "mpu", "platform/machine", "platform/files"}},
              // The command-line tool and the patch catalogue build on the
              // exchange and on no flow of the full screen. The tool's table
              // holds the library's commands, and it builds the PC it talks
              // to the K1 through as the full screen does; its output streams
              // and signal endings live with that PC.
              {.folder = "cli", .builds_on = {"library", "exchange", "platform/pc", "platform/text"}},
              {.folder = "library", .builds_on = {"exchange", "platform/text"}},
              {.folder = "exchange", .builds_on = {"mpu", "platform/machine"}},
              // The driver touches nothing but the port bus.
              {.folder = "mpu", .builds_on = {"platform/bus"}},
              {.folder = "kit", .builds_on = {"platform/machine"}},
              // The PC a run is built on: its link, card and bus; and what a
              // run without a terminal has instead: the host, the output
              // streams and the signal endings of a command.
              {.folder = "platform/pc",
               .builds_on = {"platform/machine", "platform/bus", "platform/links", "platform/clock",
                             "platform/process"}},
              // The real machine's host: only main.cpp builds one.
              {.folder = "platform/terminal", .builds_on = {"platform/machine", "platform/process"}},
              // The machine bundles the parts a run uses.
              {.folder = "platform/machine",
               .builds_on = {"platform/screen", "platform/input", "platform/clock", "platform/files", "platform/bus"}},
              // The card speaks to the MIDI link on its far side.
              {.folder = "platform/bus", .builds_on = {"platform/links", "platform/clock"}},
              // The links read the port's variable from the environment's table.
              {.folder = "platform/links", .builds_on = {"platform/clock", "platform/environment"}},
              // File names are CP437 in the program: the code page lives with
              // the screen.
              {.folder = "platform/files", .builds_on = {"platform/screen"}},
              {.folder = "platform/input", .builds_on = {}},
              {.folder = "platform/screen", .builds_on = {}},
              {.folder = "platform/clock", .builds_on = {}},
              // The environment variables the program reads, in one table.
              {.folder = "platform/environment", .builds_on = {}},
              // The signals that end a process, for the terminal and the commands.
              {.folder = "platform/process", .builds_on = {}},
              // Text for other programs to read: JSON strings.
              {.folder = "platform/text", .builds_on = {}},
          },
      .anything_goes = {"main.cpp"},
      .platform = "platform",
      // Entries ending in '/' or '*' are prefixes.
      .system_headers = {"sys/",     "unistd.h",  "fcntl.h",    "termios.h", "poll.h",   "signal.h",    "csignal",
                         "dirent.h", "pthread.h", "langinfo.h", "pty.h",     "dlfcn.h",  "pwd.h",       "grp.h",
                         "glob.h",   "fnmatch.h", "spawn.h",    "libgen.h",  "sched.h",  "semaphore.h", "syslog.h",
                         "netdb.h",  "utmp.h",    "wordexp.h",  "arpa/",     "netinet/", "asm/",        "linux/",
                         "curses.h", "term.h",    "ncurses*",   "alsa/",     "sound/"},
      .owned =
          {
              {.folder = "platform/terminal",
               .headers = {"curses.h", "term.h", "ncurses*"},
               .libraries = {"PkgConfig::NCURSESW"}},
              {.folder = "platform/links", .headers = {"alsa/", "sound/"}, .libraries = {"PkgConfig::ALSA"}},
              {.folder = "library", .headers = {"sqlite3.h"}, .libraries = {"PkgConfig::SQLITE3"}},
          },
      .header_exceptions = {},
      .shared_names = {},
  };
  return rules;
}

namespace {

std::string shown(std::string_view folder) {
  return folder.empty() ? std::string("the top-level headers") : std::string(folder) + "/";
}

const layer* row_of(const layer_rules& rules, std::string_view folder) {
  for (const layer& l : rules.layers) {
    if (l.folder == folder) return &l;
  }
  return nullptr;
}

// Every folder `folder` may include, itself left out unless the table
// loops back to it.
std::set<std::string> reach(const layer_rules& rules, std::string_view folder) {
  std::set<std::string> seen;
  std::vector<std::string_view> to_visit;
  if (const layer* l = row_of(rules, folder)) to_visit = l->builds_on;
  while (!to_visit.empty()) {
    const std::string_view next = to_visit.back();
    to_visit.pop_back();
    if (!seen.insert(std::string(next)).second) continue;
    if (const layer* l = row_of(rules, next)) to_visit.insert(to_visit.end(), l->builds_on.begin(), l->builds_on.end());
  }
  return seen;
}

std::string listed(const std::set<std::string>& folders) {
  std::string out;
  for (const std::string& f : folders) {
    if (f.empty()) continue;
    if (!out.empty()) out += ", ";
    out += shown(f);
  }
  if (folders.count("") != 0) out += out.empty() ? shown("") : " and " + shown("");
  return out.empty() ? "nothing outside itself" : out;
}

bool names(std::string_view entry, std::string_view header) {
  if (entry.ends_with('*')) return header.starts_with(entry.substr(0, entry.size() - 1));
  if (entry.ends_with('/')) return header.starts_with(entry);
  return header == entry;
}

bool names_any(const std::vector<std::string_view>& entries, std::string_view header) {
  return std::any_of(entries.begin(), entries.end(), [&](std::string_view e) { return names(e, header); });
}

bool within(std::string_view folder, std::string_view top) {
  return folder == top || (folder.starts_with(top) && folder.size() > top.size() && folder[top.size()] == '/');
}

std::string folder_of(const std::filesystem::path& relative) { return relative.parent_path().generic_string(); }

// The source files below `src`, from src/, in a fixed order.
std::vector<std::filesystem::path> source_files(const std::filesystem::path& src) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".h" || ext == ".cpp") files.push_back(std::filesystem::relative(entry.path(), src));
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::vector<std::string> include_problems(const std::filesystem::path& src, const layer_rules& rules) {
  static const std::regex include_line(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  std::vector<std::string> problems;
  std::set<std::pair<std::string, std::string>> exceptions_used;
  std::set<std::string> folders_without_row;

  for (const std::filesystem::path& relative : source_files(src)) {
    const std::string file = relative.generic_string();
    const std::string folder = folder_of(relative);
    const bool anything =
        std::find(rules.anything_goes.begin(), rules.anything_goes.end(), file) != rules.anything_goes.end();
    const bool has_row = row_of(rules, folder) != nullptr;
    if (!anything && !has_row && folders_without_row.insert(folder).second) {
      problems.push_back("src/" + folder + "/ has no row in the layer table");
    }
    const std::set<std::string> allowed = reach(rules, folder);

    std::ifstream in(src / relative);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const std::string target = m[2].str();
      const std::string where = "src/" + file + ":" + std::to_string(number) + ": #include ";
      const bool in_src = std::filesystem::is_regular_file(src / target);

      if (m[1] == "\"") {
        const std::string quoted = where + "\"" + target + "\"";
        if (!in_src) {
          problems.push_back(quoted + " names no file as seen from src/, where every include starts");
          continue;
        }
        const std::string to = folder_of(target);
        if (anything || !has_row || to == folder || allowed.count(to) != 0) continue;
        problems.push_back(quoted + " reaches " + shown(to) + ", but " + shown(folder) + " may include only " +
                           listed(allowed));
        continue;
      }

      const std::string angled = where + "<" + target + ">";
      if (in_src) {
        problems.push_back(angled + " is a header of src/: write it in quotes, so that its layer is checked");
        continue;
      }
      if (anything) continue;
      const auto exception =
          std::find_if(rules.header_exceptions.begin(), rules.header_exceptions.end(),
                       [&](const header_exception& e) { return e.file == file && e.header == target; });
      if (exception != rules.header_exceptions.end()) {
        exceptions_used.insert({file, target});
        continue;
      }
      bool owned_elsewhere = false;
      for (const auto& owner : rules.owned) {
        if (names_any(owner.headers, target) && !within(folder, owner.folder)) {
          problems.push_back(angled + " is for " + shown(owner.folder) + " alone, not " + shown(folder));
          owned_elsewhere = true;
        }
      }
      if (!owned_elsewhere && names_any(rules.system_headers, target) && !within(folder, rules.platform)) {
        problems.push_back(angled + " is a POSIX, curses or ALSA header: only " + shown(rules.platform) +
                           " includes those, not " + shown(folder));
      }
    }
  }

  for (const header_exception& e : rules.header_exceptions) {
    if (exceptions_used.count({std::string(e.file), std::string(e.header)}) == 0) {
      problems.push_back("src/" + std::string(e.file) + " no longer includes <" + std::string(e.header) +
                         ">: take its exception out of the layer table");
    }
  }
  return problems;
}

std::vector<std::string> shared_name_problems(const std::filesystem::path& src, const layer_rules& rules) {
  std::map<std::string, std::vector<std::string>> by_name;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    by_name[entry.path().filename().string()].push_back("src/" +
                                                        std::filesystem::relative(entry.path(), src).generic_string());
  }
  std::vector<std::string> problems;
  for (auto& [name, paths] : by_name) {
    const bool allowed =
        std::find(rules.shared_names.begin(), rules.shared_names.end(), name) != rules.shared_names.end();
    if (paths.size() < 2 || allowed) continue;
    std::sort(paths.begin(), paths.end());
    std::string all;
    for (const std::string& p : paths) all += (all.empty() ? "" : " and ") + p;
    problems.push_back(name + " is the name of " + all + ": give each file a name of its own");
  }
  for (std::string_view name : rules.shared_names) {
    const auto found = by_name.find(std::string(name));
    if (found == by_name.end() || found->second.size() < 2) {
      problems.push_back(std::string(name) + " is no longer shared: take it out of the allowed shared names");
    }
  }
  return problems;
}

std::vector<std::string> table_problems(const layer_rules& rules) {
  std::vector<std::string> problems;
  for (const layer& l : rules.layers) {
    for (std::string_view below : l.builds_on) {
      if (row_of(rules, below) == nullptr) {
        problems.push_back(shown(l.folder) + " builds on " + shown(below) + ", which has no row");
      }
    }
    if (reach(rules, l.folder).count(std::string(l.folder)) != 0) {
      problems.push_back(shown(l.folder) + " reaches itself through the table: the layers would form a circle");
    }
  }
  return problems;
}

std::string library_of(std::string_view folder) {
  std::string name = "k1_" + std::string(folder);
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

std::vector<library_links> parse_library_links(const std::string& text) {
  std::vector<library_links> libraries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    library_links l{.library = line.substr(0, colon), .links = {}};
    std::istringstream words(line.substr(colon + 1));
    for (std::string word; words >> word;) l.links.push_back(word);
    libraries.push_back(std::move(l));
  }
  return libraries;
}

namespace {

std::string listed_libraries(const std::vector<std::string_view>& folders) {
  std::string out;
  for (std::string_view f : folders) out += (out.empty() ? "" : ", ") + library_of(f);
  return out.empty() ? "nothing" : out;
}

// The folder whose row names `library`, or nothing.
const layer* row_of_library(const layer_rules& rules, std::string_view library) {
  for (const layer& l : rules.layers) {
    if (library_of(l.folder) == library) return &l;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> link_problems(const std::vector<library_links>& libraries, const layer_rules& rules) {
  std::vector<std::string> problems;
  std::set<std::string> built;
  for (const library_links& lib : libraries) {
    built.insert(lib.library);
    const layer* row = row_of_library(rules, lib.library);
    if (row == nullptr) {
      problems.push_back(lib.library + " is the library of no row of the layer table");
      continue;
    }
    for (const std::string& link : lib.links) {
      if (link.starts_with("k1_")) {
        const bool allowed = std::any_of(row->builds_on.begin(), row->builds_on.end(),
                                         [&](std::string_view below) { return library_of(below) == link; });
        if (!allowed) {
          problems.push_back(lib.library + " links " + link + ", but " + shown(row->folder) + " builds only on " +
                             listed({row->builds_on.begin(), row->builds_on.end()}) + ": it may link " +
                             listed_libraries(row->builds_on));
        }
        continue;
      }
      const auto owner = std::find_if(rules.owned.begin(), rules.owned.end(), [&](const auto& o) {
        return std::find(o.libraries.begin(), o.libraries.end(), link) != o.libraries.end();
      });
      if (owner == rules.owned.end()) {
        problems.push_back(lib.library + " links " + link + ", a library the layer table gives to no folder");
      } else if (owner->folder != row->folder) {
        problems.push_back(lib.library + " links " + link + ", which is for " + shown(owner->folder) + " alone");
      }
    }
  }
  for (const layer& l : rules.layers) {
    if (built.count(library_of(l.folder)) == 0) {
      problems.push_back(shown(l.folder) + " has a row in the layer table but no library " + library_of(l.folder));
    }
  }
  return problems;
}

namespace {

std::vector<std::string> split_cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  for (size_t i = 1; i < line.size(); ++i) {
    if (line[i] == '|') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  return cells;
}

// The names in `code` in a cell, a trailing '/' left off.
std::vector<std::string> code_names(const std::string& cell) {
  static const std::regex code("`([^`]+)`");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(cell.begin(), cell.end(), code); it != std::sregex_iterator(); ++it) {
    std::string name = (*it)[1].str();
    if (name.ends_with('/')) name.pop_back();
    names.push_back(name);
  }
  return names;
}

}  // namespace

std::vector<table_row> parse_markdown_layers(const std::string& markdown) {
  std::vector<table_row> rows;
  std::istringstream in(markdown);
  std::string line;
  bool in_section = false;
  while (std::getline(in, line)) {
    if (line.starts_with("## ")) in_section = line == "## Layers";
    if (!in_section || !line.starts_with("| `")) continue;
    const std::vector<std::string> cells = split_cells(line);
    if (cells.size() < 3) continue;
    rows.push_back({.folders = code_names(cells[0]), .builds_on = code_names(cells[2])});
  }
  return rows;
}

std::vector<std::string> document_problems(const std::vector<table_row>& shown_rows, const layer_rules& rules) {
  std::vector<std::string> problems;
  std::set<std::string> seen;
  for (const table_row& row : shown_rows) {
    const std::set<std::string> shown_below(row.builds_on.begin(), row.builds_on.end());
    for (const std::string& folder : row.folders) {
      if (!seen.insert(folder).second) problems.push_back(shown(folder) + " has two rows in the document's table");
      const layer* code_row = row_of(rules, folder);
      if (code_row == nullptr) {
        problems.push_back(shown(folder) + " has a row in the document's table but none in the code's");
        continue;
      }
      const std::set<std::string> below(code_row->builds_on.begin(), code_row->builds_on.end());
      if (below != shown_below) {
        problems.push_back("the document says " + shown(folder) + " builds on " + listed(shown_below) +
                           ", the code's table on " + listed(below));
      }
    }
  }
  for (const layer& l : rules.layers) {
    if (seen.count(std::string(l.folder)) == 0) {
      problems.push_back(shown(l.folder) + " has a row in the code's table but none in the document's");
    }
  }
  return problems;
}

}  // namespace k1::testing
