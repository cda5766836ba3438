#pragma once
// Asking the K1 for one dump and waiting for it: the one checked path that
// a bank's blocks and a single patch both come in by. Everything that is
// not the dump asked for is passed over; the start limit begins again at
// its end, and every record's checksum is checked once it is whole.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/message_wait.h"
#include "exchange/receive_bank.h"

namespace k1 {

struct dump_ask {
  std::vector<uint8_t> request;             // goes out as it stands
  std::array<uint8_t, header_size> header;  // how the dump asked for begins
  size_t length = 0;                        // the dump from F0 to F7
  size_t record_size = 0;                   // its records, from the header on
  size_t records = 0;
  size_t room = 0;  // the longest message the caller can still hold
};

struct dump_end {
  receive_outcome outcome = receive_outcome::silent;
  int bad_record = -1;  // bad data: the first record whose checksum fails
};

// `arriving` hears how many bytes of the dump asked for have come. On
// `received`, `dump` holds it, real-time bytes left out.
dump_end fetch_dump(message_wait& wait, const dump_ask& ask, std::vector<uint8_t>& dump,
                    const std::function<void(size_t)>& arriving = {});

}  // namespace k1
