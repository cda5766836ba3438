#pragma once
// The bank kinds as the command line names them, and which of them the
// target menus offer for a bank file.
#include <string>
#include <string_view>
#include <vector>

#include "exchange/bank_kinds.h"
#include "exchange/bank_layout.h"

namespace k1 {

// Every kind, family by family (Single, Multi, All Data), as messages
// list them.
std::vector<const bank_kind*> command_line_kinds();

// The kind `name` names exactly (case counts: single-I is not single-i),
// or null.
const bank_kind* find_bank_kind(std::string_view name);

// The targets a bank file is offered, as its target menu offers them: the
// four Single banks for a Single bank, the two Multi banks for a Multi
// bank, the two memories for All Data.
std::vector<const bank_kind*> targets_for(const bank_image& bank);
// The one among them the file's header names.
const bank_kind& target_named_by_header(const bank_image& bank);

// "a, b or c", for messages.
std::string names_listed(const std::vector<const bank_kind*>& kinds);

}  // namespace k1
