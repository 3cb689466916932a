#pragma once
// Security attributes that give the current user, and no one else, access to a named object.
#include <windows.h>

#include "foundation/types.h"

struct OwnerOnlySecurity {
    SECURITY_ATTRIBUTES attributes;
    SECURITY_DESCRIPTOR descriptor;
    DWORD acl[64];    // one access-allowed entry for the user's SID
    DWORD user[32];   // the token's TOKEN_USER record, which holds the SID
};

// Builds the attributes (not inheritable; they point into the record, which must not move afterwards) from the process token's user; returns false (GetLastError set)
// when the token or the list could not be read.
bool OwnerOnlySecurityBuild(OwnerOnlySecurity* security);
