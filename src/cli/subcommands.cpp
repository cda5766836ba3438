#include "cli/subcommands.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <new>

#include "cli/audition_options.h"
#include "cli/commands.h"
#include "cli/k1_station.h"
#include "cli/near_names.h"
#include "cli/printable_text.h"
#include "cli/write_journal.h"
#include "platform/clock/clock.h"
#include "platform/links/tty_restore_hooks.h"
#include "platform/pc/command_output.h"
#include "platform/pc/command_signals.h"
#include "platform/pc/quiet_host.h"

namespace k1 {
namespace {

constexpr std::string_view program_name = "k1tonquill";
// Where the summaries of the program's --help start.
constexpr size_t summary_column = 34;

constexpr std::string_view slot_help =
    "SLOT is [B:]L-N: B the bank as the K1 names it (I i E e, MI ME the Multi\n"
    "bank of the internal memory or the card; M is the file's Multi bank too),\n"
    "needed in an All Data file and checked otherwise; L A to D; N 1 to 8.\n"
    "Case counts: I:A-1, i:B-4, MI:D-8, A-1.\n";

int run_help(command_context& c, const parsed_arguments& a);

// --library PATH, which every command of the library takes too.
constexpr option_rule library_option{"--library", true, false, "the path of a catalogue file"};

const std::vector<subcommand>& library_table();
int run_library_help(command_context& c, const parsed_arguments& a);

// The help of `library tags`, which ends with the table of automatic tags.
std::string_view tags_help() {
  static const std::string text =
      "Prints every tag with the number of patches that have it.\n\n" + category_table_text();
  return text;
}

// The commands of `k1tonquill library`.
const std::vector<subcommand>& library_table() {
  // clang-format off
  static const std::vector<subcommand> all = {
      {"add", "[--recursive] [--no-auto] FILE...", "bank, .syx and .mid files into the library",
       {{"FILE"}, {{.name = "--recursive", .short_name = 'r'}, {"--no-auto"}, library_option}, true},
       "Takes in every patch of the bank files: a patch already in the library gets\n"
       "one more place, a new one is stored. A file added again with the same\n"
       "contents changes nothing; with other contents its places are replaced.\n"
       "A .syx file gives every K1 block dump in it, of either memory (both\n"
       "memories' six blocks give 192 patches), and every one-patch dump, placed\n"
       "at the K1 slot it names; so does a Standard MIDI File (.mid). With\n"
       "-r, --recursive a directory is walked for *.K1, *.syx and *.mid files,\n"
       "without following links to directories. All files go in one\n"
       "transaction: a run that is stopped leaves the library as it was.\n"
       "A new patch is tagged by the words of its name (see library tags --help);\n"
       "--no-auto gives it no tags. A file that is not a bank is skipped with a\n"
       "line on stderr; a damaged record is left out and its file's good patches\n"
       "are added, with one line naming the slots left out. Either way the run\n"
       "ends with status 1. FILE - reads standard input, a bank file or a .syx,\n"
       "placed as \"(standard input)\".\n",
       exit_status::failed, run_library_add},
      {"list", "[--search TEXT] [--kind K] [--tag TAG]... [--group G] [--all] [--json]",
       "the patches, by name",
       {{},
        {{"--search", true},
         {"--kind", true},
         {"--tag", true},
         {"--group", true},
         {"--all"},
         json_option,
         library_option}},
       "Prints the patches by name: id, kind, name and every place (file, bank,\n"
       "slot). --kind K (single or multi) keeps one kind. --search keeps the\n"
       "names holding every word of TEXT (split at blanks), anywhere and in any\n"
       "case. --tag keeps the patches with the tag; given again, with every tag\n"
       "given. --group G lists the group's patches in its order. Hidden patches\n"
       "are left out unless --all. A place's bank is the K1's: I i E e, MI or ME\n"
       "for a Multi bank (M where the memory is not known). -j, --json prints an\n"
       "array of objects {\"id\", \"name\", \"kind\", \"places\": [{\"path\", \"bank\",\n"
       "\"slot\", \"added\", \"memory\"}], \"tags\", \"favourite\", \"hidden\"}, names\n"
       "without their trailing blanks, memory \"internal\", \"external\" or null.\n",
       exit_status::failed, run_library_list},
      {"build", "[--force] OUT.K1 ID... | OUT.K1 --group NAME", "a bank file of 32 patches of one kind",
       {.positionals = {"OUT.K1", "ID"},
        .options = {force_option, {"--group", true}, library_option},
        .last_repeats = true,
        .optional_from = 1},
       "Writes a bank file of 32 patches in the order given (with --group, the\n"
       "group's patches in its order, when they are 32): 32 Singles make a\n"
       "Single bank (internal 'I'), 32 Multis a Multi bank. Checksums are made\n"
       "right; the file is saved whole or not at all. An existing OUT is\n"
       "replaced only with -f, --force, its old bytes kept in the journal for\n"
       "undo.\n",
       exit_status::failed, run_library_build},
      {"remove", "ID...", "patches out of the library",
       {{"ID"}, {library_option}, true},
       "Drops the patches and their places, tags and entries in groups. When any\n"
       "ID is not in the library, nothing is removed.\n",
       exit_status::failed, run_library_remove},
      {"forget", "FILE...", "a file's places out of the library",
       {{"FILE"}, {library_option}, true},
       "Drops the places in FILE (it need not exist any more), and every patch\n"
       "left with no place, with its tags and entries in groups.\n",
       exit_status::failed, run_library_forget},
      {"put", "ID --to K1SLOT [--no-backup]", "a patch into one slot of the K1",
       {{"ID"}, {{"--to", true}, library_option, no_backup_option, midi_option, emulate_option}},
       "Writes the patch ID into the K1's slot K1SLOT and nowhere else, as put\n"
       "writes one from a file: a Single into a Single slot (I:, i:, E:, e:), a\n"
       "Multi into a Multi slot (MI:, ME:). What the slot held is fetched first\n"
       "and kept in the catalogue's journal, so that undo puts it back.\n"
       "\n"
       "  --to K1SLOT         the slot of the K1 to write, as I:A-1 or MI:D-8\n"
       "  --no-backup         write without a journal\n"
       "  --midi PORT         the MIDI interface, as for receive\n"
       "  --emulate[=OPTIONS] the built-in emulated K1 (see k1tonquill --help)\n"
       "  -h, --help          print this text\n",
       exit_status::failed, run_library_put},
      {"tag", "TAG ID...", "a tag on patches",
       {{"TAG", "ID"}, {library_option}, true},
       "Tags the patches with TAG, kept in lower case. When any ID is not in the\n"
       "library, nothing changes.\n",
       exit_status::failed, run_library_tag},
      {"untag", "TAG ID... | --auto [ID...]", "a tag off patches",
       {.positionals = {"TAG", "ID"}, .options = {{"--auto"}, library_option}, .last_repeats = true, .optional_from = 0},
       "Takes TAG off the patches; with --auto, the tags add gave them (of every\n"
       "patch when no ID is given).\n",
       exit_status::failed, run_library_untag},
      {"tags", "", "the tags, each with its count",
       {{}, {library_option}},
       tags_help(),
       exit_status::failed, run_library_tags},
      {"favourite", "ID...", "patches marked favourite",
       {{"ID"}, {library_option}, true},
       "Marks the patches favourite: the browser lists them first.\n",
       exit_status::failed, run_library_favourite},
      {"unfavourite", "ID...", "the favourite mark taken off",
       {{"ID"}, {library_option}, true},
       "Takes the favourite mark off the patches.\n",
       exit_status::failed, run_library_unfavourite},
      {"hide", "ID...", "patches hidden from lists",
       {{"ID"}, {library_option}, true},
       "Hides the patches: list and the browser leave them out unless list --all\n"
       "or the browser's hidden view (F9).\n",
       exit_status::failed, run_library_hide},
      {"unhide", "ID...", "hidden patches shown again",
       {{"ID"}, {library_option}, true},
       "Shows the hidden patches again.\n",
       exit_status::failed, run_library_unhide},
      {"group", "NAME ID... [--append] | NAME --delete", "an ordered list of patches",
       {.positionals = {"NAME", "ID"},
        .options = {{"--append"}, {"--delete"}, library_option},
        .last_repeats = true,
        .optional_from = 1},
       "Makes the group NAME of the patches in the order given (a patch may be in\n"
       "it more than once), replacing what it held; --append adds them at its end;\n"
       "--delete deletes the group. list --group NAME lists it, build --group NAME\n"
       "makes a bank of it.\n",
       exit_status::failed, run_library_group},
      {"groups", "", "the groups, each with its count",
       {{}, {library_option}},
       "Prints each group with the number of patches in it.\n",
       exit_status::failed, run_library_groups},
      {"help", "[COMMAND]", "the help of a library command",
       {.positionals = {"COMMAND"}, .options = {library_option}, .optional_from = 0},
       "Prints the help of the library's COMMAND (library help tags: the table of\n"
       "automatic tags), or the library's own without one.\n",
       exit_status::failed, run_library_help},
  };
  // clang-format on
  return all;
}

const std::vector<subcommand>& table();

int run_library_help(command_context& c, const parsed_arguments& a) {
  if (a.positionals.empty()) {
    c.out.write(subcommand_help(*find_command(table(), "library"), ""));
    return exit_status::success;
  }
  const subcommand* command = find_command(library_table(), a.positionals.front());
  if (command == nullptr) fail_usage_of("library help", "no library command " + a.positionals.front());
  c.out.write(subcommand_help(*command, "library"));
  return exit_status::success;
}

const std::vector<subcommand>& table() {
  // clang-format off
  static const std::vector<subcommand> all = {
      {"receive", "KIND FILE [--force] [--library[=PATH]] [--quiet]", "a bank from the K1 into a bank file",
       {{"KIND", "FILE"}, {force_option, {"--library", true, true}, quiet_option, midi_option, emulate_option}},
       "Asks the K1 for one bank, checks it as the receive menu does (every block\n"
       "whole, every record's checksum right, a damaged block asked for once more)\n"
       "and saves it as the bank file FILE, whole or not at all. KIND names one of\n"
       "the receive menu's banks:\n"
       "\n"
       "  single-I, single-i  Single bank 'I' or 'i' of the internal memory\n"
       "  single-E, single-e  Single bank 'I' or 'i' of the RAM card ('E', 'e')\n"
       "  multi               the Multi bank of the internal memory\n"
       "  multi-external      the Multi bank of the RAM card\n"
       "  all, all-external   All Data (both Single banks and the Multi bank) of\n"
       "                      the internal memory or of the RAM card\n"
       "\n"
       "  -f, --force         replace an existing FILE; its old bytes go into the\n"
       "                      journal\n"
       "  --library[=PATH]    add the bank saved to the patch library: the default\n"
       "                      catalogue, or the catalogue file PATH, which keeps\n"
       "                      the journal too\n"
       "  -q, --quiet         no progress line on standard error\n"
       "  --midi PORT         the MIDI interface, as for the full screen; without\n"
       "                      it K1TONQUILL_MIDI, else the first hardware port\n"
       "  --emulate[=OPTIONS] the built-in emulated K1 (see k1tonquill --help)\n"
       "  -h, --help          print this text\n"
       "  -V, --version       print the version\n"
       "\n"
       "While the bank comes in, a progress line is drawn on standard error when\n"
       "that is a terminal.\n"
       "\n"
       "Exit status: 0 when saved; 1 when the K1 sends no good bank (one line says\n"
       "why, as the receive menu does), no MIDI interface is there, the port is\n"
       "busy, or a file fails; 2 for a usage error or a port that cannot be opened.\n",
       exit_status::failed, run_receive},
      {"send", "FILE [--to TARGET] [--pause MS] [--quiet] [--no-backup]", "a bank file to the K1",
       {{"FILE"},
        {{"--to", true}, {"--pause", true}, quiet_option, catalogue_option, no_backup_option, midi_option,
         emulate_option}},
       "Sends the bank file FILE to the K1 as the Send flow does: FILE must hold\n"
       "exactly one bank, and the K1's answer to every block is heard. The answer,\n"
       "as the Send flow words it, goes to standard output when every block was\n"
       "written (\"Write Successful...\"), else to standard error\n"
       "(\"k1tonquill: FILE: K1 is Write Protected\"). What the target held (the\n"
       "bank, or the three banks of All Data) is fetched first and kept in the\n"
       "journal, so that undo puts it back.\n"
       "\n"
       "  --to TARGET         where the bank goes, one of those its target menu\n"
       "                      offers: single-I, single-i, single-E or single-e for\n"
       "                      a Single bank, multi or multi-external for a Multi\n"
       "                      bank, all or all-external for All Data; by default\n"
       "                      the bank the file's header names\n"
       "  --pause MS          the K1's rest after each inner block of All Data, in\n"
       "                      milliseconds from 1000 (the default) to 60000\n"
       "  -q, --quiet         no progress line on standard error\n"
       "  --library[=PATH]    the catalogue file that keeps the journal\n"
       "  --no-backup         write without a journal\n"
       "  --midi PORT         the MIDI interface, as for receive\n"
       "  --emulate[=OPTIONS] the built-in emulated K1 (see k1tonquill --help)\n"
       "  -h, --help          print this text\n"
       "  -V, --version       print the version\n"
       "\n"
       "Exit status: 0 when every block was written; 1 when the K1 refused one or\n"
       "did not answer, FILE is no bank file, no MIDI interface is there or the\n"
       "port is busy; 2 for a usage error or a port that cannot be opened.\n",
       exit_status::failed, run_send},
      {"fetch", "K1SLOT [OUT.syx] [--force] [--library[=PATH]]", "one patch from the K1 into a .syx file",
       {.positionals = {"K1SLOT", "OUT.syx"},
        .options = {force_option, catalogue_option, midi_option, emulate_option},
        .optional_from = 1},
       "Asks the K1 for the patch in one of its slots, checks its record as a\n"
       "receive does (asked for once more when its checksum fails) and saves its\n"
       "one-patch dump, F0 to F7 as it came without real-time bytes, as OUT.syx,\n"
       "or adds it to the patch library, or both: one of them is needed.\n"
       "OUT.syx may be - for standard output, when that is no terminal.\n"
       "\n"
       "  -f, --force         replace an existing OUT.syx\n"
       "  --library[=PATH]    add the patch to the patch library (the default\n"
       "                      catalogue, or PATH), placed at the slot of \"(K1)\"\n"
       "  --midi PORT         the MIDI interface, as for receive\n"
       "  --emulate[=OPTIONS] the built-in emulated K1 (see k1tonquill --help)\n"
       "  -h, --help          print this text\n"
       "  -V, --version       print the version\n",
       exit_status::failed, run_fetch},
      {"put", "FILE [SLOT] --to K1SLOT [--no-backup]", "one patch into one slot of the K1",
       {.positionals = {"FILE", "SLOT"},
        .options = {{"--to", true}, catalogue_option, no_backup_option, midi_option, emulate_option},
        .optional_from = 1},
       "Writes the patch at SLOT of the bank file FILE, or the one patch of the\n"
       "one-patch .syx FILE, into the K1's slot K1SLOT and nowhere else: a Single\n"
       "into a Single slot, a Multi into a Multi slot. What the slot held is\n"
       "fetched first and kept in the journal, so that undo puts it back.\n"
       "\n"
       "  --to K1SLOT         the slot of the K1 to write\n"
       "  --library[=PATH]    the catalogue file that keeps the journal\n"
       "  --no-backup         write without a journal\n"
       "  --midi PORT         the MIDI interface, as for receive\n"
       "  --emulate[=OPTIONS] the built-in emulated K1 (see k1tonquill --help)\n"
       "  -h, --help          print this text\n"
       "  -V, --version       print the version\n",
       exit_status::failed, run_put},
      {"audition", "FILE [SLOT] [--at K1SLOT] [--channel N] [--hold MS] [--keep]", "hear a patch in a slot of the K1",
       {.positionals = {"FILE", "SLOT"},
        .options = {{"--at", true},
                    {"--channel", true},
                    {"--hold", true},
                    {"--keep"},
                    catalogue_option,
                    no_backup_option,
                    midi_option,
                    emulate_option},
        .optional_from = 1},
       "Writes the patch (as put takes it) into an internal slot of the K1,\n"
       "selects that slot with a program change, plays a chord (notes 60, 64, 67)\n"
       "and writes the slot's own patch back. The K1 needs RCV PGM on.\n"
       "\n"
       "  --at K1SLOT         the slot to play it in: I:, i: or MI: (the program\n"
       "                      change selects the internal memory); by default i:D-8\n"
       "                      for a Single, MI:D-8 for a Multi\n"
       "  --channel N         the MIDI channel of the program change and the chord,\n"
       "                      1 (the default) to 16\n"
       "  --hold MS           how long the chord sounds, 100 to 10000 (default 1500)\n"
       "  --keep              leave the patch in the slot\n"
       "  --library[=PATH]    the catalogue file that keeps the journal\n"
       "  --no-backup         write without a journal\n"
       "  --midi PORT         the MIDI interface, as for receive\n"
       "  --emulate[=OPTIONS] the built-in emulated K1 (see k1tonquill --help)\n"
       "  -h, --help          print this text\n"
       "  -V, --version       print the version\n"
       "\n"
       "A signal (Ctrl-C, SIGTERM, SIGHUP) once the patch is written stops the\n"
       "chord and writes the slot's own patch back before the command ends with\n"
       "128 + the signal's number; a second signal ends it at once, and the line it\n"
       "leaves names the undo that restores the slot.\n",
       exit_status::failed, run_audition},
      {"undo", "[ID] [--list [--json]] [--force]", "put back what a write replaced",
       {.positionals = {"ID"},
        .options = {{"--list"}, json_option, force_option, catalogue_option, midi_option, emulate_option},
        .optional_from = 0},
       "Puts back what the newest journaled write not yet undone replaced, or\n"
       "what entry ID replaced, and marks it undone. An undo is journaled like\n"
       "any write, so a second undo takes the first back. A slot, bank or file\n"
       "that changed since the write (fetched again, or read, and compared) is\n"
       "left alone unless --force. A bank goes back to where it was sent; a file\n"
       "a forced write made is removed; the two files of a swap go back together.\n"
       "Even --force replaces or removes only a file that holds K1 data.\n"
       "\n"
       "  --list              the journal, newest first: id, time, where, what was\n"
       "                      written and what was there, and its state\n"
       "  -j, --json          with --list, a JSON array instead\n"
       "  -f, --force         put back even what has changed since\n"
       "  --library[=PATH]    the catalogue file that keeps the journal\n"
       "  --midi PORT         the MIDI interface, as for receive\n"
       "  --emulate[=OPTIONS] the built-in emulated K1 (see k1tonquill --help)\n"
       "  -h, --help          print this text\n"
       "  -V, --version       print the version\n",
       exit_status::failed, run_undo},
      {"info", "FILE [--json]", "the bank's kind, patch names and checksums",
       {{"FILE"}, {json_option}},
       "Prints the kind of bank FILE holds and its patches in the viewer's order\n"
       "(bank by bank, A-1 to A-8, B-1 to B-8 and so on), each with its name and\n"
       "whether its record's checksum holds.\n"
       "FILE may be - for standard input.\n"
       "\n"
       "  -j, --json     one JSON object instead (its schema is in the README)\n"
       "  -h, --help     print this text\n"
       "  -V, --version  print the version\n"
       "\n"
       "Exit status: 0 when every checksum holds, 1 when one fails (after\n"
       "printing everything) or FILE is no bank file, 2 for a usage error.\n",
       exit_status::failed, run_info},
      {"export", "FILE [SLOT] OUT.syx [--force] [--library[=PATH]]", "a bank, or one patch, as a .syx or .mid file",
       {.positionals = {"FILE", "OUT.syx", "OUT.syx"}, .options = {force_option, catalogue_option}, .optional_from = 2},
       "Writes the block dumps of the bank in FILE to OUT.syx exactly as they go\n"
       "to the K1: one block, or the three of All Data, without the bank file's\n"
       "trailing byte. A bank with a record whose checksum fails is not exported.\n"
       "With SLOT ([B:]L-N, as rename takes it), only that patch, as the one-patch\n"
       "dump that writes it into its slot of the memory the file's header names\n"
       "(channel 0), as put and import take it.\n"
       "OUT.syx may be - for standard output, when that is no terminal.\n"
       "An OUT whose name ends in .mid (in any case) is a Standard MIDI File a\n"
       "sequencer plays to the K1: format 0, 480 ticks a quarter note at 120 a\n"
       "minute, one System Exclusive event a block, a second of rest after each\n"
       "block of All Data but the last.\n"
       "\n"
       "  -f, --force         replace an existing OUT.syx, journaled\n"
       "  --library[=PATH]    the catalogue file that keeps the journal (undo puts\n"
       "                      the old file back)\n"
       "  -h, --help          print this text\n"
       "  -V, --version       print the version\n"
       "\n"
       "Exit status: 0 when written, 1 when a file fails, 2 for a usage error.\n",
       exit_status::failed, run_export},
      {"import", "IN.syx FILE [--memory M] [--force] [--library[=PATH]]", "a bank file from the K1 dumps in a .syx",
       {{"IN.syx", "FILE"}, {{"--memory", true}, force_option, catalogue_option}},
       "Makes the bank file FILE from the K1 block dumps in IN.syx, sent on any\n"
       "MIDI channel; other messages, and real-time bytes between and inside the\n"
       "dumps, are left out. Exactly one block dump gives that bank; the blocks I,\n"
       "i and M of one memory, in any order, give All Data. Without block dumps,\n"
       "one-patch dumps give a bank: exactly the 32 patches of one bank of one\n"
       "memory, in any order, each once. Each dump must be whole and every\n"
       "record's checksum must hold. A .syx holding the blocks of both memories\n"
       "makes no one bank: library add takes all their patches, --memory one.\n"
       "An IN whose name ends in .mid (in any case) is a Standard MIDI File of\n"
       "format 0 or 1, read for the System Exclusive events of its tracks (F7\n"
       "continuations joined). IN.syx may be - for standard input.\n"
       "\n"
       "  --memory M          take only the blocks of one memory, internal or\n"
       "                      external\n"
       "  -f, --force         replace an existing FILE, journaled\n"
       "  --library[=PATH]    the catalogue file that keeps the journal (undo puts\n"
       "                      the old file back)\n"
       "  -h, --help          print this text\n"
       "  -V, --version       print the version\n"
       "\n"
       "Exit status: 0 when saved; 1 when IN.syx holds no such bank (one line says\n"
       "what was found) or a file fails; 2 for a usage error.\n",
       exit_status::failed, run_import},
      {"rename", "FILE SLOT NAME [--library[=PATH]]", "a new name for one patch",
       {{"FILE", "SLOT", "NAME"}, {catalogue_option}},
       "Gives the patch at SLOT of the bank file FILE the name NAME (printable\n"
       "ASCII, at most 10 characters, padded with blanks) and saves FILE whole,\n"
       "with that record's checksum made right.\n"
       "\n"
       "  --library[=PATH]    the catalogue file that keeps the journal (undo puts\n"
       "                      the old file back)\n"
       "  -h, --help          print this text\n"
       "  -V, --version       print the version\n"
       "\n",
       exit_status::failed, run_rename},
      {"copy", "FROM_FILE SLOT TO_FILE SLOT [--library[=PATH]]", "one patch copied over another",
       {{"FROM_FILE", "SLOT", "TO_FILE", "SLOT"}, {catalogue_option}},
       "Copies the patch at the first SLOT of FROM_FILE over the patch at the\n"
       "second SLOT of TO_FILE, which may be the same file, and saves TO_FILE\n"
       "whole with that record's checksum made right. A Single patch goes into a\n"
       "Single bank and a Multi into a Multi bank, never across.\n"
       "\n"
       "  --library[=PATH]    the catalogue file that keeps the journal (undo puts\n"
       "                      the old file back)\n"
       "  -h, --help          print this text\n"
       "  -V, --version       print the version\n"
       "\n",
       exit_status::failed, run_copy},
      {"swap", "FILE_A SLOT_A FILE_B SLOT_B [--library[=PATH]]", "two patches change places",
       {{"FILE_A", "SLOT_A", "FILE_B", "SLOT_B"}, {catalogue_option}},
       "Exchanges the patch at SLOT_A of FILE_A with the patch at SLOT_B of\n"
       "FILE_B: two Single patches or two Multis, never one of each. FILE_A and\n"
       "FILE_B may be one file, saved once. Two files are both written whole\n"
       "before either replaces the old one: a failure leaves both as they were,\n"
       "and a run killed between the two is finished or undone by the next\n"
       "command that opens either file.\n"
       "\n"
       "  --library[=PATH]    the catalogue file that keeps the journal (undo puts\n"
       "                      the old file back)\n"
       "  -h, --help          print this text\n"
       "  -V, --version       print the version\n"
       "\n",
       exit_status::failed, run_swap},
      {"diff", "FILE_A FILE_B", "the slots whose patches differ",
       {{"FILE_A", "FILE_B"}, {}},
       "Lists the slots whose patches differ between two bank files of one kind\n"
       "(two Single banks, two Multi banks or two All Data banks): the slot as\n"
       "FILE_A names it, then the patch's name in FILE_A and in FILE_B.\n"
       "FILE_A or FILE_B may be - for standard input.\n"
       "\n"
       "  -h, --help     print this text\n"
       "  -V, --version  print the version\n"
       "\n"
       "Exit status, as diff(1): 0 when every patch is the same, 1 when some\n"
       "differ, 2 for trouble (a file that is no bank, banks of two kinds, a\n"
       "usage error, a failed write).\n",
       exit_status::usage, run_diff},
      {"library", "[--library PATH] [COMMAND ...]", "the patch library; alone, its browser",
       {{}, {library_option, audition_at_option, audition_channel_option, midi_option, emulate_option}, false, true},
       "Usage: k1tonquill library [--library PATH] [--at K1SLOT] [--channel N]\n"
       "                          [--midi PORT | --emulate[=OPTIONS]]\n"
       "       k1tonquill library [--library PATH] COMMAND [ARGUMENTS]\n"
       "\n"
       "Every patch of the bank files added, stored once, with every place it was\n"
       "seen. Without a command the library opens in the browser: type words to\n"
       "search, Tab moves between the search line, the list and the places, Insert\n"
       "marks 32 patches of one kind, F2 builds a bank file of them, F3 sends it to\n"
       "the K1, F4 tags, F5 favourite, F6 hide, F7 groups, F8 All/Singles/Multis,\n"
       "F9 the hidden patches, F1 every key, Enter plays the patch under the light\n"
       "bar as audition does, F10 leaves.\n"
       "\n"
       "Commands:\n"
       "  add [--recursive] [--no-auto] FILE...\n"
       "                                take in bank files (.K1), .syx and .mid files\n"
       "  list [--search TEXT] [--kind single|multi] [--tag TAG]... [--group G]\n"
       "       [--all] [--json]         the patches, by name\n"
       "  build [--force] OUT.K1 ID... | OUT.K1 --group NAME\n"
       "                                a bank file of 32 patches of one kind\n"
       "  remove ID...                  drop patches from the library\n"
       "  forget FILE...                drop a file's places, and patches left with none\n"
       "  tag TAG ID...                 tag patches\n"
       "  untag TAG ID... | --auto [ID...]\n"
       "                                take a tag, or the automatic tags, off\n"
       "  tags                          the tags with their counts, and the table\n"
       "                                of automatic tags (tags --help)\n"
       "  favourite ID..., unfavourite ID...\n"
       "                                favourites come first in the browser\n"
       "  hide ID..., unhide ID...      hidden patches are left out of lists\n"
       "  group NAME ID... [--append] | NAME --delete\n"
       "                                an ordered list of patches\n"
       "  groups                        the groups with their counts\n"
       "  help [COMMAND]                a command's help (help tags: the automatic tags)\n"
       "  put ID --to K1SLOT [--no-backup]\n"
       "                                a patch into one slot of the K1\n"
       "\n"
       "  --library PATH  the catalogue file; by default\n"
       "                  $XDG_DATA_HOME/k1tonquill/library.sqlite\n"
       "                  (~/.local/share/k1tonquill/library.sqlite)\n"
       "  --at K1SLOT     where Enter plays a patch: I:, i: or MI:; by default i:D-8\n"
       "                  for a Single, MI:D-8 for a Multi. The first Enter fetches\n"
       "                  what that slot holds; leaving writes it back.\n"
       "  --channel N     the MIDI channel Enter plays on, 1 (the default) to 16\n"
       "\n"
       "Exit status: 0 done, 1 a file or the catalogue failed, 2 a usage error.\n"
       "Each command prints its own help with -h or --help, the version with -V\n"
       "or --version.\n",
       exit_status::failed, run_library_browser, &library_table()},
      {"help", "[COMMAND]", "this text, or the help of one command",
       {.positionals = {"COMMAND"}, .options = {}, .last_repeats = true, .optional_from = 0},
       "Prints what k1tonquill --help prints, or with COMMAND what\n"
       "k1tonquill COMMAND --help prints: help receive, help library add.\n"
       "\n"
       "  -h, --help     print this text\n"
       "  -V, --version  print the version\n"
       "\n"
       "Exit status: 0 when printed, 1 when it cannot be written, 2 for a command\n"
       "that is not there.\n",
       exit_status::failed, run_help},
  };
  // clang-format on
  return all;
}

// Goes by the prefix, so that SLOT_A and SLOT_B of swap count as well as the plain SLOT of rename
// and copy.
bool takes_slots(const subcommand& s) {
  const std::vector<std::string_view>& p = s.arguments.positionals;
  return std::any_of(p.begin(), p.end(), [](std::string_view name) { return name.starts_with("SLOT"); });
}

// "library add" for a command of the library, else the name alone.
std::string full_name(const subcommand& s, std::string_view parent) {
  return parent.empty() ? std::string(s.name) : std::string(parent) + " " + std::string(s.name);
}

std::string usage_line(const subcommand& s, std::string_view parent) {
  return "Usage: " + std::string(program_name) + " " + full_name(s, parent) + " " + std::string(s.synopsis) + "\n";
}

// The lines of a table in the program's --help, each synopsis `indent`
// deep and its summary at the summary column.
std::string listed(const std::vector<subcommand>& rows, const std::string& indent) {
  std::string text;
  for (const subcommand& s : rows) {
    std::string left = indent + std::string(s.name) + " " + std::string(s.synopsis);
    if (left.size() >= summary_column) {
      text += left + "\n";
      left.clear();
    }
    left.resize(summary_column, ' ');
    text += left + std::string(s.summary) + "\n";
    // A command with commands of its own lists them under it.
    if (s.commands != nullptr) text += listed(*s.commands, indent + "  ");
  }
  return text;
}

// The words a command of `s` runs on: the options given before the
// command word (--library PATH) first, so that its own given later count.
std::vector<std::string> words_for_command(const parsed_arguments& a) {
  std::vector<std::string> words;
  for (const auto& [name, value] : a.options) words.push_back(name + "=" + value);
  words.insert(words.end(), a.positionals.begin() + 1, a.positionals.end());
  return words;
}

std::vector<std::string> names_of(const std::vector<subcommand>& rows) {
  std::vector<std::string> names;
  for (const subcommand& s : rows) names.emplace_back(s.name);
  return names;
}

// "; did you mean 'info' or 'undo'?" for a word near commands of `rows`,
// else nothing.
std::string suggestion(const std::vector<subcommand>& rows, std::string_view word, std::string_view parent = {}) {
  std::vector<std::string> near = nearest_names(word, names_of(rows));
  if (near.empty()) return "";
  if (!parent.empty()) {
    for (std::string& name : near) name = std::string(parent) + " " + name;
  }
  return "; did you mean " + quoted_choice(near) + "?";
}

// "'recieve' is not a command; did you mean 'receive'? (see k1tonquill help)"
std::string not_a_command(const std::string& word, const std::string& suggested, std::string_view parent = {}) {
  const std::string help = parent.empty() ? "help" : "help " + std::string(parent);
  return "'" + word + "' is not a command" + suggested + " (see " + std::string(program_name) + " " + help + ")";
}

// A first word that is plainly a command mistyped: lower-case letters, not
// the full screen's (its command-line send takes S, s and words beginning
// with S), and within two edits of a command.
std::optional<std::string> mistyped_command(const std::string& word) {
  const bool letters =
      !word.empty() && std::all_of(word.begin(), word.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
  if (!letters || word.front() == 's') return std::nullopt;
  const std::string suggested = suggestion(table(), word);
  if (suggested.empty()) return std::nullopt;
  return not_a_command(word, suggested);
}

// help [COMMAND [COMMAND]]: the program's help, or one command's.
int run_help(command_context& c, const parsed_arguments& a) {
  if (a.positionals.empty()) {
    c.out.write(c.texts.help);
    return exit_status::success;
  }
  const std::string& word = a.positionals.front();
  const subcommand* s = find_subcommand(word);
  if (!s) fail_usage(not_a_command(word, suggestion(table(), word)));
  if (a.positionals.size() == 1) {
    c.out.write(subcommand_help(*s));
    return exit_status::success;
  }
  const std::string& inner = a.positionals[1];
  const subcommand* command = s->commands ? find_command(*s->commands, inner) : nullptr;
  if (!command) {
    if (!s->commands) fail_usage_of("help", "unexpected argument \"" + inner + "\"");
    fail_usage(not_a_command(std::string(s->name) + " " + inner, suggestion(*s->commands, inner, s->name), s->name));
  }
  if (a.positionals.size() > 2) fail_usage_of("help", "unexpected argument \"" + a.positionals[2] + "\"");
  c.out.write(subcommand_help(*command, s->name));
  return exit_status::success;
}

}  // namespace

std::string usage_problem(std::string_view command, const std::string& what) {
  return std::string(command) + ": " + what + " (see " + std::string(program_name) + " " + std::string(command) +
         " --help)";
}

// The line may quote a file name or an argument, so it is filtered whole before the newline is
// added: a line break inside a name shows as '?' and the failure stays on one line.
void write_failure(command_context& c, const std::string& line) {
  c.err.write(std::string(program_name) + ": " + without_control_bytes(line) + "\n");
}

const std::vector<subcommand>& subcommands() { return table(); }

const subcommand* find_command(const std::vector<subcommand>& rows, std::string_view word) {
  for (const subcommand& s : rows) {
    if (s.name == word) return &s;
  }
  return nullptr;
}

const subcommand* find_subcommand(std::string_view word) { return find_command(table(), word); }

std::string subcommand_help(const subcommand& s, std::string_view parent) {
  if (s.commands != nullptr) return std::string(s.help);
  std::string text = usage_line(s, parent) + "\n" + std::string(s.help);
  if (takes_slots(s)) {
    text += slot_help;
    text +=
        "\nExit status: 0 when saved, 1 when a file fails or the patch's checksum\n"
        "already fails, 2 for a usage error or a slot that does not fit the file.\n";
  }
  return text;
}

std::string subcommands_help() {
  std::string text = "\nCommands (each with its own --help; FILE is used exactly as given):\n";
  text +=
      "  A name differing only in case is another file. '-' is standard input for\n"
      "  info, diff, import's IN.syx and library add, and standard output for the\n"
      "  OUT.syx of export and fetch (./- is a file of that name); /dev/stdin and\n"
      "  /dev/stdout are refused, as every file that is not a regular one.\n";
  text += listed(table(), "  ");
  text +=
      "  KIND, TARGET: single-I, single-i, single-E, single-e, multi,\n"
      "    multi-external, all, all-external (the receive menu's banks).\n"
      "  SLOT is [B:]L-N, as I:A-1 or MI:D-8: B one of I i E e MI ME (or M, the\n"
      "    file's Multi bank), L A-D, N 1-8.\n"
      "  K1SLOT is a slot of the K1: I: i: E: e: (the Singles of the internal\n"
      "    memory, of the card), MI: ME: (their Multis), then L-N: i:D-8, MI:A-1.\n"
      "Commands exit 0 on success, 1 when a file or the K1 fails, 2 for a usage\n"
      "error; diff exits as diff(1) does: 0 equal, 1 different, 2 for trouble.\n"
      "Every command takes -h, --help and -V, --version; -f, -q, -j and -r are\n"
      "--force, --quiet, --json and --recursive where those apply (-fq).\n";
  return text;
}

int run_subcommand(const subcommand& s, std::span<const std::string> words, command_context& c,
                   std::string_view parent) {
  const std::string name = full_name(s, parent);
  // A change cut short that a command settles is told on standard error.
  struct notice_on_stderr {
    command_context& c;
    explicit notice_on_stderr(command_context& context) : c(context) {
      c.files.set_notice([this](const std::string& line) { write_failure(c, line); });
    }
    ~notice_on_stderr() { c.files.set_notice(nullptr); }
  } notice{c};
  const parsed_arguments a = parse_arguments(words, s.arguments);
  if (a.help) {
    c.out.write(subcommand_help(s, parent));
    return c.out.failed() ? s.failure_status : exit_status::success;
  }
  if (a.version) {
    c.out.write(c.texts.version);
    return c.out.failed() ? s.failure_status : exit_status::success;
  }
  if (!a.error.empty()) {
    write_failure(c, usage_problem(name, a.error));
    return exit_status::usage;
  }
  if (s.commands != nullptr && !a.positionals.empty()) {
    const std::string& word = a.positionals.front();
    const subcommand* command = find_command(*s.commands, word);
    if (command == nullptr) {
      write_failure(c, usage_problem(name, "unknown " + name + " command " + word + suggestion(*s.commands, word)));
      return exit_status::usage;
    }
    const std::vector<std::string> its_words = words_for_command(a);
    return run_subcommand(*command, its_words, c, name);
  }
  int status = s.failure_status;
  try {
    status = s.run(c, a);
  } catch (const command_failure& f) {
    // Once standard output is gone the run ends quietly.
    if (c.out.failed()) return s.failure_status;
    write_failure(c, f.what());
    return f.what_kind() == command_failure::kind::usage ? exit_status::usage : s.failure_status;
  } catch (const std::bad_alloc&) {
    write_failure(c, name + ": out of memory");
    return s.failure_status;
  } catch (const std::exception& e) {
    write_failure(c, name + ": " + e.what());
    return s.failure_status;
  }
  return c.out.failed() ? s.failure_status : status;
}

int print_program_text(std::string_view text) {
  const command_signal_guard signals;
  descriptor_output out = descriptor_output::standard_output();
  out.write(text);
  return out.failed() ? exit_status::failed : exit_status::success;
}

std::optional<int> run_command_line_tool(const std::vector<std::string>& arguments, browser_door open_browser,
                                         program_texts texts) {
  if (arguments.empty()) return std::nullopt;
  const subcommand* s = find_subcommand(arguments.front());
  if (!s) {
    const std::optional<std::string> mistake = mistyped_command(arguments.front());
    if (!mistake) return std::nullopt;
    const command_signal_guard signals;
    descriptor_output::standard_error().write(std::string(program_name) + ": " + *mistake + "\n");
    return exit_status::usage;
  }
  const command_signal_guard signals;
  // Before any port is opened: a serial line whose mode the link changes
  // is put back by the signal endings too.
  set_tty_restore_hooks({register_line_restore, unregister_line_restore});
  descriptor_output out = descriptor_output::standard_output();
  descriptor_output err = descriptor_output::standard_error();
  std::error_code no_directory;
  const std::filesystem::path here = std::filesystem::current_path(no_directory);
  if (no_directory) {
    err.write(std::string(program_name) + ": the current directory: " + no_directory.message() + "\n");
    return s->failure_status;
  }
  // A command takes exactly the name given; the full screen keeps DOS's.
  file_system files(here, name_rule::exact);
  descriptor_input in = descriptor_input::standard_input();
  const monotonic_clock time;
  quiet_host waits(time);
  command_context c{files, out, err};
  c.in = &in;
  c.output_is_terminal = out.is_terminal();
  c.time = &time;
  c.waits = &waits;
  c.progress_shown = err.is_terminal();
  c.open_browser = std::move(open_browser);
  c.texts = std::move(texts);
  return run_subcommand(*s, std::span<const std::string>(arguments).subspan(1), c);
}

}  // namespace k1
