#pragma once
// ksession: the text form of a session file.
#include <stdio.h>

#include "foundation/types.h"

enum KsessionStatus : int {
    kKsessionWhole = 0,    // every section the file has was shown
    kKsessionDamaged = 1,  // not a session file, or it ends or goes wrong inside a section
    kKsessionUsage = 2,    // bad command line, or the file cannot be read
};

// Writes every section and record of the file's bytes to out, one record a line, and where it
// stops reading when the file is damaged. Returns kKsessionWhole or kKsessionDamaged.
int KsessionDump(const u8* data, u64 size, FILE* out);
