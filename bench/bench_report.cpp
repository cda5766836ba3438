/*
 * Gathers measured figures: each is printed as it is added and kept, so the list can later be
 * written as JSON and judged as a whole. The printed verdict, the JSON field and the overall
 * result share one test, so they agree. The workspace stands apart and ties a temporary
 * directory's life to an object.
 */
#include "bench_report.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace k1::bench {

bool figure::met() const {
  if (comparison.empty()) return true;
  // Whatever is not "<=" counts as strict: 20 against a limit of 20 meets "<=" but not "<".
  return comparison == "<=" ? value <= limit : value < limit;
}

void report::add(const std::string& name, double value, const std::string& unit, const std::string& comparison,
                 double limit) {
  figures_.push_back({name, value, unit, comparison, limit});
  const figure& f = figures_.back();
  if (f.comparison.empty()) {
    std::printf("%-*s %10.3f %-6s\n", name_width_, f.name.c_str(), f.value, f.unit.c_str());
  } else {
    std::printf("%-*s %10.3f %-6s (limit %s %g) %s\n", name_width_, f.name.c_str(), f.value, f.unit.c_str(),
                f.comparison.c_str(), f.limit, f.met() ? "met" : "NOT MET");
  }
  // Stdout into a pipe or file is block-buffered; flushing shows each figure during a long run.
  std::fflush(stdout);
}

void report::write_json(const std::filesystem::path& path) const {
  std::ofstream out(path);
  out << "[\n";
  for (size_t i = 0; i < figures_.size(); ++i) {
    const figure& f = figures_[i];
    out << "  {\"name\": \"" << f.name << "\", \"value\": " << f.value << ", \"unit\": \"" << f.unit << "\"";
    if (!f.comparison.empty()) {
      out << ", \"limit\": \"" << f.comparison << " " << f.limit << "\", \"met\": " << (f.met() ? "true" : "false");
    }
    out << "}" << (i + 1 < figures_.size() ? "," : "") << "\n";
  }
  out << "]\n";
}

bool report::all_met() const {
  return std::all_of(figures_.begin(), figures_.end(), [](const figure& f) { return f.met(); });
}

workspace::workspace(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the final name over the X's, so `pattern` must be writable and is read
  // afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  dir = pattern;
}

workspace::~workspace() {
  std::error_code ec;
  // With `ec` a failed removal is not thrown; an exception leaving a destructor would end the
  // process.
  std::filesystem::remove_all(dir, ec);
}

}  // namespace k1::bench
