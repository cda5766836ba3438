#include "library/library_command.h"

#include <memory>
#include <optional>

#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/library_commands.h"
#include "library/library_error.h"

namespace k1 {
namespace {

using namespace library_commands;

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

struct parsed_words {
  std::optional<std::string> library;  // --library PATH
  std::vector<std::string> rest;       // everything else, in order
  // When set, parsing stopped early or the path was empty, so the other fields are not to be used.
  std::string error;
};

// Takes --library PATH out of the words wherever it stands before "--";
// what follows "--" is left for the command as it is.
parsed_words take_library_option(const std::vector<std::string>& args) {
  parsed_words p;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // The "--" goes along too, because split_words needs it to read the later words as operands.
      p.rest.insert(p.rest.end(), args.begin() + std::ptrdiff_t(i), args.end());
      break;
    }
    if (a == "--library") {
      if (i + 1 == args.size()) {
        p.error = "--library needs the path of a catalogue file";
        break;
      }
      // The next word is the path whatever it looks like, and a later --library replaces an
      // earlier one.
      p.library = args[++i];
    } else if (starts_with(a, "--library=")) {
      p.library = a.substr(10);
    } else {
      p.rest.push_back(a);
    }
  }
  if (p.error.empty() && p.library && p.library->empty()) p.error = "--library needs the path of a catalogue file";
  return p;
}

bool is_link_option(const std::string& a) {
  return a == "--midi" || starts_with(a, "--midi=") || a == "--emulate" || starts_with(a, "--emulate=");
}

// The browser: no command word, only the options that choose the MIDI side.
int open_browser(const library_context& c, const std::vector<std::string>& words, const library_screen_host& host) {
  std::vector<std::string> link_options;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& a = words[i];
    if (!is_link_option(a)) return usage_error(c, "", "unknown library command or option " + a);
    link_options.push_back(a);
    if (a == "--midi" && i + 1 < words.size()) link_options.push_back(words[++i]);
  }
  if (!host.open_browser) {
    report(c, "library: the browser needs the full-screen program");
    return status_failed;
  }
  std::unique_ptr<catalogue> cat;
  try {
    cat = std::make_unique<catalogue>(open_catalogue_file(c.catalogue_path, catalogue_use::read, c.wait));
  } catch (const library_error& e) {
    report(c, e.what());
    return status_failed;
  }
  return host.open_browser(link_options, *cat);
}

}  // namespace

int run_library_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err,
                        const library_screen_host& host) {
  library_context c;
  c.out = out;
  c.err = err;
  c.catalogue_path = default_library_path().value_or("");
  return run_library_command(c, args, host);
}

int run_library_command(const library_context& base, const std::vector<std::string>& args,
                        const library_screen_host& host) {
  library_context c = base;
  const parsed_words p = take_library_option(args);
  if (!p.error.empty()) return usage_error(c, "", p.error);
  if (p.library) c.catalogue_path = *p.library;

  // Comes before the path check, so help prints even where no catalogue path can be found. Help
  // words after a command are left to that command.
  if (!p.rest.empty() && is_help(p.rest.front())) {
    std::fputs(library_help().c_str(), c.out);
    return status_ok;
  }
  if (c.catalogue_path.empty()) {
    report(c, "library: no place for the catalogue: set HOME or XDG_DATA_HOME, or give --library PATH");
    return status_failed;
  }
  // From here on there is a command word, so front() and begin() + 1 below are valid.
  if (p.rest.empty() || starts_with(p.rest.front(), "-")) return open_browser(c, p.rest, host);

  const std::string& command = p.rest.front();
  const std::vector<std::string> words(p.rest.begin() + 1, p.rest.end());
  if (command == "add") return add(c, words);
  if (command == "list") return list(c, words);
  if (command == "build") return build(c, words);
  if (command == "remove") return remove(c, words);
  if (command == "forget") return forget(c, words);
  return usage_error(c, "", "unknown library command " + command);
}

}  // namespace k1
