// Writes the seed corpus of the fuzz targets: bank files and dumps as the
// emulated K1 sends them, its real write answers, a real directory
// listing, and key records in the key decoder target's layout.
// Usage: fuzz_seed_maker <fuzz/corpus>
#include <curses.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/bank_file.h"
#include "exchange/bank_kinds.h"
#include "exchange/k1_messages.h"
#include "exchange/midi_file.h"
#include "exchange/one_patch.h"
#include "fuzz_support.h"
#include "platform/bus/mpu401_card.h"
#include "platform/links/emulated_k1.h"
#include "platform/terminal/key_decoder.h"
#include "program/program.h"
#include "screens/bank_reception.h"
#include "shell/startup.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<uint8_t>;

fs::path corpus;

void write_seed(const std::string& target, const std::string& name, const bytes& content) {
  const fs::path dir = corpus / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
}

bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

// Everything the emulated K1 puts on the wire for `message`, in order,
// until it has been quiet for `quiet` seconds.
bytes k1_answer(k1::emulated_k1& synth, k1::virtual_clock& clock, const bytes& message) {
  double t = clock.now();
  for (uint8_t b : message) {
    synth.send(b, t);
    t += k1::midi_byte_seconds;
  }
  bytes out;
  uint8_t buffer[256];
  for (double until = t; until < t + 4.0; until += 0.01) {
    clock.advance_to(until);
    for (size_t n; (n = synth.receive(clock.now(), buffer, sizeof buffer)) > 0;)
      out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

bytes block_request(uint8_t memory, uint8_t bank) {
  const auto r = k1::block_request(0, memory, bank);
  return bytes(r.begin(), r.end());
}

// A bank file saved by a real receive from the emulated K1.
bytes received_bank_file(const k1::bank_kind& kind) {
  k1::testing::test_machine tm;
  k1::emulated_k1 synth(tm.clock);
  k1::mpu401_card card(tm.bus, &synth);
  k1::program p(tm.m);
  k1::initialise_program(p);
  k1::probe_mpu(p);
  k1::receive_chosen_bank(p, kind, "SEED.K1");
  p.mpu.mpu_uninstall();
  if (!p.st.message_text.empty()) std::fprintf(stderr, "receive failed: %s\n", p.st.message_text.c_str());
  return tm.dir.read("SEED.K1");
}

void bank_check_seeds() {
  const bytes single = received_bank_file(k1::bank_kinds[1]);
  const bytes second = received_bank_file(k1::bank_kinds[5]);
  const bytes multi = received_bank_file(k1::bank_kinds[7]);
  const bytes all_data = received_bank_file(k1::bank_kinds[0]);
  write_seed("bank_check", "single_I_internal.k1", single);
  write_seed("bank_check", "single_e_external.k1", second);
  write_seed("bank_check", "multi_external.k1", multi);
  write_seed("bank_check", "all_data_internal.k1", all_data);
  write_seed("bank_check", "cut_short.k1", bytes(single.begin(), single.begin() + 700));
  bytes long_single = single;
  long_single.resize(size_t(k1::all_data_file_length), 0);
  write_seed("bank_check", "single_header_all_data_length.k1", long_single);
  bytes too_long = all_data;
  too_long.push_back(0);
  write_seed("bank_check", "one_byte_too_long.k1", too_long);
  write_seed("bank_check", "header_only.k1", bytes(single.begin(), single.begin() + 9));
  write_seed("bank_check", "text.k1", text_bytes("not a bank\r\n"));
}

// Files on their way to the wire: banks, and what is more or less than one.
void send_path_seeds() {
  const bytes single = received_bank_file(k1::bank_kinds[2]);
  const bytes multi = received_bank_file(k1::bank_kinds[6]);
  const bytes all_data = received_bank_file(k1::bank_kinds[3]);
  write_seed("send_path", "single_i_internal.k1", single);
  write_seed("send_path", "multi_internal.k1", multi);
  write_seed("send_path", "all_data_external.k1", all_data);
  bytes appended(single.begin(), single.end() - 1);
  appended.insert(appended.end(), multi.begin(), multi.end());
  write_seed("send_path", "appended_block.k1", appended);
  write_seed("send_path", "truncated.k1", bytes(all_data.begin(), all_data.begin() + 8050));
  bytes f7_filled(all_data.begin(), all_data.begin() + 8);
  f7_filled.resize(8092, 0xF7);
  write_seed("send_path", "f7_filled.k1", f7_filled);
  bytes sensing = single;
  for (size_t at : {size_t(2000), size_t(500), size_t(3)}) sensing.insert(sensing.begin() + std::ptrdiff_t(at), 0xFE);
  write_seed("send_path", "real_time_inside.k1", sensing);
  write_seed("send_path", "other_sysex.syx", bytes{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7});
  write_seed("send_path", "text.k1", text_bytes("not a bank\r\n"));
}

// The K1's own dumps for each block of a kind, as the dump target reads
// them: the kind's index, then the answers one after the other.
bytes dump_seed(size_t kind_index, k1::k1_options options = {}) {
  const k1::bank_kind& kind = k1::bank_kinds[kind_index];
  k1::virtual_clock clock;
  k1::emulated_k1 synth(clock, options);
  bytes seed = {uint8_t(kind_index)};
  const std::vector<uint8_t> banks =
      kind.all_data ? std::vector<uint8_t>{0x00, 0x20, 0x40} : std::vector<uint8_t>{uint8_t(kind.bank_start_number)};
  for (size_t i = 0; i < banks.size(); ++i) {
    if (i > 0) seed.insert(seed.end(), {k1::fuzzing::escape_byte, k1::fuzzing::answer_break});
    k1::fuzzing::append_escaped(seed, k1_answer(synth, clock, block_request(uint8_t(kind.memory_byte), banks[i])));
  }
  return seed;
}

void dump_reception_seeds() {
  write_seed("dump_reception", "single_I_internal", dump_seed(1));
  write_seed("dump_reception", "multi_internal", dump_seed(6));
  write_seed("dump_reception", "all_data_external", dump_seed(3));
  k1::k1_options sensing;
  sensing.sensing = true;
  write_seed("dump_reception", "single_i_internal_with_sensing", dump_seed(2, sensing));
  k1::k1_options stall;
  stall.stall = 1200;
  write_seed("dump_reception", "stalled_single", dump_seed(1, stall));
  // A note-on status byte in place of a record byte: the length and the
  // header are still right.
  bytes note_on = dump_seed(1);
  note_on[1000] = 0x90;
  write_seed("dump_reception", "status_byte_inside", note_on);
  bytes no_card = dump_seed(4);
  no_card.resize(1);  // no answer at all
  write_seed("dump_reception", "silent_external", no_card);
  // Another maker's message, a pause, then the K1's dump.
  bytes foreign = {1, 0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7, k1::fuzzing::escape_byte, 50};
  const bytes dump = dump_seed(1);
  foreign.insert(foreign.end(), dump.begin() + 1, dump.end());
  write_seed("dump_reception", "foreign_message_first", foreign);
}

// What the emulated K1 answers to one of its own banks sent back.
bytes write_answer_of(k1::k1_options options, uint8_t memory, bool spoil_checksum) {
  k1::virtual_clock clock;
  k1::emulated_k1 synth(clock, options);
  const bytes request = block_request(0, 0);
  bytes block = k1_answer(synth, clock, request);
  block[6] = memory;
  if (spoil_checksum) block[8 + 87] = uint8_t((block[8 + 87] + 1) & 0x7F);
  return k1_answer(synth, clock, block);
}

// The write answer target reads a bank choice first: 0 a Single bank, 1
// All Data.
bytes for_single(const bytes& answers) {
  bytes out = {0x00};
  out.insert(out.end(), answers.begin(), answers.end());
  return out;
}

// Three answers for the blocks of an All Data bank, each `delay` x 10 ms
// after its block has left.
bytes for_all_data(const std::vector<bytes>& answers, uint8_t delay = 0) {
  bytes out = {0x01};
  for (size_t i = 0; i < answers.size(); ++i) {
    if (i > 0) out.insert(out.end(), {k1::fuzzing::escape_byte, k1::fuzzing::answer_break});
    if (delay > 0) out.insert(out.end(), {k1::fuzzing::escape_byte, delay});
    out.insert(out.end(), answers[i].begin(), answers[i].end());
  }
  return out;
}

void write_answer_seeds() {
  const k1::k1_options plain;
  k1::k1_options protect;
  protect.protect = true;
  k1::k1_options no_card;
  no_card.card = false;
  const bytes written = write_answer_of(plain, 0, false);
  const bytes refused = write_answer_of(protect, 0, false);
  write_seed("write_answer", "written", for_single(written));
  write_seed("write_answer", "data_error", for_single(write_answer_of(plain, 0, true)));
  write_seed("write_answer", "write_protected", for_single(refused));
  write_seed("write_answer", "no_ram_card", for_single(write_answer_of(no_card, 1, false)));
  bytes sensing_first = {0xFE, 0xF8, k1::fuzzing::escape_byte, 30, 0xFE};
  sensing_first.insert(sensing_first.end(), written.begin(), written.end());
  write_seed("write_answer", "sensing_first", for_single(sensing_first));
  bytes foreign_first = {0xF0, 0x43, 0x10, 0x40, 0xF7};
  foreign_first.insert(foreign_first.end(), written.begin(), written.end());
  write_seed("write_answer", "foreign_first", for_single(foreign_first));
  bytes late = {k1::fuzzing::escape_byte, 250, k1::fuzzing::escape_byte, 250, k1::fuzzing::escape_byte, 250};
  late.insert(late.end(), written.begin(), written.end());
  write_seed("write_answer", "late", for_single(late));
  // Clock bytes ten times a second for longer than the wait lasts.
  bytes clock_flood;
  for (int i = 0; i < 130; ++i) clock_flood.insert(clock_flood.end(), {0xF8, k1::fuzzing::escape_byte, 10});
  write_seed("write_answer", "clock_flood", for_single(clock_flood));
  bytes unknown = written;
  unknown[3] = 0x47;
  write_seed("write_answer", "unknown_code", for_single(unknown));
  write_seed("write_answer", "all_data_written", for_all_data({written, written, written}));
  write_seed("write_answer", "all_data_second_refused", for_all_data({written, refused, written}));
  // Each answer a second and a half after its block: after the rest.
  write_seed("write_answer", "all_data_late", for_all_data({written, written, written}, 150));
  write_seed("write_answer", "all_data_sensing", for_all_data({sensing_first, clock_flood, written}));
}

// Key records: tag 0x0C a four-byte character, 0x0E a four-byte function
// key code, 0x01 | length << 1 a capability name; 0x10 added pauses the
// input after the record.
void put_code(bytes& out, bool function_key, int code, bool pause_after = false) {
  out.push_back(uint8_t((function_key ? 0x0E : 0x0C) | (pause_after ? 0x10 : 0)));
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(code) >> (8 * i)));
}

