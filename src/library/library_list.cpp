// `library list`: the patches by name, as text or JSON.
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "platform/text/json_text.h"
#include "library/library_commands.h"
#include "library/library_error.h"
#include "library/sqlite_transaction.h"

namespace k1::library_commands {
namespace {

// Characters, not bytes: a name may hold a screen glyph of several bytes.
std::string padded(const std::string& text, size_t width) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a two-byte "é"
  // adds 1.
  size_t shown = 0;
  for (const char ch : text)
    if ((uint8_t(ch) & 0xC0) != 0x80) ++shown;
  // Longer text is returned uncut; without this test the unsigned subtraction would wrap to a huge
  // width.
  return shown >= width ? text : text + std::string(width - shown, ' ');
}

void print_text_line(std::FILE* out, const patch_summary& s, const std::vector<patch_place>& places) {
  const std::string head = std::to_string(s.id);
  std::fprintf(out, "%6s  %-6s  %s  ", head.c_str(), kind_word(s.kind), padded(s.name, 10).c_str());
  if (places.empty()) {
    std::fputs("(no place)\n", out);
    return;
  }
  // These are the column widths and gaps of the format above, 28 in all, so second and later
  // places line up under the first. Change both together.
  const std::string indent(6 + 2 + 6 + 2 + 10 + 2, ' ');
  for (size_t i = 0; i < places.size(); ++i) {
    const patch_place& p = places[i];
    if (i > 0) std::fputs(indent.c_str(), out);
    std::fprintf(out, "%s %s %s\n", p.path.c_str(), p.bank.c_str(), p.slot.c_str());
  }
}

// Writes no line end or separator; list puts those around each object.
void print_json_object(std::FILE* out, const patch_summary& s, const std::vector<patch_place>& places) {
  std::string line = "{\"id\":" + std::to_string(s.id) + ",\"name\":" + json_string(s.name) +
                     ",\"kind\":" + json_string(kind_word(s.kind)) + ",\"places\":[";
  for (size_t i = 0; i < places.size(); ++i) {
    const patch_place& p = places[i];
    if (i > 0) line += ",";
    line += "{\"path\":" + json_string(p.path) + ",\"bank\":" + json_string(p.bank) +
            ",\"slot\":" + json_string(p.slot) + ",\"added\":" + json_string(p.added) + "}";
  }
  line += "]}";
  std::fputs(line.c_str(), out);
}

}  // namespace

// Reads its words by hand because split_words knows only flags without values. Every usage error
// returns before the catalogue is opened.
int list(const library_context& c, const std::vector<std::string>& words) {
  patch_filter filter;
  bool json = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (is_help(w)) {
      std::fputs(list_help().c_str(), c.out);
      return status_ok;
    }
    if (w == "--json") {
      json = true;
    } else if (w == "--search" || w == "--kind") {
      if (i + 1 == words.size()) return usage_error(c, "list", w + " needs a value");
      // Takes the next word whatever it is: "--search --json" looks for the text "--json" and
      // leaves the output as text.
      const std::string& value = words[++i];
      if (w == "--search") {
        filter.text = value;
      } else if (value == "single") {
        filter.kind = patch_kind::single;
      } else if (value == "multi") {
        filter.kind = patch_kind::multi;
      } else {
        return usage_error(c, "list", "--kind is single or multi, not " + value);
      }
    } else if (w.rfind("--search=", 0) == 0) {
      // 9 is the length of "--search=". Nothing after it gives an empty search text.
      filter.text = w.substr(9);
    } else {
      return usage_error(c, "list", "unknown word " + w);
    }
  }

  return reporting_failures(c, [&] {
    catalogue cat(open_catalogue_file(c.catalogue_path, catalogue_use::read, c.wait));
    // Holds one read transaction over the search and the lookups that follow, so a writer in
    // another process cannot change the catalogue between an id and its places.
    sqlite_transaction snapshot(cat.db(), transaction_kind::read);
    const std::vector<patch_id> ids = cat.search(filter);
    if (json) std::fputs("[", c.out);
    bool first = true;
    for (const patch_id id : ids) {
      const std::optional<patch_summary> s = cat.summary(id);
      if (!s) continue;
      const std::vector<patch_place> places = cat.places(id);
      if (json) {
        // The separator goes before each object, so the last one has no comma after it. `first`
        // changes only once something is printed, so a skipped id leaves no stray comma.
        std::fputs(first ? "\n" : ",\n", c.out);
        print_json_object(c.out, *s, places);
      } else {
        print_text_line(c.out, *s, places);
      }
      first = false;
    }
    // With no patches printed, the output is "[]" on one line.
    if (json) std::fputs(first ? "]\n" : "\n]\n", c.out);
    // Output that went nowhere (a full disk, a closed pipe) is no list.
    if (std::fflush(c.out) != 0 || std::ferror(c.out)) return status_failed;
    return status_ok;
  });
}

}  // namespace k1::library_commands
