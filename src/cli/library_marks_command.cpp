// k1tonquill library tag/untag/tags and favourite/unfavourite/hide/unhide:
// marks on patches, each run in one transaction.
#include <algorithm>

#include "cli/catalogue_access.h"
#include "cli/commands.h"
#include "cli/printable_text.h"
#include "library/category_tags.h"
#include "library/sqlite_transaction.h"

namespace k1 {
namespace {

std::string right_aligned(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string patches_text(size_t n) { return std::to_string(n) + (n == 1 ? " patch" : " patches"); }

// The ids of the words from `first` on, each once, in the order given.
std::vector<patch_id> ids_of(std::string_view command, const std::vector<std::string>& words, size_t first) {
  std::vector<patch_id> ids;
  for (size_t i = first; i < words.size(); ++i) {
    const patch_id id = patch_id_argument(command, words[i]);
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// `work` on the catalogue in one write transaction, after every id is
// known to be there: one unknown id changes nothing.
template <typename Work>
void on_patches(const command_context& c, const std::string& path, const std::vector<patch_id>& ids, Work work) {
  with_catalogue_failures(path, [&] {
    catalogue cat(open_catalogue(c, path, catalogue_use::write));
    sqlite_transaction t(cat.db());
    for (const patch_id id : ids) {
      if (!cat.exists(id)) fail_file(path, "no patch with id " + std::to_string(id) + " (nothing changed)");
    }
    work(cat);
    t.commit();
  });
}

std::string checked_tag(std::string_view command, const std::string& word) {
  const std::string tag = tag_text(word);
  if (tag.empty()) fail_usage_of(command, "a tag is not empty");
  if (std::any_of(tag.begin(), tag.end(), [](char ch) { return uint8_t(ch) < 0x20 || ch == 0x7F; })) {
    fail_usage_of(command, "a tag holds no control character");
  }
  return tag;
}

int set_mark(command_context& c, const parsed_arguments& a, std::string_view command, bool favourite, bool on) {
  const std::vector<patch_id> ids = ids_of(command, a.positionals, 0);
  const std::string path = catalogue_path_of(command, a);
  on_patches(c, path, ids, [&](catalogue& cat) {
    for (const patch_id id : ids) favourite ? cat.set_favourite(id, on) : cat.set_hidden(id, on);
  });
  const char* what = favourite ? (on ? "marked favourite" : "no longer favourite") : (on ? "hidden" : "shown again");
  c.out.write(patches_text(ids.size()) + " " + what + "\n");
  return exit_status::success;
}

}  // namespace

int run_library_tag(command_context& c, const parsed_arguments& a) {
  const std::string tag = checked_tag("library tag", a.positionals.front());
  const std::vector<patch_id> ids = ids_of("library tag", a.positionals, 1);
  const std::string path = catalogue_path_of("library tag", a);
  on_patches(c, path, ids, [&](catalogue& cat) {
    for (const patch_id id : ids) cat.add_tag(id, tag);
  });
  c.out.write(patches_text(ids.size()) + " tagged " + without_control_bytes(tag) + "\n");
  return exit_status::success;
}

int run_library_untag(command_context& c, const parsed_arguments& a) {
  const std::string path = catalogue_path_of("library untag", a);
  if (a.has("--auto")) {
    const std::vector<patch_id> ids = ids_of("library untag", a.positionals, 0);
    int removed = 0;
    on_patches(c, path, ids, [&](catalogue& cat) { removed = cat.remove_automatic_tags(ids); });
    c.out.write(std::to_string(removed) + (removed == 1 ? " automatic tag" : " automatic tags") + " removed\n");
    return exit_status::success;
  }
  if (a.positionals.size() < 2) fail_usage_of("library untag", "TAG and at least one ID, or --auto");
  const std::string tag = checked_tag("library untag", a.positionals.front());
  const std::vector<patch_id> ids = ids_of("library untag", a.positionals, 1);
  int removed = 0;
  on_patches(c, path, ids, [&](catalogue& cat) {
    for (const patch_id id : ids) removed += cat.remove_tag(id, tag) ? 1 : 0;
  });
  c.out.write(patches_text(size_t(removed)) + " untagged " + without_control_bytes(tag) + "\n");
  return exit_status::success;
}

int run_library_tags(command_context& c, const parsed_arguments& a) {
  const std::string path = catalogue_path_of("library tags", a);
  return with_catalogue_failures(path, [&] {
    catalogue cat(open_catalogue(c, path, catalogue_use::read));
    sqlite_transaction snapshot(cat.db(), transaction_kind::read);
    std::string text;
    for (const counted_name& t : cat.tag_counts()) {
      text += right_aligned(std::to_string(t.count), 6) + "  " + without_control_bytes(t.name) + "\n";
    }
    c.out.write(text);
    return exit_status::success;
  });
}

int run_library_favourite(command_context& c, const parsed_arguments& a) {
  return set_mark(c, a, "library favourite", true, true);
}
int run_library_unfavourite(command_context& c, const parsed_arguments& a) {
  return set_mark(c, a, "library unfavourite", true, false);
}
int run_library_hide(command_context& c, const parsed_arguments& a) {
  return set_mark(c, a, "library hide", false, true);
}
int run_library_unhide(command_context& c, const parsed_arguments& a) {
  return set_mark(c, a, "library unhide", false, false);
}

std::string category_table_text() {
  std::string text =
      "Tags given at add by the words of a name (a word ending in digits counts\n"
      "also without them: Str2 is Str):\n\n";
  for (const category& cat : categories()) {
    std::string line = "  " + std::string(cat.tag);
    line.resize(12, ' ');
    std::string words;
    for (const char* w : cat.words) {
      std::string next = words.empty() ? w : words + ", " + w;
      if (line.size() + next.size() > 78) {
        text += line + words + ",\n";
        line = std::string(12, ' ');
        words = w;
      } else {
        words = next;
      }
    }
    text += line + words + "\n";
  }
  return text;
}

}  // namespace k1
