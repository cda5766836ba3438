#include "screens/send_named_bank.h"

#include "files/error_handler.h"
#include "screens/bank_check.h"

namespace k1 {

void send_named_bank_file(program& p, const std::string& name) {
  p.st.current_file_name = name;
  try {
    check_bank_file(p);
  } catch (const dos_error& e) {
    global_error_handler(p, e);
  }
}

}  // namespace k1
