// k1tonquill info FILE [--json]
#include <string>
#include <vector>

#include "cli/bank_description.h"
#include "cli/command.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/printable_text.h"
#include "cli/slot_argument.h"
#include "platform/text/json_text.h"

namespace k1 {
namespace {

// One patch as both listings and the final count of bad records use it, so each checksum is worked
// out once.
struct patch_line {
  patch_place place;
  std::string name;
  bool checksum_ok = false;
};

// Goes block by block and, within a block, by record index. This order is also what makes a bad
// record the "first" one in run_info's message.
std::vector<patch_line> patches_in_viewer_order(const bank_image& image) {
  std::vector<patch_line> out;
  for (size_t b = 0; b < image.blocks.size(); ++b) {
    for (int i = 0; i < records_per_block; ++i) {
      const patch_place place{b, i};
      out.push_back({place, image.patch_name(b, i), patch_record_checksum_holds(image.record(b, i))});
    }
  }
  return out;
}

void print_text(output_stream& out, const std::string& file, const bank_image& image,
                const std::vector<patch_line>& patches) {
  // The name comes from the command line and may hold control bytes, which are taken out before it
  // is printed as text. The JSON listing passes it through json_string instead.
  out.write(without_control_bytes(file) + ": " + bank_description(image) + "\n");
  for (const patch_line& p : patches) {
    out.write(place_name(image, p.place) + "  " + printable_name(p.name) + "  " +
              (p.checksum_ok ? "ok" : "bad checksum") + "\n");
  }
}

// One object; a patch a line, so two listings compare line by line.
void print_json(output_stream& out, const std::string& file, const bank_image& image,
                const std::vector<patch_line>& patches) {
  std::string banks;
  for (size_t b = 0; b < image.blocks.size(); ++b) {
    if (b > 0) banks += ",";
    banks += json_string(std::string(1, block_letter(image, b)));
  }
  // Leaves the object and its patches array open; the last write of this function closes both.
  out.write("{\"schema\":1,\"file\":" + json_string(file) + ",\"kind\":" + json_string(bank_kind_word(image)) +
            ",\"memory\":" + json_string(memory_word(image)) + ",\"banks\":[" + banks + "],\"patches\":[\n");
  for (size_t i = 0; i < patches.size(); ++i) {
    const patch_line& p = patches[i];
    // JSON allows no comma after the last element, so with two patches the first line ends in "},"
    // and the second in "}".
    out.write("{\"bank\":" + json_string(std::string(1, block_letter(image, p.place.block))) +
              ",\"slot\":" + json_string(slot_name(p.place.index)) + ",\"name\":" + json_string(trimmed_name(p.name)) +
              ",\"checksum_ok\":" + (p.checksum_ok ? "true" : "false") + "}" + (i + 1 < patches.size() ? "," : "") +
              "\n");
  }
  out.write("]}\n");
}

}  // namespace

int run_info(command_context& c, const parsed_arguments& a) {
  const std::string& file = a.positionals[0];
  const bank_image image = read_bank_input(c, file);
  const std::vector<patch_line> patches = patches_in_viewer_order(image);
  if (a.has("--json")) {
    print_json(c.out, file, image, patches);
  } else {
    print_text(c.out, file, image, patches);
  }
  int bad = 0;
  const patch_line* first_bad = nullptr;
  for (const patch_line& p : patches) {
    if (p.checksum_ok) continue;
    if (!first_bad) first_bad = &p;
    ++bad;
  }
  if (first_bad) {
    fail_file(file, std::to_string(bad) + (bad == 1 ? " record fails its checksum" : " records fail their checksum") +
                        " (" + place_name(image, first_bad->place) + (bad == 1 ? ")" : " first)"));
  }
  return exit_status::success;
}

}  // namespace k1
