// Locating a frame's parameters: register-relative records first, then the locals flagged as
// parameters with their frame-relative ranges.
#include <string.h>

#include "engine/stack/callstack_parameters.h"
#include "expr/value_serializer.h"
#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"

namespace {

// Names end inside their record; a name without its NUL there is no name.
const char* record_name(const u8* record, u32 at) {
    u32 size = cv_record_size(record);
    if (at >= size || !memchr(record + at, 0, size - at)) return nullptr;
    return reinterpret_cast<const char*>(record + at);
}

u64 frame_parameter_base(const ProcedureEntry* procedure, const StackFrame* frame) {
    u32 encoded = 0;
    const u8* frameproc = procedure->frame_record;
    if (frameproc && cv_record_size(frameproc) >= kFrameProcFlags + 4)
        encoded = (cv_read_u32(frameproc + kFrameProcFlags) >> kFrameProcParamBaseShift) & 3u;
    if (encoded == kFrameBaseRbp) return frame->frame_pointer;
    if (encoded == kFrameBaseR13) return frame->r13;
    return frame->stack_pointer;
}

void locate_regrel(const u8* record, const StackFrame* frame, FrameParameter* out) {
    if (cv_record_size(record) < kRegrelName + 1) return;
    u16 reg = cv_read_u16(record + kRegrelRegister);
    u64 base = 0;
    if (reg == kCvRegisterRsp) base = frame->stack_pointer;
    else if (reg == kCvRegisterRbp) base = frame->frame_pointer;
    else return; // relative to a register the frame does not keep: not located
    const char* name = record_name(record, kRegrelName);
    if (!name) return;
    out->name = name;
    out->type_index = cv_read_u32(record + kRegrelType);
    out->address = base + static_cast<u64>(static_cast<i64>(static_cast<i32>(cv_read_u32(record + kRegrelOffset))));
}

void locate_local(const u8* record, const u8* range, const ProcedureEntry* procedure, const StackFrame* frame,
                  FrameParameter* out) {
    if (!range || cv_record_kind(range) != S_DEFRANGE_FRAMEPOINTER_REL) return;
    if (cv_record_size(range) < kDefrangeFramepointerOffset + 4 || cv_record_size(record) < kLocalName + 1) return;
    i32 offset = static_cast<i32>(cv_read_u32(range + kDefrangeFramepointerOffset));
    u64 address = frame_parameter_base(procedure, frame) + static_cast<u64>(static_cast<i64>(offset));
    u32 type = cv_read_u32(record + kLocalType);
    const char* name = record_name(record, kLocalName);
    if (address == 0 || type == 0 || !name) return;
    out->name = name;
    out->type_index = type;
    out->address = address;
}

}  // namespace

void callstack_locate_parameters(const StackFrame* frame, FrameParameter* out, u32 count) {
    memset(out, 0, sizeof(*out) * count);
    const ProcedureEntry* procedure = frame->procedure;
    if (!procedure || !procedure->record || count == 0) return;
    ScratchScope scratch;
    const u8** regrels = static_cast<const u8**>(scratch_alloc(sizeof(u8*) * count));
    const u8** locals = static_cast<const u8**>(scratch_alloc(sizeof(u8*) * count));
    const u8** ranges = static_cast<const u8**>(scratch_alloc(sizeof(u8*) * count));
    if (!regrels || !locals || !ranges) return;
    u32 regrel_count = 0, local_count = 0;

    // The procedure's own records up to its S_END; nested scopes are skipped, because parameters
    // belong to the procedure itself. The loader has walked these records, each whole.
    const u8* record = procedure->record;
    const u8* pending_local = nullptr; // a parameter local waiting for its range record
    u32 depth = 0;
    for (u32 walked = 0; walked < kProcedureRecordWalkLimit; walked++) {
        u32 size = cv_record_size(record);
        if (size < 4) break;
        record += size;
        u16 kind = cv_record_kind(record);
        if (pending_local) {
            ranges[local_count - 1] = record;
            pending_local = nullptr;
        }
        if (kind == S_LPROC32 || kind == S_GPROC32) break; // past a missing S_END
        if (kind == S_BLOCK32 || kind == S_INLINESITE) {
            depth++;
        } else if (kind == S_END || kind == S_INLINESITE_END) {
            if (depth == 0) break;
            depth--;
        } else if (depth == 0 && kind == S_REGREL32 && regrel_count < count) {
            regrels[regrel_count++] = record;
        } else if (depth == 0 && kind == S_LOCAL && local_count < count && cv_record_size(record) > kLocalFlags + 2 &&
                   (cv_read_u16(record + kLocalFlags) & kLocalIsParameter)) {
            locals[local_count] = record;
            ranges[local_count++] = nullptr;
            pending_local = record;
        }
        if (regrel_count >= count) break; // register-relative records come first
    }

    for (u32 i = 0; i < count; i++) {
        if (i < regrel_count) locate_regrel(regrels[i], frame, &out[i]);
        else if (i - regrel_count < local_count)
            locate_local(locals[i - regrel_count], ranges[i - regrel_count], procedure, frame, &out[i]);
    }
}

u64 callstack_write_parameter_value(EngineState* state, ModuleRecord* module, const FrameParameter* parameter,
                                    u8* out, u64 capacity, bool* out_full) {
    VrecWriter writer;
    // Call stacks have no watch, so no node is expanded, and no previous stop to compare with.
    vrec_writer_init(&writer, out, capacity, engine_current_view(state), nullptr, nullptr, 0);
    if (parameter->name) vrec_emit_value(&writer, nullptr, parameter->type_index, parameter->address, module, 0, 0);
    if (vrec_written(&writer) == 0 && !writer.full) vrec_emit_empty(&writer, kVrecNoType, 0);
    *out_full = writer.full != 0;
    return vrec_written(&writer);
}
