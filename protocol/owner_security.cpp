/*
 * Builds owner-only security attributes inside the caller's record. The process token's user SID
 * goes into the record, a DACL gets one GENERIC_ALL entry for it, and the descriptor and
 * attributes point at those buffers.
 */
#include "protocol/owner_security.h"

bool OwnerOnlySecurityBuild(OwnerOnlySecurity* s) {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    BOOL have_user = GetTokenInformation(token, TokenUser, s->user, sizeof(s->user), &size);
    // Saved before CloseHandle so the caller sees the token query's error.
    DWORD error = GetLastError();
    CloseHandle(token);
    if (!have_user) {
        SetLastError(error);
        return false;
    }
    PSID sid = reinterpret_cast<TOKEN_USER*>(s->user)->User.Sid;
    ACL* acl = reinterpret_cast<ACL*>(s->acl);
    if (!InitializeAcl(acl, sizeof(s->acl), ACL_REVISION)) return false;
    if (!AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, sid)) return false;
    if (!InitializeSecurityDescriptor(&s->descriptor, SECURITY_DESCRIPTOR_REVISION)) return false;
    if (!SetSecurityDescriptorDacl(&s->descriptor, TRUE, acl, FALSE)) return false;
    s->attributes.nLength = sizeof(s->attributes);
    s->attributes.lpSecurityDescriptor = &s->descriptor;
    s->attributes.bInheritHandle = FALSE;
    return true;
}
