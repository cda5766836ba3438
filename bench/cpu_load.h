#pragma once
// One busy process per core, for as long as this lives: the transfers
// must keep their pace on a machine that has no core to spare.
#include <sys/types.h>

#include <vector>

namespace k1::bench {

class cpu_load {
 public:
  explicit cpu_load(unsigned processes);
  ~cpu_load();
  cpu_load(const cpu_load&) = delete;
  cpu_load& operator=(const cpu_load&) = delete;

 private:
  std::vector<pid_t> pids_;
};

}  // namespace k1::bench
