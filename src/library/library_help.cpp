// What -h and --help print for the library and each of its commands.
#include "library/library_commands.h"

namespace k1::library_commands {

// Printed by run_library_command when the first word left after --library is a help word. The
// literals are joined with nothing between them, so each line has to carry its own \n. The exit
// statuses named here are status_ok, status_failed and status_usage, and the text has to follow if
// those change.
std::string library_help() {
  return "Usage: k1tonquill library [--library PATH] [--midi PORT | --emulate[=OPTIONS]]\n"
         "       k1tonquill library [--library PATH] COMMAND [ARGUMENTS]\n"
         "\n"
         "Every patch of the bank files added, stored once, with every place it was\n"
         "seen. Without a command the library opens in the browser: type to search,\n"
         "Insert marks 32 patches of one kind, F2 builds a bank file of them, F3 sends\n"
         "it to the K1, F10 leaves.\n"
         "\n"
         "Commands:\n"
         "  add [--recursive] FILE...     take in bank files (.K1) and .syx files\n"
         "  list [--search TEXT] [--kind single|multi] [--json]\n"
         "                                the patches, by name\n"
         "  build [--force] OUT.K1 ID...  a bank file of 32 patches of one kind\n"
         "  remove ID...                  drop patches from the library\n"
         "  forget FILE...                drop a file's places, and patches left with none\n"
         "\n"
         "  --library PATH  the catalogue file; by default\n"
         "                  $XDG_DATA_HOME/k1tonquill/library.sqlite\n"
         "                  (~/.local/share/k1tonquill/library.sqlite)\n"
         "\n"
         "Exit status: 0 done, 1 a file or the catalogue failed, 2 a usage error.\n"
         "Each command prints its own help with -h or --help.\n";
}

// The directory walk's name test, is_patch_file_name, ignores case, so bank.k1 and DUMP.SYX match
// the two patterns shown here as well. A new extension there needs a new pattern in this text.
std::string add_help() {
  return "Usage: k1tonquill library add [--recursive] FILE...\n"
         "\n"
         "Takes in every patch of the bank files: a patch already in the library gets\n"
         "one more place, a new one is stored. A file added again with the same\n"
         "contents changes nothing; with other contents its places are replaced.\n"
         "A .syx file is read as import reads it: its K1 block dumps, one bank or\n"
         "the three of All Data. With --recursive (-r) a directory is walked for\n"
         "*.K1 and *.syx files, without following links to directories. All files\n"
         "go in one transaction: a run that is stopped leaves the library as it was.\n"
         "A file that is not a bank is skipped with a line on stderr, and the run\n"
         "ends with status 1.\n";
}

// Printed by list itself, which reads its own words instead of calling split_words. The keys shown
// are the ones print_json_object writes, in the same order, so the two have to be changed
// together.
std::string list_help() {
  return "Usage: k1tonquill library list [--search TEXT] [--kind single|multi] [--json]\n"
         "\n"
         "Prints the patches by name: id, kind, name and every place (file, bank,\n"
         "slot). --search keeps the names holding TEXT, in any case. --json prints\n"
         "an array of objects {\"id\", \"name\", \"kind\", \"places\": [{\"path\", \"bank\",\n"
         "\"slot\", \"added\"}]}, names without their trailing blanks.\n";
}

// The checksums matter for reading the file back: blocks_of_bank_file refuses a whole bank when a
// single record's checksum is wrong.
std::string build_help() {
  return "Usage: k1tonquill library build [--force] OUT.K1 ID...\n"
         "\n"
         "Writes a bank file of 32 patches in the order given: 32 Singles make a\n"
         "Single bank (internal 'I'), 32 Multis a Multi bank. Checksums are made\n"
         "right; the file is saved whole or not at all. An existing OUT (or one\n"
         "whose name differs only in case) is replaced only with --force.\n";
}

// The promise that nothing is removed rests on remove throwing at the first unknown ID, before
// in_transaction reaches its commit.
std::string remove_help() {
  return "Usage: k1tonquill library remove ID...\n"
         "\n"
         "Drops the patches and their places. When any ID is not in the library,\n"
         "nothing is removed.\n";
}

// A file that is gone can still be named because catalogue_name falls back to a path resolved as
// far as the directories exist. A FILE without places in the library ends the run with nothing
// forgotten.
std::string forget_help() {
  return "Usage: k1tonquill library forget FILE...\n"
         "\n"
         "Drops the places in FILE (it need not exist any more), and every patch\n"
         "left with no place.\n";
}

}  // namespace k1::library_commands
