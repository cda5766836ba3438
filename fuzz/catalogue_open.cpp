// Any file in the catalogue's place, crafted or damaged: opening it either
// refuses with a library_error and leaves the file byte for byte as it
// was, or gives a catalogue whose every read either succeeds or fails as
// the commands report a failure (library_error, or sqlite_error for a
// page found damaged later); nothing else is thrown, nothing crashes or
// hangs, and reading changes no byte of the file either.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "library/catalogue.h"
#include "library/catalogue_file.h"
#include "library/library_error.h"
#include "library/sqlite_error.h"
#include "support/test_machine.h"

namespace {

namespace fs = std::filesystem;
using k1::fuzzing::require;

constexpr size_t most_patches_read = 64;

std::vector<uint8_t> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// No wait for a lock: nothing else holds this file.
k1::busy_wait no_wait() {
  k1::busy_wait w;
  w.limit_seconds = 0;
  return w;
}

void read_everything(k1::catalogue& cat) {
  cat.patch_count();
  std::vector<k1::patch_id> ids = cat.search(k1::patch_filter::words(""));
  if (ids.size() > most_patches_read) ids.resize(most_patches_read);
  for (const k1::patch_id id : ids) {
    const std::optional<k1::patch_summary> s = cat.summary(id);
    cat.places(id);
    cat.tags_of(id);
    cat.groups_of(id);
    const std::optional<std::vector<uint8_t>> r = cat.record(id);
    if (s && r) {
      require(r->size() == (s->kind == k1::patch_kind::multi ? 76u : 88u), "a record read has its kind's length");
    }
  }
  k1::patch_filter f = k1::patch_filter::words("a b");
  f.kind = k1::patch_kind::multi;
  f.tags = {"pad"};
  f.hidden = k1::hidden_patches::left_out;
  cat.search(f);
  cat.tag_counts();
  for (const k1::counted_name& g : cat.groups()) cat.group(g.name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const k1::testing::temp_dir dir;
  const fs::path path = dir.path() / "library.sqlite";
  for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const std::vector<uint8_t> before(data, data + size);

  std::unique_ptr<k1::catalogue> cat;
  try {
    cat = std::make_unique<k1::catalogue>(k1::open_catalogue_file(path.string(), k1::catalogue_use::read, no_wait()));
  } catch (const k1::library_error&) {
    require(bytes_of(path) == before, "a refused file is left as it was");
    return 0;
  } catch (...) {
    require(false, "opening fails only with a library_error");
  }
  try {
    read_everything(*cat);
  } catch (const k1::library_error&) {
  } catch (const k1::sqlite_error&) {
  } catch (...) {
    require(false, "a read fails only as the commands report a failure");
  }
  cat.reset();
  require(bytes_of(path) == before, "reading a catalogue changes no byte of it");
  return 0;
}