void put_characters(bytes& out, std::string_view text) {
  for (char c : text) put_code(out, false, static_cast<unsigned char>(c));
}

// A well-formed mouse report: tag 0x2C (X10) or 0x2E (SGR), 0x40 added for
// an SGR release, then the button and the column and row less one.
void put_report(bytes& out, bool sgr, int button, int column, int row, bool release = false) {
  out.push_back(uint8_t((sgr ? 0x2E : 0x2C) | (release ? 0x40 : 0)));
  for (int v : {button, column - 1, row - 1, 0}) out.push_back(uint8_t(v));
}

void put_name(bytes& out, const std::string& name) {
  out.push_back(uint8_t(1 | (name.size() << 1)));
  out.insert(out.end(), name.begin(), name.end());
}

void key_decoder_seeds() {
  bytes typed;
  for (char c : std::string("piano.K1 *?")) put_code(typed, false, c);
  for (int c : {13, 10, 8, 127, 27, 9, 0, 1, 26, 28, 31, 0xE9, 0x2591, 0x263A, 0x110000, -1}) put_code(typed, false, c);
  write_seed("key_decoder", "characters", typed);
  bytes keys;
  for (int c : {KEY_UP, KEY_DOWN, KEY_HOME, KEY_END, KEY_NPAGE, KEY_PPAGE, KEY_F(1), KEY_F(10), KEY_F(13), KEY_F(63),
                KEY_F(64), KEY_BTAB, KEY_SR, KEY_B2, KEY_ENTER, KEY_BACKSPACE, k1::own_key_base + 'p',
                k1::own_key_base + 'M', k1::own_key_base + 127})
    put_code(keys, true, c);
  write_seed("key_decoder", "function_keys", keys);
  bytes names;
  for (const char* n : {"kUP5", "kDN2", "kHOM3", "kDC8", "kNXT9", "kUP", "kRIT1"}) put_name(names, n);
  write_seed("key_decoder", "modified_keys", names);
  // Reports of both forms among keys that start like them: a lone Escape,
  // Alt-letters, a report cut short by a pause or by the next report.
  bytes mouse;
  put_report(mouse, true, 0, 3, 23);
  put_report(mouse, true, 0, 3, 23, true);
  put_report(mouse, false, 0, 33, 23);
  put_report(mouse, false, 3, 33, 23);
  put_report(mouse, false, 35, 80, 25);
  put_code(mouse, false, 27, true);
  put_code(mouse, false, 27);
  put_code(mouse, false, 'q', true);
  put_characters(mouse, "\033[<0;3");
  put_report(mouse, true, 35, 12, 7);
  put_characters(mouse, "\033[M ");
  put_code(mouse, false, '!', true);
  put_characters(mouse, "\033[M !!");
  put_characters(mouse, "\033[<0;;5Ma");
  put_code(mouse, true, KEY_UP, true);
  write_seed("key_decoder", "mouse_reports", mouse);
}

