// One frame of unwinding: the establisher frame, then an epilogue (version-2 codes or version-1
// instruction bytes) or the prologue's codes undone.
#include "engine/stack/unwind.h"
#include "engine/stack/unwind_epilogue.h"

// Inside the prologue, before SET_FPREG has run, the frame register does not hold the frame yet.
static bool unwind_before_set_fpreg(const UnwindInfo* info, u64 offset) {
    for (u32 i = 0; i < info->code_count;) {
        u16 code = info->codes[i];
        u32 slots = unwind_code_slots(code);
        if (slots == 0) return false;
        if (unwind_code_operation(code) == kUnwindOpSetFpreg) return offset < unwind_code_prologue_offset(code);
        i += slots;
    }
    return false;
}

// Version-2 EPILOG codes: the first gives the size of every epilogue (and, with info bit 0, one at
// the function's end); each following one with a non-zero offset gives another, counted back from
// the end. Returns true with the start of the epilogue holding the relative address.
static bool unwind_find_v2_epilogue(const UnwindInfo* info, const RUNTIME_FUNCTION* entry, u64 relative,
                                    u64* out_start) {
    if (info->code_count == 0 || unwind_code_operation(info->codes[0]) != kUnwindOpEpilog) return false;
    u64 size = unwind_code_prologue_offset(info->codes[0]);
    u64 end = entry->EndAddress;
    if (unwind_code_info(info->codes[0]) & 1u) {
        if (relative >= end - size && relative < end) {
            *out_start = end - size;
            return true;
        }
    }
    for (u32 i = 1; i < info->code_count; i++) {
        u16 code = info->codes[i];
        if (unwind_code_operation(code) != kUnwindOpEpilog) break;
        u64 offset = (static_cast<u64>(unwind_code_info(code)) << 8) | unwind_code_prologue_offset(code);
        if (offset == 0) break;
        u64 start = end - offset;
        if (relative >= start && relative < start + size) {
            *out_start = start;
            return true;
        }
    }
    return false;
}

// The unwind proper, on the caller's context; unwind_virtual_unwind gives it a copy.
static u32 unwind_one_frame(EngineState* state, u64 image_base, u64 instruction_pointer,
                            const RUNTIME_FUNCTION* function_entry, CONTEXT* context, u64* out_establisher_frame,
                            UnwindContextPointers* context_pointers, UnwindCodeReader* code_reader) {
    MemoryView* view = code_reader->view;
    UnwindInfo info;
    if (!unwind_read_unwind_info(view, image_base + function_entry->UnwindData, &info)) return kUnwindDataUnreadable;
    u64 relative = instruction_pointer - image_base;
    u64 offset = relative - function_entry->BeginAddress;
    u32 frame_register = unwind_info_frame_register(&info);
    bool chained = unwind_info_chained(&info);

    u64 establisher = context->Rsp;
    if (frame_register != 0) {
        establisher = *unwind_context_register(context, frame_register) - unwind_info_frame_offset(&info);
        if (!chained && offset < info.prologue_size && unwind_before_set_fpreg(&info, offset)) {
            establisher = context->Rsp;
        }
    }
    *out_establisher_frame = establisher;

    if (unwind_info_version(&info) >= 2) {
        u64 start = 0;
        if (unwind_find_v2_epilogue(&info, function_entry, relative, &start)) {
            return unwind_in_epilogue(view, image_base, instruction_pointer, relative - start, function_entry,
                                      context, context_pointers);
        }
    } else if (!code_reader->at_return_address) {
        code_reader->address = instruction_pointer;
        UnwindEpilogue epilogue;
        if (unwind_recognise_epilogue(state, code_reader, image_base, function_entry, frame_register, chained,
                                      &epilogue)) {
            unwind_emulate_epilogue(view, &epilogue, frame_register, context, context_pointers);
            return kUnwindOk;
        }
    }

    RUNTIME_FUNCTION last;
    return unwind_apply_codes(view, image_base, instruction_pointer, establisher, function_entry, context,
                              context_pointers, &last);
}

u32 unwind_virtual_unwind(EngineState* state, u64 image_base, u64 instruction_pointer,
                          const RUNTIME_FUNCTION* function_entry, CONTEXT* context, void** handler_data,
                          u64* out_establisher_frame, UnwindContextPointers* context_pointers,
                          void** out_handler, UnwindCodeReader* code_reader) {
    (void)handler_data;
    if (out_handler) *out_handler = nullptr;
    if (!function_entry || !context || !code_reader || !code_reader->view) return kUnwindDataUnreadable;
    // A failed unwind leaves the context and the pointers as they were, however far it got.
    CONTEXT work = *context;
    UnwindContextPointers pointers;
    if (context_pointers) pointers = *context_pointers;
    u64 establisher = 0;
    u32 result = unwind_one_frame(state, image_base, instruction_pointer, function_entry, &work, &establisher,
                                  context_pointers ? &pointers : nullptr, code_reader);
    if (out_establisher_frame) *out_establisher_frame = establisher;
    if (result != kUnwindOk) return result;
    *context = work;
    if (context_pointers) *context_pointers = pointers;
    return kUnwindOk;
}
