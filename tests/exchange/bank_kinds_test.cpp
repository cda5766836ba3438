// The bank kinds as the K1 sees them: the request each kind makes on the
// wire, and which kind a bank file's header bytes name.
#include "exchange/bank_kinds.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/k1_messages.h"
#include "exchange/receive_bank.h"
#include "platform/bus/mpu401_card.h"
#include "platform/links/emulated_k1.h"
#include "program/program.h"
#include "support/test_machine.h"

namespace k1 {
namespace {

using bytes = std::vector<uint8_t>;

// The kind the command line calls `name`: the one name each kind has that
// no screen shows.
const bank_kind& kind_called(const std::string& name) {
  for (const bank_kind& k : bank_kinds) {
    if (k.command_name == name) return k;
  }
  throw std::invalid_argument("no kind called " + name);
}

struct request_case {
  const char* kind;
  std::vector<bytes> requests;  // as they reach the K1
  bytes header;                 // of the bank file saved
  size_t file_length;
};

void PrintTo(const request_case& c, std::ostream* os) { *os << c.kind; }

class kind_request : public ::testing::TestWithParam<request_case> {
 protected:
  kind_request() : k1(tm.clock, k1_options{.fast = true}), card(tm.bus, &k1, 2, 0x330, false), p(tm.m) {
    p.st.allocate_tables();
    EXPECT_EQ(p.mpu.mpu_install(0x330, 2), 1);
    EXPECT_EQ(p.mpu.mpu_command(0x3F), 1);
    p.mpu.mpu_select_sink(sink_kind::buffer);
  }
  ~kind_request() override { p.mpu.mpu_uninstall(); }

  std::vector<bytes> block_requests() const {
    std::vector<bytes> seen;
    for (const bytes& m : k1.received_messages()) {
      if (m.size() > 3 && m[3] == sysex::function_block_request) seen.push_back(m);
    }
    return seen;
  }

  testing::test_machine tm;
  emulated_k1 k1;
  mpu401_card card;
  program p;
};

TEST_P(kind_request, asks_the_k1_for_the_kinds_blocks_and_saves_them_under_its_header) {
  const request_case& c = GetParam();
  const receive_result r = receive_bank(p.mpu, p.m, receive_request_for(kind_called(c.kind)));
  ASSERT_EQ(r.outcome, receive_outcome::received);
  EXPECT_EQ(block_requests(), c.requests);
  ASSERT_EQ(r.bank.size(), c.file_length);
  EXPECT_EQ(bytes(r.bank.begin(), r.bank.begin() + 8), c.header);
}

const bytes dump_header_internal = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00};
const bytes dump_header_external = {0xF0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x01};

bytes with(bytes b, uint8_t last) {
  b.push_back(last);
  return b;
}

INSTANTIATE_TEST_SUITE_P(every_kind, kind_request,
                         ::testing::Values(request_case{"single-I",
                                                        {{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0xF7}},
                                                        with(dump_header_internal, 0x00),
                                                        2826},
                                           request_case{"single-i",
                                                        {{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x20, 0xF7}},
                                                        with(dump_header_internal, 0x20),
                                                        2826},
                                           request_case{"single-E",
                                                        {{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x01, 0x00, 0xF7}},
                                                        with(dump_header_external, 0x00),
                                                        2826},
                                           request_case{"single-e",
                                                        {{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x01, 0x20, 0xF7}},
                                                        with(dump_header_external, 0x20),
                                                        2826},
                                           request_case{"multi",
                                                        {{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x40, 0xF7}},
                                                        with(dump_header_internal, 0x40),
                                                        2442},
                                           request_case{"multi-external",
                                                        {{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x01, 0x40, 0xF7}},
                                                        with(dump_header_external, 0x40),
                                                        2442},
                                           request_case{"all",
                                                        {{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0xF7},
                                                         {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x20, 0xF7},
                                                         {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x00, 0x40, 0xF7}},
                                                        with(dump_header_internal, 0x00),
                                                        8092},
                                           request_case{"all-external",
                                                        {{0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x01, 0x00, 0xF7},
                                                         {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x01, 0x20, 0xF7},
                                                         {0xF0, 0x40, 0x00, 0x01, 0x00, 0x03, 0x01, 0x40, 0xF7}},
                                                        with(dump_header_external, 0x00),
                                                        8092}),
                         [](const ::testing::TestParamInfo<request_case>& case_info) {
                           std::string name = case_info.param.kind;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name + (name.back() >= 'A' && name.back() <= 'Z' ? "_upper" : "");
                         });

// Bank byte 00 starts a Single bank and All Data alike, so there the
// length decides; 20 and 40 name one kind whatever the length says.
TEST(kind_named_by_header, lets_the_length_decide_only_for_bank_00) {
  struct header_case {
    uint8_t memory;
    uint8_t bank;
    bool all_data;
    const char* named;  // nullptr: no kind
  };
  const header_case cases[] = {
      {0x00, 0x00, false, "single-I"},       {0x00, 0x00, true, "all"},
      {0x01, 0x00, false, "single-E"},       {0x01, 0x00, true, "all-external"},
      {0x00, 0x20, false, "single-i"},       {0x00, 0x20, true, "single-i"},
      {0x01, 0x20, false, "single-e"},       {0x01, 0x20, true, "single-e"},
      {0x00, 0x40, false, "multi"},          {0x00, 0x40, true, "multi"},
      {0x01, 0x40, false, "multi-external"}, {0x01, 0x40, true, "multi-external"},
      {0x02, 0x00, false, nullptr},          {0x02, 0x40, true, nullptr},
      {0x00, 0x10, false, nullptr},          {0x01, 0x60, true, nullptr},
      {0x00, 0x21, false, nullptr},
  };
  for (const header_case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.memory) << " " << int(c.bank) << " all data " << c.all_data);
    const bank_kind* kind = kind_named_by_header(c.memory, c.bank, c.all_data);
    if (c.named == nullptr) {
      EXPECT_EQ(kind, nullptr);
    } else {
      ASSERT_NE(kind, nullptr);
      EXPECT_EQ(kind->command_name, c.named);
    }
  }
}

}  // namespace
}  // namespace k1
