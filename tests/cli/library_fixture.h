#pragma once
// The library's commands run through the command table with their output
// caught, and the catalogue's whole contents as text to compare before
// and after.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "library/catalogue.h"
#include "library/sqlite_database.h"
#include "support/data_home.h"
#include "support/patch_banks.h"

namespace k1::testing {

// What a run of a library command is given besides its words.
struct library_context {
  busy_wait wait = busy_wait::system();
  std::function<std::string()> now;
  std::function<void(const std::string& path)> after_each_file;
  size_t out_room = std::string::npos;  // standard output fails past it
  browser_door open_browser;            // null: no full screen
  std::string catalogue_path;           // empty: the test's own
  input_source* in = nullptr;           // what "-" reads
};

class library_test : public ::testing::Test {
 protected:
  std::string catalogue_path() const { return (dir.path() / "library.sqlite").string(); }
  // Writes a file below the test directory; its canonical path.
  std::string write(const std::string& name, const bytes& content) const {
    return std::filesystem::canonical(dir.write(name, content)).string();
  }
  bytes read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // A context with a fixed clock for dates.
  library_context context() const {
    library_context c;
    c.now = [this] { return now; };
    return c;
  }
  // `k1tonquill library --library=CATALOGUE ARGS...`, in the test directory.
  command_result run(const std::vector<std::string>& args) { return run_with(context(), args); }
  command_result run_with(const library_context& l, const std::vector<std::string>& args) {
    const std::string catalogue = l.catalogue_path.empty() ? catalogue_path() : l.catalogue_path;
    std::vector<std::string> words = {"library", "--library=" + catalogue};
    words.insert(words.end(), args.begin(), args.end());
    return run_tool(l, words);
  }
  // Any subcommand, `words` as typed after the program's name.
  command_result run_tool(const library_context& l, const std::vector<std::string>& words) {
    file_system files(dir.path(), name_rule::exact);
    captured_output out;
    out.room = l.out_room;
    captured_output err;
    command_context c{files, out, err};
    c.catalogue_wait = &l.wait;
    c.now = l.now;
    c.after_each_file = l.after_each_file;
    c.open_browser = l.open_browser;
    c.in = l.in;
    const int status = run_subcommand(*find_subcommand(words.at(0)), std::span(words).subspan(1), c);
    return {status, out.text, err.text};
  }

  // Every row of every table, in order: two runs that leave the same text
  // left the same catalogue.
  std::string contents() const { return contents_of(catalogue_path()); }
  static std::string contents_of(const std::string& path) {
    sqlite_database db(path, open_mode::read_only);
    std::string out;
    const auto dump = [&](const std::string& title, const char* sql, int columns) {
      out += title + "\n";
      sqlite_statement s = db.prepare(sql);
      while (s.step()) {
        for (int i = 0; i < columns; ++i)
          out += i == columns - 1 && title == "patch" ? hex(s.column_blob(i)) : s.column_text(i) + "|";
        out += "\n";
      }
    };
    dump("patch", "SELECT id, kind, folded, hash, favourite, hidden, record FROM patch ORDER BY id", 7);
    dump("bank_file", "SELECT id, path, added FROM bank_file ORDER BY id", 3);
    dump("place", "SELECT file_id, bank, slot, patch_id FROM place ORDER BY file_id, bank, slot", 4);
    dump("tag", "SELECT tag_id, patch_id, automatic FROM patch_tag ORDER BY tag_id, patch_id", 3);
    dump("sequence", "SELECT name, seq FROM sqlite_sequence ORDER BY name", 2);
    return out;
  }

  temp_dir dir;
  // The default catalogue (where a --force save journals): the test's own.
  temp_dir data_home;
  scoped_data_home data_home_set{data_home.path()};
  std::string now = "2024-05-01T10:00:00Z";

 private:
  static std::string hex(const std::vector<uint8_t>& b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t x : b) {
      out += digits[x >> 4];
      out += digits[x & 15];
    }
    return out;
  }
};

// The patches named `name` exactly, in any case: a search finds every
// name holding its words.
inline std::vector<patch_id> ids_named(catalogue& cat, const std::string& name) {
  std::vector<patch_id> ids = cat.search(patch_filter::words(name));
  std::erase_if(ids, [&](patch_id id) { return folded_text(cat.summary(id)->name) != folded_text(name); });
  return ids;
}

}  // namespace k1::testing
