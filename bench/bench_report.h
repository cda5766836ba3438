#pragma once
// What every benchmark prints: one line a figure with its limit and
// whether it was met, the same figures as JSON, and a scratch directory.
#include <filesystem>
#include <string>
#include <vector>

namespace k1::bench {

struct figure {
  std::string name;
  double value = 0;
  std::string unit;
  std::string comparison;  // "<=", "<", or "" for a figure shown without a limit
  double limit = 0;
  bool met() const;
};

class report {
 public:
  // `name_width`: the column the values line up at.
  explicit report(int name_width) : name_width_(name_width) {}

  void add(const std::string& name, double value, const std::string& unit, const std::string& comparison, double limit);
  // A figure that explains another, with no limit of its own.
  void info(const std::string& name, double value, const std::string& unit) { add(name, value, unit, "", 0); }
  void write_json(const std::filesystem::path& path) const;
  bool all_met() const;

 private:
  int name_width_;
  std::vector<figure> figures_;
};

// A fresh directory under the system's temporary one, removed at the end.
class workspace {
 public:
  explicit workspace(const std::string& prefix);
  ~workspace();
  workspace(const workspace&) = delete;
  workspace& operator=(const workspace&) = delete;

  std::filesystem::path dir;
};

}  // namespace k1::bench