std::string listing_of(const std::vector<std::string>& files) {
  k1::testing::temp_dir dir;
  for (const std::string& f : files) dir.write(f, bytes(2826, 0));
  k1::file_system fsys(dir.path());
  fsys.write_directory_listing("*.*", "K1FILES.$$$");
  const bytes text = dir.read("K1FILES.$$$");
  return std::string(text.begin(), text.end());
}

void listing_reader_seeds() {
  write_seed("listing_reader", "real_listing",
             text_bytes(listing_of({"PIANO.K1", "strings.k1", "ALLDATA.K1", "notes.txt", "a long file name.k1"})));
  std::vector<std::string> many;
  for (int i = 0; i < 300; ++i) many.push_back("BANK" + std::to_string(i) + ".K1");
  write_seed("listing_reader", "more_than_the_table", text_bytes(listing_of(many)));
  std::vector<std::string> page_and_one;
  for (int i = 0; i < 11; ++i) page_and_one.push_back("P" + std::to_string(i) + ".K1");
  write_seed("listing_reader", "eleven_entries", text_bytes(listing_of(page_and_one)));
  write_seed("listing_reader", "empty_directory", text_bytes(listing_of({})));
  write_seed("listing_reader", "header_cut_short", text_bytes("\r\n Volume in drive C\r\n"));
  write_seed("listing_reader", "own_and_dot_lines",
             text_bytes("\n\n Directory of  /banks\n\n.\n..\nK1FILES  $$$\nPIANO    K1   2826\n.."));
}

