// k1tonquill library [--library PATH] [--at K1SLOT] [--channel N]
// [--midi PORT | --emulate[=OPTIONS]]:
// the library's browser, on the full screen main.cpp hands over.
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "cli/audition_options.h"
#include "cli/catalogue_access.h"
#include "cli/commands.h"

namespace k1 {
namespace {

// The options that choose the MIDI side, as the full screen reads them.
std::vector<std::string> link_options_of(const parsed_arguments& a) {
  std::vector<std::string> options;
  if (const auto midi = a.options.find("--midi"); midi != a.options.end()) {
    options.insert(options.end(), {"--midi", midi->second});
  }
  if (const auto emulate = a.options.find("--emulate"); emulate != a.options.end()) {
    options.push_back(emulate->second.empty() ? "--emulate" : "--emulate=" + emulate->second);
  }
  return options;
}

// The browser writes tags, marks and groups: an existing catalogue is
// opened to write (an older one brought up) where it can be, else to read.
std::unique_ptr<sqlite_database> open_for_browser(const command_context& c, const std::string& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    try {
      return open_catalogue(c, path, catalogue_use::write);
    } catch (const library_error&) {
    } catch (const sqlite_error&) {
    }
  }
  return open_catalogue(c, path, catalogue_use::read);
}

}  // namespace

int run_library_browser(command_context& c, const parsed_arguments& a) {
  const std::string path = catalogue_path_of("library", a);
  const browser_start start{
      .link_options = link_options_of(a), .audition_at = audition_at_of(a), .audition_channel = audition_channel_of(a)};
  if (!c.open_browser) fail_file("library", "the browser needs the full-screen program");
  return with_catalogue_failures(path, [&] {
    catalogue cat(open_for_browser(c, path));
    try {
      return c.open_browser(start, cat);
    } catch (const command_failure&) {
      throw;
    } catch (const library_error&) {
      throw;
    } catch (const sqlite_error&) {
      throw;
    } catch (const std::exception& e) {
      // Its failures name what failed (the browser's terminal).
      throw command_failure(command_failure::kind::file, e.what());
    }
  });
}

}  // namespace k1
