#include "library/catalogue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <tuple>

#include "exchange/bank_file.h"
#include "exchange/bank_layout.h"
#include "library/library_error.h"
#include "library/row_check.h"
#include "platform/screen/cp437.h"

namespace k1 {
namespace {

std::string name_bytes(std::span<const uint8_t> record) {
  const size_t length = std::min<size_t>(record.size(), size_t(patch_name_length));
  return std::string(record.begin(), record.begin() + std::ptrdiff_t(length));
}

patch_kind kind_of(const std::string& word) { return word == "multi" ? patch_kind::multi : patch_kind::single; }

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
      : find_patch(db.prepare("SELECT id FROM patch WHERE record = ?1")),
        insert_patch(db.prepare("INSERT INTO patch (kind, name, folded, record) VALUES (?1, ?2, ?3, ?4)")),
        find_file(db.prepare("SELECT id FROM bank_file WHERE path = ?1")),
        insert_file(db.prepare("INSERT INTO bank_file (path) VALUES (?1)")),
        file_places(db.prepare("SELECT bank, slot, patch_id FROM place WHERE file_id = ?1 ORDER BY bank, slot")),
        delete_places(db.prepare("DELETE FROM place WHERE file_id = ?1")),
        insert_place(
            db.prepare("INSERT INTO place (file_id, bank, slot, patch_id, added) VALUES (?1, ?2, ?3, ?4, ?5)")),
        search(db.prepare("SELECT id FROM patch WHERE instr(folded, ?1) > 0 AND (?2 IS NULL OR kind = ?2) "
                          "ORDER BY folded, kind, id")),
        summary(db.prepare("SELECT name, kind, (SELECT count(*) FROM place WHERE patch_id = ?1), record "
                           "FROM patch WHERE id = ?1")),
        places(db.prepare("SELECT f.path, p.bank, p.slot, p.added FROM place p JOIN bank_file f ON f.id = p.file_id "
                          "WHERE p.patch_id = ?1 ORDER BY f.path, p.bank, p.slot")),
        record(db.prepare("SELECT kind, record FROM patch WHERE id = ?1")),
        remove(db.prepare("DELETE FROM patch WHERE id = ?1")),
        patches_of_file(db.prepare("SELECT DISTINCT patch_id FROM place WHERE file_id = ?1")),
        drop_file(db.prepare("DELETE FROM bank_file WHERE id = ?1")),
        drop_if_placeless(db.prepare("DELETE FROM patch WHERE id = ?1 AND NOT EXISTS "
                                     "(SELECT 1 FROM place WHERE patch_id = ?1)")) {}
  sqlite_statement find_patch, insert_patch, find_file, insert_file, file_places, delete_places, insert_place,
      search, summary, places, record, remove, patches_of_file, drop_file, drop_if_placeless;
};

catalogue::catalogue(std::unique_ptr<sqlite_database> db)
    : db_(std::move(db)), s_(std::make_unique<statements>(*db_)) {}

catalogue::~catalogue() = default;

file_added catalogue::add_file(const std::string& path, const std::vector<patch_block>& blocks,
                               const std::string& added) {
  file_added result;
  patch_id file = 0;
  s_->find_file.reset();
  if (s_->find_file.bind(1, path).step()) {
    file = s_->find_file.column_integer(0);
  } else {
    s_->insert_file.reset();
    s_->insert_file.bind(1, path).run();
    file = db_->last_insert_rowid();
  }
  s_->find_file.reset();

  std::vector<place_key> wanted;
  for (const patch_block& block : blocks) {
    for (size_t i = 0; i < block.records.size(); ++i) {
      const std::vector<uint8_t>& record = block.records[i];
      patch_id id = 0;
      s_->find_patch.reset();
      if (s_->find_patch.bind_blob(1, record).step()) {
        id = s_->find_patch.column_integer(0);
      } else {
        s_->insert_patch.reset();
        s_->insert_patch.bind(1, kind_word(block.kind))
            .bind(2, patch_name_text(record))
            .bind(3, folded_text(cp437_to_utf8(name_bytes(record))))
            .bind_blob(4, record)
            .run();
        id = db_->last_insert_rowid();
        ++result.new_patches;
      }
      s_->find_patch.reset();
      ++result.patches;
      wanted.emplace_back(std::string(1, block.bank), slot_name(int(i)), id);
    }
  }
  std::sort(wanted.begin(), wanted.end());

  std::vector<place_key> present;
  s_->file_places.reset();
  s_->file_places.bind(1, file);
  while (s_->file_places.step()) {
    present.emplace_back(s_->file_places.column_text(0), s_->file_places.column_text(1),
                         s_->file_places.column_integer(2));
  }
  s_->file_places.reset();
  if (present == wanted) return result;

  result.changed = true;
  s_->delete_places.reset();
  s_->delete_places.bind(1, file).run();
  for (const place_key& p : wanted) {
    s_->insert_place.reset();
    s_->insert_place.bind(1, file).bind(2, std::get<0>(p)).bind(3, std::get<1>(p)).bind(4, std::get<2>(p));
    s_->insert_place.bind(5, added).run();
  }
  return result;
}

std::vector<patch_id> catalogue::search(const patch_filter& filter) {
  std::vector<patch_id> ids;
  sqlite_statement& q = s_->search;
  q.reset();
  q.bind(1, folded_text(filter.text));
  if (filter.kind) q.bind(2, kind_word(*filter.kind));
  while (q.step()) ids.push_back(q.column_integer(0));
  q.reset();
  return ids;
}

std::optional<patch_summary> catalogue::summary(patch_id id) {
  sqlite_statement& q = s_->summary;
  q.reset();
  q.bind(1, id);
  std::optional<patch_summary> out;
  if (q.step()) {
    const std::string name = q.column_text(0);
    const std::string kind = q.column_text(1);
    const long long places = q.column_integer(2);
    const std::vector<uint8_t> record = q.column_blob(3);
    q.reset();
    refuse_faulty(*db_, id, kind_fault(kind));
    refuse_faulty(*db_, id, name_fault(name));
    refuse_faulty(*db_, id, record_fault(kind_of(kind), record));
    out = patch_summary{id, name, kind_of(kind), int(places)};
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
  return db_->changes() > 0;
}

catalogue::forgotten catalogue::forget_file(const std::string& path) {
  forgotten out;
  s_->find_file.reset();
  const bool known = s_->find_file.bind(1, path).step();
  const patch_id file = known ? s_->find_file.column_integer(0) : 0;
  s_->find_file.reset();
  if (!known) return out;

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
  return out;
}

bank_added catalogue::add_bank(const std::string& path, std::span<const uint8_t> bank_file, const std::string& added) {
  const patch_source source = blocks_of_bank_file(bank_file);
  if (!source.ok()) return {{}, source.refusal};
  return {add_file(path, source.blocks, added), {}};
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
  name.resize(last == std::string::npos ? 0 : last + 1);
  return name;
}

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
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lldZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()), static_cast<long long>(time.seconds().count()));
  return text;
}

}  // namespace k1