// .syx files as other tools keep them: the emulated K1's own dumps, one
// or the three of All Data in any order, with Active Sensing inside, among
// another maker's messages, and some that must be refused.
void syx_import_seeds() {
  k1::testing::test_machine tm;
  k1::k1_options sensing;
  sensing.sensing = true;
  k1::emulated_k1 synth(tm.clock, sensing);
  const bytes single = k1_answer(synth, tm.clock, block_request(0, 0x00));
  const bytes second = k1_answer(synth, tm.clock, block_request(0, 0x20));
  const bytes multi = k1_answer(synth, tm.clock, block_request(0, 0x40));
  const bytes card_multi = k1_answer(synth, tm.clock, block_request(1, 0x40));
  const bytes roland = {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7};
  const auto join = [](std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  write_seed("syx_import", "single_with_sensing.syx", single);
  write_seed("syx_import", "multi_of_the_card.syx", card_multi);
  write_seed("syx_import", "all_data_out_of_order.syx", join({multi, roland, single, second}));
  write_seed("syx_import", "two_banks.syx", join({single, card_multi}));
  bytes damaged = second;
  damaged[200] ^= 0x01;
  write_seed("syx_import", "bad_checksum.syx", damaged);
  write_seed("syx_import", "cut_short.syx", bytes(single.begin(), single.begin() + 1500));
  write_seed("syx_import", "another_maker_only.syx", roland);
  // One-patch dumps as a panel or `fetch` gives them: the 32 of bank i,
  // last first, with Active Sensing about them; one short; one twice.
  std::vector<bytes> patches;
  for (uint8_t n = 63; n >= 32; --n) {
    const auto request = k1::patch_request(0, 0x00, n);
    patches.push_back(k1_answer(synth, tm.clock, bytes(request.begin(), request.end())));
  }
  bytes all_patches;
  for (const bytes& p : patches) all_patches.insert(all_patches.end(), p.begin(), p.end());
  write_seed("syx_import", "one_patch_bank_last_first.syx", all_patches);
  bytes short_one;
  for (size_t i = 1; i < patches.size(); ++i) short_one.insert(short_one.end(), patches[i].begin(), patches[i].end());
  write_seed("syx_import", "one_patch_dumps_one_short.syx", short_one);
  write_seed("syx_import", "one_patch_dump_twice.syx", join({short_one, patches[5]}));
}

// Bank files for export and import: each kind as received, and All Data
// files whose inner headers were changed by hand (another memory, another
// channel), which export writes as the bank their own header names.
void export_import_seeds() {
  const bytes single = received_bank_file(k1::bank_kinds[4]);
  const bytes multi = received_bank_file(k1::bank_kinds[6]);
  const bytes all_data = received_bank_file(k1::bank_kinds[3]);
  write_seed("export_import", "single_I_external.k1", single);
  write_seed("export_import", "multi_internal.k1", multi);
  write_seed("export_import", "all_data_external.k1", all_data);
  bytes mixed = all_data;
  mixed[size_t(k1::second_block_offset) + 6] = k1::internal_memory;
  write_seed("export_import", "all_data_inner_block_of_another_memory.k1", mixed);
  bytes channel = received_bank_file(k1::bank_kinds[0]);
  channel[size_t(k1::third_block_offset) + 2] = 0x09;
  write_seed("export_import", "all_data_inner_block_on_channel_10.k1", channel);
  bytes sensing = multi;
  for (size_t at : {size_t(1500), size_t(7)}) sensing.insert(sensing.begin() + std::ptrdiff_t(at), 0xFE);
  write_seed("export_import", "multi_with_active_sensing_inside.k1", sensing);
  bytes damaged = single;
  damaged[300] ^= 0x01;
  write_seed("export_import", "single_with_a_bad_checksum.k1", damaged);
}

// Standard MIDI Files as export writes them from banks received from the
// emulated K1, and as other sequencers lay them out: a tempo track first,
// a block split over F7 continuations between notes, a file cut short.
void midi_file_seeds() {
  const auto midi_of = [](const bytes& bank_file) {
    const std::optional<k1::bank_image> image = k1::read_bank_image(bank_file);
    if (!image) std::fprintf(stderr, "no bank to write as a MIDI file\n");
    return image ? k1::midi_file_from_bank(*image) : bytes{};
  };
  const bytes single = received_bank_file(k1::bank_kinds[1]);
  const bytes multi = received_bank_file(k1::bank_kinds[7]);
  const bytes all_data = midi_of(received_bank_file(k1::bank_kinds[0]));
  write_seed("midi_file", "single_I_internal.mid", midi_of(single));
  write_seed("midi_file", "multi_external.mid", midi_of(multi));
  write_seed("midi_file", "all_data_internal.mid", all_data);
  write_seed("midi_file", "cut_short.mid", bytes(all_data.begin(), all_data.begin() + 4000));

  const auto big_endian = [](uint32_t n, int count) {
    bytes out;
    for (int i = count - 1; i >= 0; --i) out.push_back(uint8_t(n >> (8 * i)));
    return out;
  };
  const auto chunk = [&](const char* type, const bytes& body) {
    bytes out(type, type + 4);
    const bytes length = big_endian(uint32_t(body.size()), 4);
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
  };
  // The Single block in three pieces of 1024, 1024 and 776 bytes after F0.
  const bytes block(single.begin(), single.end() - 1);
  bytes events = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x00, 0xF0, 0x88, 0x00};
  events.insert(events.end(), block.begin() + 1, block.begin() + 1025);
  events.insert(events.end(), {0x10, 0x3E, 0x40, 0x00, 0xF7, 0x88, 0x00});
  events.insert(events.end(), block.begin() + 1025, block.begin() + 2049);
  events.insert(events.end(), {0x00, 0xFF, 0x01, 0x02, 'h', 'i', 0x00, 0xF7, 0x86, 0x08});
  events.insert(events.end(), block.begin() + 2049, block.end());
  events.insert(events.end(), {0x00, 0xF7, 0x02, 0xF3, 0x01, 0x00, 0xFF, 0x2F, 0x00});
  const bytes tempo_track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x2F, 0x00};
  bytes format_1 = chunk("MThd", {0x00, 0x01, 0x00, 0x02, 0x00, 0x60});
  for (const bytes& c : {chunk("MTrk", tempo_track), chunk("XFIH", {0x00, 0x01}), chunk("MTrk", events)}) {
    format_1.insert(format_1.end(), c.begin(), c.end());
  }
  write_seed("midi_file", "format_1_split_block_with_notes.mid", format_1);
}

