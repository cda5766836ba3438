// k1tonquill library [--library PATH] [--at K1SLOT] [--channel N]
// [--midi PORT | --emulate[=OPTIONS]]:
// the library's browser, on the full screen main.cpp hands over.
#include <exception>
#include <string>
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

}  // namespace

int run_library_browser(command_context& c, const parsed_arguments& a) {
  const std::string path = catalogue_path_of("library", a);
  const browser_start start{
      .link_options = link_options_of(a), .audition_at = audition_at_of(a), .audition_channel = audition_channel_of(a)};
  if (!c.open_browser) fail_file("library", "the browser needs the full-screen program");
  return with_catalogue_failures(path, [&] {
    catalogue cat(open_catalogue(c, path, catalogue_use::read));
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
