#include "library/catalogue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <tuple>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "library/category_tags.h"
#include "library/library_error.h"
#include "library/record_hash.h"
#include "library/row_check.h"
#include "platform/screen/cp437.h"

namespace k1 {
namespace {

std::string name_bytes(std::span<const uint8_t> record) {
  const size_t length = std::min<size_t>(record.size(), size_t(patch_name_length));
  return std::string(record.begin(), record.begin() + std::ptrdiff_t(length));
}

// The kind as the catalogue stores it: 0 a Single, 1 a Multi.
patch_kind kind_of(const std::string& stored) { return stored == "1" ? patch_kind::multi : patch_kind::single; }
long long stored_kind(patch_kind kind) { return kind == patch_kind::multi ? 1 : 0; }

// A row that fails its check ends the command before it goes anywhere.
void refuse_faulty(const sqlite_database& db, patch_id id, const std::string& fault) {
  if (fault.empty()) return;
  throw library_error(db.path(), "is damaged: patch " + std::to_string(id) + " " + fault);
}

// A place as add compares it: bank, slot, patch.
using place_key = std::tuple<std::string, std::string, patch_id>;

}  // namespace

struct catalogue::statements {
  explicit statements(sqlite_database& db)
      : find_patch(db.prepare("SELECT id FROM patch WHERE folded = ?1 AND kind = ?2 AND hash = ?3 AND record = ?4")),
        insert_patch(db.prepare("INSERT INTO patch (kind, folded, hash, record) VALUES (?1, ?2, ?3, ?4)")),
        find_file(db.prepare("SELECT id FROM bank_file WHERE path = ?1")),
        insert_file(db.prepare("INSERT INTO bank_file (path, added) VALUES (?1, ?2)")),
        set_file_added(db.prepare("UPDATE bank_file SET added = ?2 WHERE id = ?1")),
        file_places(db.prepare("SELECT bank, slot, patch_id FROM place WHERE file_id = ?1 ORDER BY bank, slot")),
        delete_places(db.prepare("DELETE FROM place WHERE file_id = ?1")),
        insert_place(db.prepare("INSERT INTO place (file_id, bank, slot, patch_id) VALUES (?1, ?2, ?3, ?4)")),
        summary(db.prepare("SELECT kind, (SELECT count(*) FROM place WHERE patch_id = ?1), record, favourite, hidden "
                           "FROM patch WHERE id = ?1")),
        places(db.prepare("SELECT f.path, p.bank, p.slot, f.added FROM place p JOIN bank_file f ON f.id = p.file_id "
                          "WHERE p.patch_id = ?1 ORDER BY f.path, p.bank, p.slot")),
        record(db.prepare("SELECT kind, record FROM patch WHERE id = ?1")),
        exists(db.prepare("SELECT 1 FROM patch WHERE id = ?1")),
        remove(db.prepare("DELETE FROM patch WHERE id = ?1")),
        patches_of_file(db.prepare("SELECT DISTINCT patch_id FROM place WHERE file_id = ?1")),
        drop_file(db.prepare("DELETE FROM bank_file WHERE id = ?1")),
        drop_if_placeless(db.prepare("DELETE FROM patch WHERE id = ?1 AND NOT EXISTS "
                                     "(SELECT 1 FROM place WHERE patch_id = ?1)")),
        find_tag(db.prepare("SELECT id FROM tag WHERE name = ?1")),
        insert_tag(db.prepare("INSERT INTO tag (name) VALUES (?1)")),
        insert_patch_tag(
            db.prepare("INSERT OR IGNORE INTO patch_tag (tag_id, patch_id, automatic) VALUES (?1, ?2, ?3)")),
        delete_patch_tag(db.prepare("DELETE FROM patch_tag WHERE patch_id = ?1 AND tag_id = "
                                    "(SELECT id FROM tag WHERE name = ?2)")),
        tags_of(db.prepare("SELECT t.name, pt.automatic FROM patch_tag pt JOIN tag t ON t.id = pt.tag_id "
                           "WHERE pt.patch_id = ?1 ORDER BY t.name")),
        set_favourite(db.prepare("UPDATE patch SET favourite = ?2 WHERE id = ?1")),
        set_hidden(db.prepare("UPDATE patch SET hidden = ?2 WHERE id = ?1")),
        find_group(db.prepare("SELECT id FROM patch_group WHERE name = ?1")),
        insert_group(db.prepare("INSERT INTO patch_group (name) VALUES (?1)")),
        clear_group(db.prepare("DELETE FROM group_entry WHERE group_id = ?1")),
        last_position(db.prepare("SELECT coalesce(max(position), 0) FROM group_entry WHERE group_id = ?1")),
        insert_entry(db.prepare("INSERT INTO group_entry (group_id, position, patch_id) VALUES (?1, ?2, ?3)")),
        group_entries(db.prepare("SELECT patch_id FROM group_entry WHERE group_id = ?1 ORDER BY position")),
        delete_group(db.prepare("DELETE FROM patch_group WHERE name = ?1")),
        groups_of(db.prepare("SELECT DISTINCT g.name FROM group_entry e JOIN patch_group g ON g.id = e.group_id "
                             "WHERE e.patch_id = ?1 ORDER BY g.name")) {}
  sqlite_statement find_patch, insert_patch, find_file, insert_file, set_file_added, file_places, delete_places,
      insert_place, summary, places, record, exists, remove, patches_of_file, drop_file, drop_if_placeless, find_tag,
      insert_tag, insert_patch_tag, delete_patch_tag, tags_of, set_favourite, set_hidden, find_group, insert_group,
      clear_group, last_position, insert_entry, group_entries, delete_group, groups_of;
};

namespace {

// The one integer a statement bound and stepped gives, or nothing.
std::optional<long long> first_integer(sqlite_statement& q) {
  std::optional<long long> out;
  if (q.step()) out = q.column_integer(0);
  q.reset();
  return out;
}

// The words of a search: split at blanks, in lower case.
std::vector<std::string> search_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : folded_text(text) + " ") {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

}  // namespace

// The statements are prepared from db_, which is declared first. Members are destroyed in reverse
// order, so the statements go before their database; swapping the declarations would break both.
catalogue::catalogue(std::unique_ptr<sqlite_database> db)
    : db_(std::move(db)), s_(std::make_unique<statements>(*db_)) {}

// Defined here because unique_ptr needs the complete statements type to destroy it.
catalogue::~catalogue() = default;

std::optional<patch_id> catalogue::file_id(const std::string& path) {
  s_->find_file.reset();
  s_->find_file.bind(1, path);
  return first_integer(s_->find_file);
}

patch_id catalogue::stored_patch(patch_kind kind, const std::vector<uint8_t>& record, bool automatic_tags,
                                 file_added& result) {
  const long long hash = record_hash(record);
  const std::string folded = folded_text(patch_name_text(record));
  s_->find_patch.reset();
  s_->find_patch.bind(1, folded).bind(2, stored_kind(kind)).bind(3, hash).bind_blob(4, record);
  if (const std::optional<patch_id> found = first_integer(s_->find_patch)) return *found;
  s_->insert_patch.reset();
  s_->insert_patch.bind(1, stored_kind(kind)).bind(2, folded).bind(3, hash);
  s_->insert_patch.bind_blob(4, record).run();
  const patch_id id = db_->last_insert_rowid();
  ++result.new_patches;
  if (automatic_tags) {
    for (const std::string& tag : category_tags_of(patch_name_bytes(record))) add_tag(id, tag, true);
  }
  return id;
}

file_added catalogue::add_places(const std::string& path, const std::vector<patch_block>& blocks,
                                 const std::string& added) {
  file_added result;
  const std::optional<patch_id> known = file_id(path);
  patch_id file = 0;
  if (known) {
    file = *known;
  } else {
    s_->insert_file.reset();
    s_->insert_file.bind(1, path).bind(2, added).run();
    file = db_->last_insert_rowid();
  }
  sqlite_statement drop = db_->prepare("DELETE FROM place WHERE file_id = ?1 AND bank = ?2 AND slot = ?3");
  for (const patch_block& block : blocks) {
    for (const patch_record& r : block.records) {
      const patch_id id = stored_patch(block.kind, r.bytes, true, result);
      ++result.patches;
      drop.reset();
      drop.bind(1, file).bind(2, block.bank).bind(3, slot_name(r.slot)).run();
      s_->insert_place.reset();
      s_->insert_place.bind(1, file).bind(2, block.bank).bind(3, slot_name(r.slot)).bind(4, id).run();
      result.changed = true;
    }
  }
  s_->set_file_added.reset();
  s_->set_file_added.bind(1, file).bind(2, added).run();
  return result;
}

file_added catalogue::add_file(const std::string& path, const std::vector<patch_block>& blocks,
                               const std::string& added, bool automatic_tags) {
  file_added result;
  const std::optional<patch_id> known = file_id(path);
  patch_id file = 0;
  if (known) {
    file = *known;
  } else {
    s_->insert_file.reset();
    s_->insert_file.bind(1, path).bind(2, added).run();
    file = db_->last_insert_rowid();
  }

  std::vector<place_key> wanted;
  for (const patch_block& block : blocks) {
    for (const patch_record& r : block.records) {
      const patch_id id = stored_patch(block.kind, r.bytes, automatic_tags, result);
      ++result.patches;
      wanted.emplace_back(block.bank, slot_name(r.slot), id);
    }
  }
  std::sort(wanted.begin(), wanted.end());
  // One place holds one patch: of two records for one slot, the later.
  std::vector<place_key> unique;
  for (const place_key& p : wanted) {
    if (!unique.empty() && std::get<0>(unique.back()) == std::get<0>(p) &&
        std::get<1>(unique.back()) == std::get<1>(p)) {
      unique.back() = p;
    } else {
      unique.push_back(p);
    }
  }
  wanted = std::move(unique);

  std::vector<place_key> present;
  s_->file_places.reset();
  s_->file_places.bind(1, file);
  while (s_->file_places.step()) {
    present.emplace_back(s_->file_places.column_text(0), s_->file_places.column_text(1),
                         s_->file_places.column_integer(2));
  }
  s_->file_places.reset();
  std::sort(present.begin(), present.end());
  if (present == wanted && known) return result;

  result.changed = true;
  s_->set_file_added.reset();
  s_->set_file_added.bind(1, file).bind(2, added).run();
  s_->delete_places.reset();
  s_->delete_places.bind(1, file).run();
  for (const place_key& p : wanted) {
    s_->insert_place.reset();
    s_->insert_place.bind(1, file).bind(2, std::get<0>(p)).bind(3, std::get<1>(p)).bind(4, std::get<2>(p)).run();
  }
  return result;
}

std::vector<patch_id> catalogue::search(const patch_filter& filter) {
  std::vector<std::pair<patch_id, bool>> found = search_rows(filter);
  // Favourites first, each part in the index's order: moved here, where
  // an ORDER BY would sort every row.
  if (filter.favourites_first && !filter.group) {
    std::stable_partition(found.begin(), found.end(), [](const auto& row) { return row.second; });
  }
  std::vector<patch_id> ids;
  ids.reserve(found.size());
  for (const auto& row : found) ids.push_back(row.first);
  return ids;
}

std::vector<std::pair<patch_id, bool>> catalogue::search_rows(const patch_filter& filter) {
  const std::vector<std::string> words = search_words(filter.text);
  std::vector<std::string> tags;
  for (const std::string& t : filter.tags) tags.push_back(tag_text(t));
  std::string sql = filter.group ? "SELECT p.id, p.favourite = 1 FROM group_entry e JOIN patch_group g ON "
                                   "g.id = e.group_id JOIN patch p ON p.id = e.patch_id WHERE g.name = ?1"
                                 : "SELECT p.id, p.favourite = 1 FROM patch p WHERE 1";
  int index = filter.group ? 2 : 1;
  for (size_t i = 0; i < words.size(); ++i) sql += " AND instr(p.folded, ?" + std::to_string(index++) + ") > 0";
  if (filter.kind) sql += " AND p.kind = ?" + std::to_string(index++);
  for (size_t i = 0; i < tags.size(); ++i) {
    sql += " AND p.id IN (SELECT pt.patch_id FROM patch_tag pt JOIN tag t ON t.id = pt.tag_id WHERE t.name = ?" +
           std::to_string(index++) + ")";
  }
  // A mark that is neither is not taken for either: the row's check names it.
  if (filter.hidden == hidden_patches::left_out) sql += " AND p.hidden <> 1";
  if (filter.hidden == hidden_patches::only) sql += " AND p.hidden <> 0";
  // By name, kind and hash as the index holds them: patches of one name
  // and kind in no order a user chose, the same each time.
  sql += filter.group ? " ORDER BY e.position" : " ORDER BY p.folded, p.kind, p.hash, p.hidden, p.favourite, p.id";
  sqlite_statement q = db_->prepare(sql);
  index = 1;
  if (filter.group) q.bind(index++, *filter.group);
  for (const std::string& w : words) q.bind(index++, w);
  if (filter.kind) q.bind(index++, stored_kind(*filter.kind));
  for (const std::string& t : tags) q.bind(index++, t);
  std::vector<std::pair<patch_id, bool>> rows;
  while (q.step()) rows.emplace_back(q.column_integer(0), q.column_integer(1) == 1);
  return rows;
}

bool catalogue::exists(patch_id id) {
  s_->exists.reset();
  s_->exists.bind(1, id);
  return first_integer(s_->exists).has_value();
}

std::optional<patch_summary> catalogue::summary(patch_id id) {
  sqlite_statement& q = s_->summary;
  q.reset();
  q.bind(1, id);
  std::optional<patch_summary> out;
  if (q.step()) {
    const std::string kind = q.column_text(0);
    const long long places = q.column_integer(1);
    const std::vector<uint8_t> record = q.column_blob(2);
    const long long favourite = q.column_integer(3);
    const long long hidden = q.column_integer(4);
    q.reset();
    refuse_faulty(*db_, id, kind_fault(kind));
    refuse_faulty(*db_, id, record_fault(kind_of(kind), record));
    refuse_faulty(*db_, id, flag_fault(favourite));
    refuse_faulty(*db_, id, flag_fault(hidden));
    out = patch_summary{id, patch_name_text(record), kind_of(kind), int(places), favourite == 1, hidden == 1};
  }
  q.reset();
  return out;
}

std::vector<patch_place> catalogue::places(patch_id id) {
  sqlite_statement& q = s_->places;
  q.reset();
  q.bind(1, id);
  std::vector<patch_place> out;
  while (q.step()) {
    out.push_back({q.column_text(0), q.column_text(1), q.column_text(2), q.column_text(3)});
    const std::string fault = place_fault(out.back().bank, out.back().slot);
    if (!fault.empty()) q.reset();
    refuse_faulty(*db_, id, fault);
  }
  q.reset();
  return out;
}

std::optional<std::vector<uint8_t>> catalogue::record(patch_id id) {
  sqlite_statement& q = s_->record;
  q.reset();
  q.bind(1, id);
  std::optional<std::vector<uint8_t>> out;
  if (q.step()) {
    const std::string kind = q.column_text(0);
    out = q.column_blob(1);
    q.reset();
    refuse_faulty(*db_, id, kind_fault(kind));
    refuse_faulty(*db_, id, record_fault(kind_of(kind), *out));
  }
  q.reset();
  return out;
}

long long catalogue::patch_count() { return db_->query_integer("SELECT count(*) FROM patch"); }

bool catalogue::remove(patch_id id) {
  s_->remove.reset();
  s_->remove.bind(1, id).run();
  s_->remove.reset();
  const bool removed = db_->changes() > 0;
  // Its tags and group entries went with it; a tag no patch has goes too.
  if (removed) db_->exec("DELETE FROM tag WHERE NOT EXISTS (SELECT 1 FROM patch_tag WHERE tag_id = tag.id)");
  return removed;
}

catalogue::forgotten catalogue::forget_file(const std::string& path) {
  forgotten out;
  s_->find_file.reset();
  s_->find_file.bind(1, path);
  const std::optional<patch_id> known = first_integer(s_->find_file);
  if (!known) return out;
  const patch_id file = *known;

  std::vector<patch_id> ids;
  s_->patches_of_file.reset();
  s_->patches_of_file.bind(1, file);
  while (s_->patches_of_file.step()) ids.push_back(s_->patches_of_file.column_integer(0));
  s_->patches_of_file.reset();

  out.places = int(db_->query_integer("SELECT count(*) FROM place WHERE file_id = " + std::to_string(file)));
  s_->drop_file.reset();
  s_->drop_file.bind(1, file).run();
  for (const patch_id id : ids) {
    s_->drop_if_placeless.reset();
    s_->drop_if_placeless.bind(1, id).run();
    out.patches += db_->changes();
  }
  s_->drop_if_placeless.reset();
  if (out.patches > 0) db_->exec("DELETE FROM tag WHERE NOT EXISTS (SELECT 1 FROM patch_tag WHERE tag_id = tag.id)");
  return out;
}

bool catalogue::add_tag(patch_id id, const std::string& tag, bool automatic) {
  const std::string name = tag_text(tag);
  if (name.empty()) return false;
  s_->find_tag.reset();
  s_->find_tag.bind(1, name);
  patch_id tag_id = 0;
  if (const std::optional<long long> found = first_integer(s_->find_tag)) {
    tag_id = *found;
  } else {
    s_->insert_tag.reset();
    s_->insert_tag.bind(1, name).run();
    tag_id = db_->last_insert_rowid();
  }
  s_->insert_patch_tag.reset();
  s_->insert_patch_tag.bind(1, tag_id).bind(2, id).bind(3, automatic ? 1LL : 0LL).run();
  return db_->changes() > 0;
}

bool catalogue::remove_tag(patch_id id, const std::string& tag) {
  s_->delete_patch_tag.reset();
  s_->delete_patch_tag.bind(1, id).bind(2, tag_text(tag)).run();
  const bool removed = db_->changes() > 0;
  if (removed) db_->exec("DELETE FROM tag WHERE NOT EXISTS (SELECT 1 FROM patch_tag WHERE tag_id = tag.id)");
  return removed;
}

int catalogue::remove_automatic_tags(const std::vector<patch_id>& ids) {
  int removed = 0;
  if (ids.empty()) {
    db_->exec("DELETE FROM patch_tag WHERE automatic = 1");
    removed = db_->changes();
  } else {
    sqlite_statement q = db_->prepare("DELETE FROM patch_tag WHERE automatic = 1 AND patch_id = ?1");
    for (const patch_id id : ids) {
      q.reset();
      q.bind(1, id).run();
      removed += db_->changes();
    }
  }
  db_->exec("DELETE FROM tag WHERE NOT EXISTS (SELECT 1 FROM patch_tag WHERE tag_id = tag.id)");
  return removed;
}

std::vector<patch_tag> catalogue::tags_of(patch_id id) {
  std::vector<patch_tag> out;
  sqlite_statement& q = s_->tags_of;
  q.reset();
  q.bind(1, id);
  while (q.step()) out.push_back({q.column_text(0), q.column_integer(1) == 1});
  q.reset();
  return out;
}

std::vector<counted_name> catalogue::tag_counts() {
  std::vector<counted_name> out;
  sqlite_statement q = db_->prepare(
      "SELECT t.name, count(*) FROM tag t JOIN patch_tag pt ON pt.tag_id = t.id GROUP BY t.id ORDER BY t.name");
  while (q.step()) out.push_back({q.column_text(0), q.column_integer(1)});
  return out;
}

bool catalogue::set_favourite(patch_id id, bool on) {
  if (!exists(id)) return false;
  s_->set_favourite.reset();
  s_->set_favourite.bind(1, id).bind(2, on ? 1LL : 0LL).run();
  return true;
}

bool catalogue::set_hidden(patch_id id, bool on) {
  if (!exists(id)) return false;
  s_->set_hidden.reset();
  s_->set_hidden.bind(1, id).bind(2, on ? 1LL : 0LL).run();
  return true;
}

void catalogue::set_group(const std::string& name, const std::vector<patch_id>& ids, bool append) {
  s_->find_group.reset();
  s_->find_group.bind(1, name);
  patch_id group_id = 0;
  if (const std::optional<long long> found = first_integer(s_->find_group)) {
    group_id = *found;
  } else {
    s_->insert_group.reset();
    s_->insert_group.bind(1, name).run();
    group_id = db_->last_insert_rowid();
  }
  if (!append) {
    s_->clear_group.reset();
    s_->clear_group.bind(1, group_id).run();
  }
  s_->last_position.reset();
  s_->last_position.bind(1, group_id);
  long long position = first_integer(s_->last_position).value_or(0);
  for (const patch_id id : ids) {
    s_->insert_entry.reset();
    s_->insert_entry.bind(1, group_id).bind(2, ++position).bind(3, id).run();
  }
}

bool catalogue::delete_group(const std::string& name) {
  s_->delete_group.reset();
  s_->delete_group.bind(1, name).run();
  return db_->changes() > 0;
}

std::optional<std::vector<patch_id>> catalogue::group(const std::string& name) {
  s_->find_group.reset();
  s_->find_group.bind(1, name);
  const std::optional<long long> group_id = first_integer(s_->find_group);
  if (!group_id) return std::nullopt;
  std::vector<patch_id> ids;
  s_->group_entries.reset();
  s_->group_entries.bind(1, *group_id);
  while (s_->group_entries.step()) ids.push_back(s_->group_entries.column_integer(0));
  s_->group_entries.reset();
  return ids;
}

std::vector<counted_name> catalogue::groups() {
  std::vector<counted_name> out;
  sqlite_statement q = db_->prepare(
      "SELECT g.name, (SELECT count(*) FROM group_entry e WHERE e.group_id = g.id) FROM patch_group g ORDER BY g.name");
  while (q.step()) out.push_back({q.column_text(0), q.column_integer(1)});
  return out;
}

std::vector<std::string> catalogue::groups_of(patch_id id) {
  std::vector<std::string> out;
  sqlite_statement& q = s_->groups_of;
  q.reset();
  q.bind(1, id);
  while (q.step()) out.push_back(q.column_text(0));
  q.reset();
  return out;
}

bank_added catalogue::add_bank(const std::string& path, std::span<const uint8_t> bank_file, const std::string& added) {
  const patch_source source = blocks_of_bank_file(bank_file);
  if (!source.ok()) return {{}, source.refusal};
  return {add_file(path, source.blocks, added), {}};
}

std::string tag_text(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return folded_text(text.substr(first, last + 1 - first));
}

std::string patch_name_bytes(std::span<const uint8_t> record) {
  std::string name = name_bytes(record);
  const size_t last = name.find_last_not_of(' ');
  name.resize(last == std::string::npos ? 0 : last + 1);
  return name;
}

std::string patch_name_text(std::span<const uint8_t> record) {
  std::string name = cp437_to_utf8(name_bytes(record));
  const size_t last = name.find_last_not_of(' ');
  // A name made only of blanks gives npos and becomes empty. Blanks at the front or inside the
  // name stay.
  name.resize(last == std::string::npos ? 0 : last + 1);
  return name;
}

// Both the stored names and the search text pass through here. A change in the folding would leave
// rows already stored under the old form. Bytes outside A to Z are untouched, so UTF-8 sequences
// stay whole.
std::string folded_text(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string utc_timestamp_now() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", int(date.year()), unsigned(date.month()),
                unsigned(date.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()), static_cast<long long>(time.seconds().count()));
  return text;
}

}  // namespace k1