// Command lines as scripts type them: the first byte picks the command
// (see command_words.cpp), each word ends with a 00 byte.
void command_words_seeds() {
  const auto line = [](uint8_t command, std::initializer_list<std::string_view> words) {
    bytes out = {command};
    for (const std::string_view w : words) {
      out.insert(out.end(), w.begin(), w.end());
      out.push_back(0x00);
    }
    return out;
  };
  enum : uint8_t { receive, send, info, export_, import, rename, copy, swap, diff };
  write_seed("command_words", "rename", line(rename, {"Bank.K1", "i:B-4", "Piano 1"}));
  write_seed("command_words", "rename_after_dashes", line(rename, {"--", "-odd.k1", "A-1", "--force"}));
  write_seed("command_words", "copy_across_banks", line(copy, {"a.k1", "M:D-8", "b.K1", "M:A-1"}));
  write_seed("command_words", "swap_with_help", line(swap, {"a.k1", "I:A-1", "--help", "a.k1", "E:C-3"}));
  write_seed("command_words", "send_with_values",
             line(send, {"--to", "single-e", "bank.k1", "--pause=1500", "--quiet"}));
  write_seed("command_words", "receive_library_option",
             line(receive, {"all-internal", "--library", "x.k1", "--force"}));
  write_seed("command_words", "receive_library_path", line(receive, {"--library=my lib.sqlite", "multi-E", "x.k1"}));
  write_seed("command_words", "info_unknown_option", line(info, {"--jsn", "bank.k1"}));
  write_seed("command_words", "export_too_many", line(export_, {"a.k1", "a.syx", "b.syx", "--force=yes"}));
  write_seed("command_words", "import_missing", line(import, {"in.syx"}));
  write_seed("command_words", "diff_odd_names", line(diff, {"A-9", "I:a-1", "\xC3\xA9t\xC3\xA9 name"}));
}

