/*
 * Runs the library command straight on the process's stdio streams when both are there, and
 * otherwise on two kept streams. In the second case nothing is passed on until the command has
 * returned, and all its output then comes before its errors.
 */
#include "cli/library_words.h"

#include "library/library_command.h"
#include "platform/pc/kept_stream.h"

namespace k1 {

int run_library_words(command_context& c, std::span<const std::string> words) {
  const std::vector<std::string> args(words.begin(), words.end());
  const library_screen_host no_screens;
  const library_screen_host& screens = c.screens != nullptr ? *c.screens : no_screens;
  if (c.stdio_out != nullptr && c.stdio_err != nullptr) {
    const int status = run_library_command(args, c.stdio_out, c.stdio_err, screens);
    // Pushes out what stdio still buffers, so it is not overtaken by later writes that bypass
    // these streams.
    std::fflush(c.stdio_out);
    std::fflush(c.stdio_err);
    return status;
  }
  kept_stream out;
  kept_stream err;
  const int status = run_library_command(args, out.file(), err.file(), screens);
  c.out.write(out.text());
  c.err.write(err.text());
  return status;
}

}  // namespace k1
