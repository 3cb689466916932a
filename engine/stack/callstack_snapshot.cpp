// The call-stack snapshot: the current thread's frames, with module, procedure, line, return type
// and parameters, serialized into the message buffer for the Call Stack window.
#include <string.h>

#include "engine/modules/module_lookup.h"
#include "engine/stack/callstack.h"
#include "engine/stack/callstack_parameters.h"
#include "expr/type_name_format.h"
#include "foundation/scratch_arena.h"
#include "symbols/codeview.h"
#include "symbols/line_queries.h"
#include "symbols/nearest_symbol.h"
#include "symbols/tpi.h"

namespace {

// Writes within [start, end). The first write that does not fit fills the writer: it and every
// later write are dropped, so a cut snapshot is a prefix of the whole one.
struct SnapshotWriter {
    u8* start;
    u8* end;
    u8* position;
    u8 full;
};

bool put_bytes(SnapshotWriter* w, const void* data, u64 n) {
    if (w->full || n > static_cast<u64>(w->end - w->position)) {
        w->full = 1;
        return false;
    }
    memcpy(w->position, data, n);
    w->position += n;
    return true;
}

template <typename T>
bool put(SnapshotWriter* w, T value) {
    return put_bytes(w, &value, sizeof(value));
}

// u16 length including the NUL, then the text and its NUL; length 0 for no text. A text too long
// for the length field keeps what fits.
void put_text(SnapshotWriter* w, const char* text) {
    if (!text) {
        put<u16>(w, 0);
        return;
    }
    u64 length = strlen(text);
    if (length > 0xFFFEu) length = 0xFFFEu;
    put<u16>(w, static_cast<u16>(length + 1));
    put_bytes(w, text, length);
    put<u8>(w, 0);
}

// The procedure's type when it is an LF_PROCEDURE record long enough for its fields.
const u8* procedure_type_record(ModuleRecord* module, const ProcedureEntry* procedure) {
    if (!module || !procedure || !procedure->record) return nullptr;
    if (cv_record_length(procedure->record) + 2u < kProcType + 4) return nullptr;
    const u8* type = tpi_record(module_types(module), cv_read_u32(procedure->record + kProcType));
    if (!type || cv_record_kind(type) != LF_PROCEDURE) return nullptr;
    // u32 return type at 4, u16 parameter count at 10, u32 argument list at 12.
    if (tpi_record_end(type) - type < 16) return nullptr;
    return type;
}

void put_parameters(SnapshotWriter* w, EngineState* state, ThreadRecord* thread, u32 frame_index, u32 count) {
    ScratchScope scratch;
    FrameParameterValue* parameters =
        static_cast<FrameParameterValue*>(scratch_alloc(sizeof(FrameParameterValue) * count));
    if (!parameters) {
        w->full = 1; // nothing of the frame's parameters could follow in order
        return;
    }
    u32 found = callstack_frame_parameters(state, thread, frame_index, parameters, count);
    for (u32 i = 0; i < count && !w->full; i++) {
        put_text(w, i < found ? parameters[i].name : nullptr);
        if (w->full) break;
        bool full = false;
        w->position += callstack_write_parameter_value(state, i < found ? &parameters[i].value : nullptr, w->position,
                                                       static_cast<u64>(w->end - w->position), &full);
        if (full) w->full = 1;
    }
}

void put_frame(SnapshotWriter* w, EngineState* state, ThreadRecord* thread, u32 index) {
    const StackFrame* frame = &thread->frames[index];
    if (frame->collapsed) {
        put<u8>(w, kFrameRecordCollapsed);
        put<u32>(w, frame->line);
        return;
    }
    ModuleRecord* module = frame->module;
    bool has_procedure = frame->procedure && frame->procedure->record;
    // A frame outside every procedure is named by its module and nearest symbol instead.
    char symbol[kAddressTextSize];
    symbol[0] = 0;
    if (!has_procedure && module)
        engine_address_symbol_text(state, frame->instruction_pointer, index != 0, symbol, sizeof(symbol));
    put<u8>(w, symbol[0] ? kFrameRecordNearestSymbol : kFrameRecordFrame);
    put_text(w, module ? module->file_name : nullptr);
    put<u64>(w, frame->instruction_pointer);
    put<u64>(w, module ? frame->instruction_pointer - module->base : 0);
    put_text(w, has_procedure ? sym_proc_name(frame->procedure) : symbol[0] ? symbol : nullptr);
    put<u32>(w, frame->line);
    const u8* type = procedure_type_record(module, frame->procedure);
    if (!type) {
        put<u32>(w, 0);
        put<u16>(w, 0);
        return;
    }
    u32 count = cv_read_u16(type + 10);
    put<u32>(w, count);
    put_text(w, cv_type_name_text(module_types(module), cv_read_u32(type + 4)));
    put_parameters(w, state, thread, index, count);
}

}  // namespace

u64 callstack_serialize(EngineState* state, ThreadRecord* thread, u8* out, u64 capacity) {
    SnapshotWriter w = {out, out + capacity, out, 0};
    u32 count = thread ? thread->frame_count : 0;
    put<u32>(&w, count);
    put<u8>(&w, thread ? thread->stack_overflow : 0);
    for (u32 i = 0; i < count && !w.full; i++) put_frame(&w, state, thread, i);
    return static_cast<u64>(w.position - w.start);
}

void callstack_publish(EngineState* state) {
    if (!state->message_buffer) return;
    u64 length = callstack_serialize(state, state->current_thread, state->message_buffer, kMessageBufferSize);
    EngineEvent event = {};
    event.kind = kEventSnapshotReady;
    event.argument = kSnapshotCallStack;
    event.address = reinterpret_cast<u64>(state->message_buffer);
    memcpy(&event.location, &length, sizeof(length));
    dbg_post_event(state, &event);
}