// Card and link scripts, one byte an operation (see card_link.cpp).
uint8_t card_op(unsigned op, unsigned arg) { return uint8_t(op << 5 | arg); }

void card_link_seeds() {
  enum : unsigned { burst, advance, read, clear, poll, send, run, status };
  // Half a million bytes at once, the processor waiting and reading, a
  // clear, then an answer at the wire's pace.
  bytes flood = {card_op(burst, 3), 0xFF, 0xFF};
  for (int i = 0; i < 40; ++i) flood.insert(flood.end(), {card_op(poll, 0), card_op(read, 31)});
  flood.insert(flood.end(), {card_op(clear, 0), card_op(burst, 4 | 8), 6, 0, card_op(run, 31), card_op(read, 31)});
  write_seed("card_link", "burst_then_clear_then_answer", flood);
  // A dump's worth at the wire's pace while bytes go out in between.
  bytes paced = {card_op(burst, 4), 0x0A, 0x0B};
  for (int i = 0; i < 60; ++i) {
    paced.insert(paced.end(), {card_op(send, 7), card_op(advance, 3), 2, card_op(read, 4), card_op(poll, 0)});
  }
  write_seed("card_link", "paced_stream_while_sending", paced);
  // A clear in the middle of a burst, and sends with time jumping.
  const bytes mid = {card_op(burst, 1),
                     0x40,
                     0x10,
                     card_op(poll, 0),
                     card_op(clear, 0),
                     card_op(send, 31),
                     card_op(advance, 31),
                     7,
                     card_op(send, 2),
                     card_op(status, 0),
                     card_op(burst, 0),
                     0x00,
                     0x00,
                     card_op(run, 5),
                     card_op(read, 0)};
  write_seed("card_link", "clear_mid_burst", mid);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  corpus = argv[1];
  bank_check_seeds();
  send_path_seeds();
  dump_reception_seeds();
  write_answer_seeds();
  key_decoder_seeds();
  listing_reader_seeds();
  syx_import_seeds();
  card_link_seeds();
  export_import_seeds();
  midi_file_seeds();
  command_words_seeds();
  return 0;
}
