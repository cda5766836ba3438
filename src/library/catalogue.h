#pragma once
// The patch catalogue: every patch once, with every place it was seen.
// Every operation works in the caller's transaction where it writes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/patch_source.h"
#include "library/sqlite_database.h"

namespace k1 {

using patch_id = long long;

// The file a patch fetched from the K1 itself is placed in, at its slot.
constexpr const char* k1_place_path = "(K1)";

// Where a patch was seen: a file (a bank file, a .syx file, or "(K1)"
// for a patch fetched from the K1 itself) and a slot in the K1's spelling.
struct patch_place {
  std::string path;   // absolute, canonical
  std::string bank;   // I i E e MI ME; M for a Multi of unknown memory
  std::string slot;   // A-1 .. D-8
  std::string added;  // ISO 8601, UTC
  bool operator==(const patch_place&) const = default;
  // "internal", "external", or empty when not known.
  std::string memory() const { return memory_of_bank(bank); }
};

struct patch_summary {
  patch_id id = 0;
  std::string name;  // UTF-8, trailing blanks removed
  patch_kind kind = patch_kind::single;
  int places = 0;
  bool favourite = false;
  bool hidden = false;
};

struct patch_tag {
  std::string name;  // lower case
  bool automatic = false;
  bool operator==(const patch_tag&) const = default;
};

// A tag or a group with the number of patches in it.
struct counted_name {
  std::string name;
  long long count = 0;
  bool operator==(const counted_name&) const = default;
};

// What adding one file did.
struct file_added {
  int patches = 0;       // records the file holds
  int new_patches = 0;   // of them, not in the catalogue before
  bool changed = false;  // the file's places were new or replaced
};

// What taking in a bank did, or why its bytes are no bank to take in.
struct bank_added {
  file_added added;
  std::string refusal;  // empty when taken in
  bool ok() const { return refusal.empty(); }
};

// Which patches a search names: every word of the text (split at blanks)
// somewhere in the name, in any case; optionally one kind, tags that must
// all be there, one group (then in its order). Hidden patches only when
// asked for.
enum class hidden_patches { left_out, included, only };
struct patch_filter {
  std::string text;  // UTF-8; empty matches every name
  std::optional<patch_kind> kind;
  std::vector<std::string> tags;
  std::optional<std::string> group;
  hidden_patches hidden = hidden_patches::included;
  bool favourites_first = false;

  static patch_filter words(std::string text) {
    patch_filter f;
    f.text = std::move(text);
    return f;
  }
};

class catalogue {
 public:
  explicit catalogue(std::unique_ptr<sqlite_database> db);
  ~catalogue();
  catalogue(const catalogue&) = delete;
  catalogue& operator=(const catalogue&) = delete;

  sqlite_database& db() { return *db_; }
  const sqlite_database& db() const { return *db_; }

  // Takes in the blocks of the file at `path` (absolute, canonical). The
  // same contents as before change nothing; other contents replace the
  // file's places. Patches stay when their places go: remove drops them.
  // A new patch gets the tags its name gives unless `automatic_tags` is false.
  file_added add_file(const std::string& path, const std::vector<patch_block>& blocks, const std::string& added,
                      bool automatic_tags = true);
  // The records into their slots of `path`, its other places kept: where
  // patches fetched one at a time from the K1 are placed.
  file_added add_places(const std::string& path, const std::vector<patch_block>& blocks, const std::string& added);
  // The same for a bank file's bytes held in memory, as found at `path`:
  // what `library add` read and what `receive --library` saved.
  bank_added add_bank(const std::string& path, std::span<const uint8_t> bank_file, const std::string& added);

  // Patch ids by name (in lower case), kind, and the record's hash (then
  // id): the order of every list; a group's in its order.
  std::vector<patch_id> search(const patch_filter& filter);
  bool exists(patch_id id);

  // Tags, in lower case whatever case they come in. Each false when the
  // patch does not have the tag (or has it already).
  bool add_tag(patch_id id, const std::string& tag, bool automatic = false);
  bool remove_tag(patch_id id, const std::string& tag);
  // The automatic tags of the patches, of every patch when `ids` is empty.
  int remove_automatic_tags(const std::vector<patch_id>& ids);
  std::vector<patch_tag> tags_of(patch_id id);
  std::vector<counted_name> tag_counts();

  // Both false when the id is not in the catalogue.
  bool set_favourite(patch_id id, bool on);
  bool set_hidden(patch_id id, bool on);

  // A group's patches replaced (or appended to), in the order given.
  void set_group(const std::string& name, const std::vector<patch_id>& ids, bool append);
  bool delete_group(const std::string& name);
  std::optional<std::vector<patch_id>> group(const std::string& name);
  std::vector<counted_name> groups();
  std::vector<std::string> groups_of(patch_id id);
  std::optional<patch_summary> summary(patch_id id);
  std::vector<patch_place> places(patch_id id);
  // The record bytes, checksum byte last.
  std::optional<std::vector<uint8_t>> record(patch_id id);
  long long patch_count();

  // Both false when the id or the file is not in the catalogue.
  bool remove(patch_id id);
  // Drops the file's places and the patches left with none; the number of
  // places dropped (0: the file was not in the catalogue) and patches gone.
  struct forgotten {
    int places = 0;
    int patches = 0;
  };
  forgotten forget_file(const std::string& path);

 private:
  std::optional<patch_id> file_id(const std::string& path);
  // The ids a search finds, each with whether it is a favourite.
  std::vector<std::pair<patch_id, bool>> search_rows(const patch_filter& filter);
  // The patch of the record, stored when new (with its automatic tags).
  patch_id stored_patch(patch_kind kind, const std::vector<uint8_t>& record, bool automatic_tags, file_added& result);
  struct statements;
  std::unique_ptr<sqlite_database> db_;
  std::unique_ptr<statements> s_;
};

// A tag as the catalogue keeps it: lower case, no blanks around; empty
// when nothing is left.
std::string tag_text(std::string_view text);

// The name of a patch as the catalogue keeps it: the record's first 10
// bytes shown as on the PC screen, trailing blanks removed.
std::string patch_name_text(std::span<const uint8_t> record);
// The record's first 10 bytes as they stand, trailing blanks removed.
std::string patch_name_bytes(std::span<const uint8_t> record);
// Lower case for A to Z only: the K1's names are ASCII.
std::string folded_text(std::string_view text);
// The time now as the catalogue writes it: 2024-05-01T10:00:00Z.
std::string utc_timestamp_now();

}  // namespace k1
