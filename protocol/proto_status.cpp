/*
 * Maps each reply status to the lower-case text used in log lines and replies shown to users.
 */
#include "protocol/proto_status.h"

const char* ProtoStatusName(u16 status) {
    switch (status) {
    case kProtoSuccess: return "success";
    case kProtoFailed: return "failed";
    case kProtoAborted: return "aborted";
    case kProtoInvalidRequest: return "invalid request";
    case kProtoReplyTooLarge: return "reply too large";
    case kProtoOpenFailed: return "open failed";
    case kProtoSaveFailed: return "save failed";
    case kProtoNoSuchObject: return "no such object";
    case kProtoWrongTargetState: return "wrong target state";
    case kProtoNoSessionConfig: return "no session configuration";
    case kProtoNotLineBreakpoint: return "not a source-line breakpoint";
    }
    // Any value without a case, 0 included, gets "unknown" instead of null, so callers can print
    // the result directly.
    return "unknown";
}
