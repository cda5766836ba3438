// k1tonquill library list [--search TEXT] [--kind single|multi]
// [--tag TAG]... [--group NAME] [--all] [--json]: the patches by name (or
// in the group's order), as text or JSON.
#include "cli/catalogue_access.h"
#include "cli/commands.h"
#include "cli/printable_text.h"
#include "library/sqlite_transaction.h"
#include "platform/text/json_text.h"

namespace k1 {
namespace {

std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string right_aligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The name as the record holds it: a line shows each byte that is not
// printable ASCII as '?', JSON writes it as `info --json` does.
std::string name_of(catalogue& cat, patch_id id) {
  const std::optional<std::vector<uint8_t>> record = cat.record(id);
  return record ? patch_name_bytes(*record) : std::string();
}

std::string text_line(const patch_summary& s, const std::string& name, const std::vector<patch_place>& places) {
  std::string line = right_aligned(std::to_string(s.id), 6) + "  " + padded(kind_word(s.kind), 6) + "  " +
                     padded(printable_name(name), 10) + "  ";
  if (places.empty()) return line + "(no place)\n";
  const std::string indent(6 + 2 + 6 + 2 + 10 + 2, ' ');
  for (size_t i = 0; i < places.size(); ++i) {
    const patch_place& p = places[i];
    if (i > 0) line += indent;
    line += without_control_bytes(p.path) + " " + p.bank + ":" + p.slot + "\n";
  }
  return line;
}

std::string json_object(const patch_summary& s, const std::string& name, const std::vector<patch_place>& places,
                        const std::vector<patch_tag>& tags) {
  std::string line = "{\"id\":" + std::to_string(s.id) + ",\"name\":" + json_string(name) +
                     ",\"kind\":" + json_string(kind_word(s.kind)) + ",\"places\":[";
  for (size_t i = 0; i < places.size(); ++i) {
    const patch_place& p = places[i];
    if (i > 0) line += ",";
    line += "{\"path\":" + json_string(p.path) + ",\"bank\":" + json_string(p.bank) +
            ",\"slot\":" + json_string(p.slot) + ",\"added\":" + json_string(p.added) +
            ",\"memory\":" + (p.memory().empty() ? std::string("null") : json_string(p.memory())) + "}";
  }
  line += "],\"tags\":[";
  for (size_t i = 0; i < tags.size(); ++i) line += (i > 0 ? "," : "") + json_string(tags[i].name);
  return line + "],\"favourite\":" + (s.favourite ? "true" : "false") + ",\"hidden\":" + (s.hidden ? "true" : "false") +
         "}";
}

patch_filter filter_of(const parsed_arguments& a) {
  patch_filter filter;
  if (const auto search = a.options.find("--search"); search != a.options.end()) filter.text = search->second;
  filter.tags = a.values_of("--tag");
  if (const auto group = a.options.find("--group"); group != a.options.end()) filter.group = group->second;
  filter.hidden = a.has("--all") ? hidden_patches::included : hidden_patches::left_out;
  if (const auto kind = a.options.find("--kind"); kind != a.options.end()) {
    if (kind->second == "single") {
      filter.kind = patch_kind::single;
    } else if (kind->second == "multi") {
      filter.kind = patch_kind::multi;
    } else {
      fail_usage_of("library list", "--kind is single or multi, not " + kind->second);
    }
  }
  return filter;
}

}  // namespace

int run_library_list(command_context& c, const parsed_arguments& a) {
  const patch_filter filter = filter_of(a);
  const bool json = a.has("--json");
  const std::string path = catalogue_path_of("library list", a);
  return with_catalogue_failures(path, [&] {
    catalogue cat(open_catalogue(c, path, catalogue_use::read));
    sqlite_transaction snapshot(cat.db(), transaction_kind::read);
    const std::vector<patch_id> ids = cat.search(filter);
    if (json) c.out.write("[");
    bool first = true;
    for (const patch_id id : ids) {
      const std::optional<patch_summary> s = cat.summary(id);
      if (!s) continue;
      const std::vector<patch_place> places = cat.places(id);
      const std::string name = name_of(cat, id);
      if (json) {
        c.out.write((first ? "\n" : ",\n") + json_object(*s, name, places, cat.tags_of(id)));
      } else {
        c.out.write(text_line(*s, name, places));
      }
      first = false;
    }
    if (json) c.out.write(first ? "]\n" : "\n]\n");
    return exit_status::success;
  });
}

}  // namespace k1
