#pragma once
// What a row read from the catalogue must be before it goes anywhere (a
// bank file, the screen): the file may come from outside and hold any
// value in any column. Each check gives nothing for a sound value, else
// what is wrong, as the end of a line naming the patch.
#include <cstdint>
#include <span>
#include <string>

#include "library/patch_source.h"

namespace k1 {

// As stored: "0" (a Single) or "1" (a Multi).
std::string kind_fault(const std::string& kind);
// At most 10 characters, none of them a control character.
std::string name_fault(const std::string& name);
// The length of its kind's record, every byte a System Exclusive data byte.
std::string record_fault(patch_kind kind, std::span<const uint8_t> record);
// A favourite or hidden mark: 0 or 1.
std::string flag_fault(long long flag);
// A bank I i E e MI ME (M: a Multi of unknown memory), a slot A-1 to D-8.
std::string place_fault(const std::string& bank, const std::string& slot);

}  // namespace k1
