#pragma once
// What the step to version 3 does after its SQL: the hash of every record,
// and the memory of every Multi place read from its bank file while the
// file is still there (else the place keeps M, its memory unknown).
#include "library/sqlite_database.h"

namespace k1 {

void complete_version_3(sqlite_database& db);

}  // namespace k1
