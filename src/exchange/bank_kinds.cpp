#include "exchange/bank_kinds.h"

namespace k1 {

std::vector<const bank_kind*> kinds_of(bank_family family) {
  std::vector<const bank_kind*> kinds;
  for (const bank_kind& k : bank_kinds) {
    if (k.family == family) kinds.push_back(&k);
  }
  return kinds;
}

}  // namespace k1
