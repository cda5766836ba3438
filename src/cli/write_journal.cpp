#include "cli/write_journal.h"

#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/library_error.h"
#include "library/sqlite_transaction.h"

namespace k1 {

std::optional<std::string> catalogue_path_of(const parsed_arguments& a) {
  const auto given = a.options.find("--library");
  if (given != a.options.end() && !given->second.empty()) return given->second;
  return default_library_path();
}

busy_wait command_busy_wait(const command_context& c) {
  if (c.time == nullptr || c.waits == nullptr) return busy_wait::system();
  busy_wait w;
  const clock* time = c.time;
  host* waits = c.waits;
  w.now = [time] { return time->now(); };
  w.sleep_for = [time, waits](double seconds) { waits->sleep_until(time->now() + seconds); };
  return w;
}

write_journal::write_journal(command_context& c, const parsed_arguments& a) {
  if (a.has("--no-backup")) return;
  const std::optional<std::string> path = catalogue_path_of(a);
  if (!path) {
    fail_file("journal",
              "no place for the catalogue: set HOME or XDG_DATA_HOME, give --library PATH, or write "
              "without a journal with --no-backup");
  }
  try {
    open(c, *path);
  } catch (const library_error& e) {
    fail_file(path_, std::string(e.what()).substr(path_.size() + 2) +
                         "; nothing written (--no-backup writes "
                         "without a journal)");
  }
}

std::unique_ptr<write_journal> write_journal::open_if_possible(command_context& c, const parsed_arguments& a) {
  std::unique_ptr<write_journal> j(new write_journal());
  const std::optional<std::string> path = catalogue_path_of(a);
  if (!path) {
    j->why_inactive_ = "no place for the catalogue (set HOME or XDG_DATA_HOME, or give --library PATH)";
    return j;
  }
  try {
    j->open(c, *path);
  } catch (const library_error& e) {
    j->why_inactive_ = e.what();
    j->db_.reset();
    j->journal_.reset();
  }
  return j;
}

void write_journal::open(command_context& c, const std::string& path) {
  path_ = path;
  db_ = open_catalogue_file(path_, catalogue_use::write, command_busy_wait(c));
  journal_ = std::make_unique<journal>(*db_);
}

bool may_have_written(const send_result& result) { return result.outcome != send_outcome::refused || result.block > 0; }

write_journal::~write_journal() = default;

journal_id write_journal::before_write(const journal_entry& entry) {
  if (!active()) return 0;
  journal_entry e = entry;
  if (e.made.empty()) e.made = utc_timestamp_now();
  try {
    sqlite_transaction t(*db_);
    const journal_id id = journal_->record_pending(e);
    t.commit();
    return id;
  } catch (const sqlite_error& err) {
    fail_file(path_, catalogue_failure_text(err) + "; nothing written");
  }
}

void write_journal::after_write(journal_id id, const send_result& result) { settle(id, may_have_written(result)); }

void write_journal::settle(journal_id id, bool written) {
  if (!active() || id == 0) return;
  sqlite_transaction t(*db_);
  if (!written) {
    journal_->drop(id);
  } else {
    journal_->keep(id);
  }
  t.commit();
}

void write_journal::mark_undone(journal_id id) {
  if (!active() || id == 0) return;
  sqlite_transaction t(*db_);
  journal_->mark_undone(id);
  t.commit();
}

}  // namespace k1
