/*
 * Resolves an identifier in an expression to a value: first the watch-column names "$" and
 * "__index", then the selected frame (or every frame from it outward), then the constants,
 * thread-locals and enumerators of all modules. Frames are built by eval_frame_at from the
 * target's thread hooks, reached through eval_thread_facts and eval_thread_registers. Each frame
 * is searched by search_frame in a fixed order: frame variables, members of "this",
 * pseudo-variables, registers, then "__locals"/"__params". A set context->error stops the search
 * at once, so a later source cannot hide an earlier failure. Thread-local addresses come from the
 * module's TLS index and the thread's TEB, through eval_tls_address.
 */
#include "expr/name_resolution.h"

#include <string.h>

#include "expr/eval.h"
#include "expr/eval_types.h"
#include "expr/expr_node.h"
#include "expr/expr_registers.h"
#include "expr/value_ops.h"
#include "foundation/memory_view.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/frame_symbols.h"
#include "symbols/global_symbols.h"
#include "symbols/module_record.h"

namespace {

// Byte offsets into the thread's TEB: the 4-byte last-error value read for "$err", and the pointer
// to the array of per-module TLS blocks.
constexpr u64 kTebLastError = 0x68;
constexpr u64 kTebTlsPointer = 0x58;

// Succeeds only when every byte was read; a null view fails, and so does a range whose end wraps
// past 2^64.
bool read_memory(MemoryView* memory, u64 address, void* buffer, u64 size) {
    u64 got = 0;
    return memory && address + size >= address && memview_read_program(memory, address, buffer, size, &got) && got == size;
}

// Lengths are compared first, so a name that only shares a prefix with the text, such as
// "__indexes", does not match.
bool is_text(const ExprNode* node, const char* text) {
    u64 n = strlen(text);
    return node->identifier.length == n && memcmp(node->identifier.text, text, n) == 0;
}

// The index of the module's thread-local block: from "_tls_index" among its global data, else (the
// symbol is only public in some toolchains' PDBs) from the image's TLS directory in target memory.
bool tls_index_address(MemoryView* memory, ModuleRecord* module, u64* out) {
    GlobalDataMatch entry = {};
    // At most one match is asked for; the section index is checked before it indexes the module's
    // section table.
    if (module_find_global_data(module, "_tls_index", 10, &entry, 1) && entry.section_index < module->section_count) {
        *out = module->base + module->sections[entry.section_index].VirtualAddress + entry.offset;
        return true;
    }
    // Fallback: walk the image's PE headers in target memory to reach its TLS directory.
    u32 pe_offset = 0, signature = 0, rva_count = 0, directory_rva = 0;
    u16 magic = 0;
    u64 base = module->base;
    if (!read_memory(memory, base + 0x3C, &pe_offset, 4) || pe_offset > 0x10000000) return false;
    // The optional header starts 24 bytes past the NT headers: the 4-byte signature plus the
    // 20-byte file header.
    u64 optional = base + pe_offset + 24;
    if (!read_memory(memory, base + pe_offset, &signature, 4) || signature != 0x00004550) return false;
    // Only a PE32+ optional header is accepted, because the offsets below are those of the 64-bit
    // layout.
    if (!read_memory(memory, optional, &magic, 2) || magic != 0x20B) return false;
    // The directory count must exceed 9, so that entry 9, the TLS directory, exists.
    if (!read_memory(memory, optional + 108, &rva_count, 4) || rva_count <= 9) return false;
    // Data directories start at offset 112 and are 8 bytes each; entry 9 lies at 112 + 72.
    if (!read_memory(memory, optional + 112 + 9 * 8, &directory_rva, 4) || directory_rva == 0) return false;
    u64 address_of_index = 0;
    // AddressOfIndex is a full virtual address rather than an RVA, so it is returned without
    // adding the base.
    if (!read_memory(memory, base + directory_rva + 16, &address_of_index, 8) || address_of_index == 0) return false;
    *out = address_of_index;
    return true;
}

bool constant_value(ModuleRecord* module, const u8* record, ExprValue* out) {
    // The record length excludes its own 2-byte field; records under 10 bytes in all are too short
    // for a type and a value leaf.
    u32 size = static_cast<u32>(cv_record_length(record)) + 2;
    if (size < 10) return false;
    const u8* end = record + size;
    u32 type = cv_strip_modifier(module_types(module), cv_read_u32(record + kConstantType));
    const u8* leaf = record + kConstantValue;
    u16 form = cv_read_u16(leaf);
    *out = ExprValue{};
    if (type == kCvReal32 || type == kCvReal64) {
        f64 value = 0;
        // The size checks count the 2-byte form before the payload: 2 + 4 for a float, 2 + 8 for a
        // double.
        if (form == 0x8005 && end - leaf >= 6) {
            f32 f;
            memcpy(&f, leaf + 2, 4);
            value = f;
        } else if (form == 0x8006 && end - leaf >= 10) {
            memcpy(&value, leaf + 2, 8);
        } else {
            return false;
        }
        out->kind = kValueFloating;
        out->floating.type = type;
        // A real32 constant written with an 8-byte leaf is narrowed back to f32 here.
        if (type == kCvReal32) out->floating.f32_value = static_cast<f32>(value);
        else out->floating.f64_value = value;
        return true;
    }
    u64 value = 0;
    u32 leaf_size = cv_read_numeric_within(leaf, end, &value);
    if (!leaf_size) return false;
    if (type == kCvRChar || type == kCvChar) {
        // Only a one-byte leaf fits a character.
        if (!((form < 0x8000 && value < 0x100) || form == 0x8000)) return false;
        out->kind = kValueCharacter;
        out->character.value = static_cast<u8>(value);
        return true;
    }
    // The enumerator's own name, without the scopes a constant's name may carry.
    const char* name = reinterpret_cast<const char*>(leaf + leaf_size);
    // The name is bounded by the record's end and is empty when the leaf reaches that end.
    u64 name_length = leaf + leaf_size < end ? strnlen(name, static_cast<size_t>(end - (leaf + leaf_size))) : 0;
    // Scanning from the end strips up to the last "::": for "A::B", the match at i = 3 leaves name
    // "B" with length 1.
    for (u64 i = name_length; i >= 2; --i) {
        if (name[i - 1] == ':' && name[i - 2] == ':') {
            name_length -= i;
            name += i;
            break;
        }
    }
    const TpiView* types = eval_module_types(module);
    u32 width = 0;
    bool is_signed = false;
    if (value_integral_group(type, &width, &is_signed)) {
        // C types its enumerators int, and a signed constant's positive value above 127 may be written
        // as an LF_CHAR of its low byte: the enum's own list has the value whole, at the enum's width.
        u64 mask = form == LF_CHAR ? 0xFF : value_truncate(~u64(0), width);
        u64 listed = 0;
        // Without a name there is nothing to look up, and the constant stays a plain integer.
        u32 enum_type = name_length ? cv_find_enumerator(types, name, name_length, value, mask, &listed) : 0;
        if (enum_type) return value_make_enumerator(out, module, enum_type, listed);
        value_make_integer(out, type, value);
        return true;
    }
    u32 underlying = 0;
    if (eval_enum_type(module, type, &underlying)) {
        // The same writer fault in an enum-typed constant: again the enum's list holds the value.
        u64 listed = 0;
        if (name_length && cv_enum_enumerator_value(types, type, name, name_length, &listed)) value = listed;
        return value_make_enumerator(out, module, type, value);
    }
    // Constants of any other type give no value, and the caller moves on to the next module.
    return false;
}

// An enumerator that no module has as a constant: the first enum, in the modules' types, that lists it.
bool lookup_enumerator(EvalContext* context, const char* name, u64 length, ExprValue* out) {
    u32 steps = 0;
    // The step bound stops the walk on a cyclic module list; modules are tried in list order and
    // the first match wins.
    for (ModuleRecord* module = context->modules; module && steps < kModulePoolSize; module = module->next, ++steps) {
        u64 value = 0;
        u32 enum_type = cv_find_enumerator(module_types(module), name, length, 0, 0, &value);
        // When the value cannot be built, the search continues in the next module.
        if (enum_type && value_make_enumerator(out, module, enum_type, value)) return true;
    }
    return false;
}

bool lookup_in_modules(EvalContext* context, const char* name, u64 length, ExprValue* out) {
    u32 steps = 0;
    for (ModuleRecord* module = context->modules; module && steps < kModulePoolSize; module = module->next, ++steps) {
        const u8* constant = module_find_constant(module, name, length);
        if (constant) {
            // A constant that cannot be converted skips this module's thread-locals and moves on
            // to the next module.
            if (constant_value(module, constant, out)) return true;
            continue;
        }
        const u8* thread_local_record = module_find_thread_local(module, name, length);
        // Records too short to reach the name field are skipped.
        if (!thread_local_record || cv_record_length(thread_local_record) + 2u < kDataName) continue;
        u64 address = 0;
        EvalThreadFacts facts;
        eval_thread_facts(context, &facts);
        u64 offset = cv_read_u32(thread_local_record + kDataOffset);
        // Without a thread the TEB address is zero, eval_tls_address fails, and the module is
        // skipped.
        if (!eval_tls_address(context->memory, module, facts.teb_address, offset, &address)) continue;
        *out = ExprValue{};
        out->kind = kValueLvalue;
        out->object.type_index = cv_read_u32(thread_local_record + kDataType);
        out->object.address = address;
        out->object.module = module;
        return true;
    }
    return lookup_enumerator(context, name, length, out);
}

bool lookup_register(EvalContext* context, const EvalFrame* frame, const char* name, u64 length, ExprValue* out) {
    u64 value = 0;
    u32 type = 0;
    *out = ExprValue{};
    // General registers come from the innermost context, so for a caller frame they are marked as
    // not current.
    if (eval_lookup_gp_register(frame->registers, name, length, &value, &type)) {
        value_make_integer(out, type, value);
        out->not_current = frame->index != 0;
        return true;
    }
    // Names answered from the frame's own stack and instruction pointers are that frame's values
    // and stay current.
    if (eval_lookup_frame_register(frame->stack_pointer, frame->instruction_pointer, name, length, &value, &type)) {
        value_make_integer(out, type, value);
        return true;
    }
    RegisterAreas areas;
    // Without thread registers the SIMD lookups receive null.
    const RegisterAreas* registers = eval_thread_registers(context, &areas) ? &areas : nullptr;
    // An XMM register fills only offsets[3], a YMM register offsets[2], and a ZMM register all
    // four entries.
    u16 offsets[4] = {};
    if (eval_lookup_xmm_register(registers, name, length, &offsets[3])) {
        out->kind = kValueXmm;
    } else if (!context->error && eval_lookup_ymm_register(context, registers, name, length, &offsets[2])) {
        out->kind = kValueYmm;
    } else if (!context->error && eval_lookup_zmm_register(context, registers, name, length, offsets)) {
        out->kind = kValueZmm;
    } else {
        return false;
    }
    out->simd.thread = context->thread;
    memcpy(out->simd.offsets, offsets, sizeof(offsets));
    out->not_current = frame->index != 0;
    return true;
}

// A remembered hit, a member of "this" or a pseudo-variable, is held back while every frame is
// searched, so that a real variable in a later frame wins.
enum FrameHit { kNoHit, kFinalHit, kRememberedHit };

FrameHit search_frame(EvalContext* context, const EvalFrame* frame, ExprNode* identifier, ExprValue* out) {
    const char* name = identifier->identifier.text;
    u64 length = identifier->identifier.length;
    if (eval_lookup_variable(context, frame, identifier, out)) return kFinalHit;
    // An error from the variable lookup ends this frame's search without trying the later sources.
    if (context->error) return kNoHit;
    if (eval_lookup_this_member(context, frame, identifier, out)) return kRememberedHit;
    if (eval_lookup_pseudo_variable(context, name, length, out)) return kRememberedHit;
    if (lookup_register(context, frame, name, length, out)) return kFinalHit;
    if (context->error) return kNoHit;
    if (eval_lookup_locals_params(context, frame, identifier, out)) return kFinalHit;
    return kNoHit;
}

} // namespace

bool eval_thread_facts(EvalContext* context, EvalThreadFacts* out) {
    *out = EvalThreadFacts{};
    const EvalTarget* target = context->target;
    if (!context->thread || !target || !target->thread_facts) return false;
    target->thread_facts(target->user, context->thread, out);
    return true;
}

bool eval_thread_registers(EvalContext* context, RegisterAreas* out) {
    *out = RegisterAreas{};
    const EvalTarget* target = context->target;
    if (!context->thread || !target || !target->thread_registers) return false;
    // Succeeds only when the hook succeeds and gives a non-null context.
    return target->thread_registers(target->user, context->thread, out) && out->context;
}

bool eval_frame_at(EvalContext* context, u32 index, EvalFrame* out) {
    *out = EvalFrame{};
    EvalThreadFacts facts;
    if (!eval_thread_facts(context, &facts)) return false;
    RegisterAreas registers;
    // The result may be ignored: the areas were zeroed, so registers stays null when unavailable.
    eval_thread_registers(context, &registers);
    out->registers = registers.context;
    out->index = index;
    if (facts.frame_count > 0) {
        EvalStackFrame f;
        const EvalTarget* target = context->target;
        // The index is bounded by the stack's frame count, and the frame hook must exist and
        // succeed.
        if (index >= facts.frame_count || !target->thread_frame ||
            !target->thread_frame(target->user, context->thread, index, &f))
            return false;
        out->instruction_pointer = f.instruction_pointer;
        out->stack_pointer = f.stack_pointer;
        out->frame_pointer = f.frame_pointer;
        out->r13 = f.r13;
        out->module = f.module;
        out->procedure = f.procedure;
        out->scope = f.scope;
        out->preserved = f.preserved;
    } else {
    // No call stack yet: the innermost frame from the thread's own registers.
        if (index != 0 || !out->registers) return false;
        out->instruction_pointer = out->registers->Rip;
        out->stack_pointer = out->registers->Rsp;
        out->frame_pointer = out->registers->Rbp;
        out->r13 = out->registers->R13;
        out->module = module_list_containing(context->modules, out->instruction_pointer);
    }
    // A frame not symbolized (yet) is placed in its procedure's scopes here.
    if (!out->scope && out->module) {
        u32 line = 0;
        sym_symbolize_frame(out->module, out->instruction_pointer, index, &out->procedure, &out->scope, &line);
    }
    // A caller's return address lies after its call; the call itself is what the frame executes.
    u64 at = index == 0 ? out->instruction_pointer : out->instruction_pointer - 1;
    // If the address cannot be placed, place is reset, which gives section 0.
    if (out->module && image_address_to_section(out->module, at, &out->place) != kResultOk) out->place = {};
    return true;
}

bool eval_lookup_pseudo_variable(EvalContext* context, const char* name, u64 length, ExprValue* out) {
    // Every supported name starts with '$' and is at least four characters long.
    if (length < 4 || name[0] != '$') return false;
    const EvalTarget* target = context->target;
    EvalThreadFacts facts;
    bool have_thread = eval_thread_facts(context, &facts);
    u64 value = 0;
    if (length == 4 && memcmp(name, "$err", 4) == 0) {
        u32 last_error = 0;
        if (!have_thread || !eval_read_target(context, facts.teb_address + kTebLastError, &last_error, 4)) return false;
        value = last_error;
    } else if (length == 4 && memcmp(name, "$tid", 4) == 0) {
        if (!have_thread) return false;
        value = facts.id;
    } else if (length == 4 && memcmp(name, "$pid", 4) == 0) {
        u32 id = 0;
        if (!target || !target->process_id || !target->process_id(target->user, &id)) return false;
        value = id;
    } else if (length == 8 && memcmp(name, "$handles", 8) == 0) {
        u32 count = 0;
        if (!target || !target->process_handle_count || !target->process_handle_count(target->user, &count))
            return false;
        value = count;
    } else {
        return false;
    }
    // Every pseudo-variable is returned as a 4-byte unsigned integer.
    value_make_integer(out, kCvUInt4, value);
    return true;
}

bool eval_tls_address(MemoryView* memory, ModuleRecord* module, u64 teb_address, u64 offset, u64* out_address) {
    if (!module || !teb_address) return false;
    u64 index_address = 0;
    if (!tls_index_address(memory, module, &index_address)) return false;
    u32 index = 0;
    u64 tls_pointer = 0, block = 0;
    if (!read_memory(memory, index_address, &index, 4)) return false;
    if (!read_memory(memory, teb_address + kTebTlsPointer, &tls_pointer, 8) || tls_pointer == 0) return false;
    // Each TLS slot is 8 bytes: with index 2 the block pointer is read at tls_pointer + 16, and
    // the variable lies at that block plus offset.
    if (!read_memory(memory, tls_pointer + static_cast<u64>(index) * 8, &block, 8) || block == 0) return false;
    *out_address = block + offset;
    return true;
}

bool eval_resolve_identifier(EvalContext* context, ExprNode* identifier, ExprValue* out) {
    *out = ExprValue{};
    // "$" names the current column element only while a column is being evaluated;
    // context->constant is cleared because the result depends on that element.
    if (context->column_present && is_text(identifier, "$")) {
        out->kind = kValueLvalue;
        out->object.type_index = context->current_element.type_index;
        out->object.address = context->current_element.address;
        out->object.module = context->current_element.module;
        out->not_current = context->current_element.not_current;
        context->constant = 0;
        return true;
    }
    if (is_text(identifier, "__index")) {
        value_make_integer(out, kCvUInt8, context->current_index);
        context->constant = 0;
        return true;
    }
    EvalThreadFacts facts;
    eval_thread_facts(context, &facts);
    bool every = context->frame == kEvalEveryFrame;
    // Searching every frame starts at the selected frame; otherwise context->frame counts frames
    // outward from the selected one.
    u32 first = every ? facts.selected_frame : facts.selected_frame + context->frame;
    ExprValue remembered = {};
    bool have_remembered = false;
    // Frames end where the thread's call stack ends; the bound only stops a wrapping index.
    for (u32 index = first; index < first + kEvalMaxFrames; ++index) {
        EvalFrame frame;
        // The index < first test catches a u32 wraparound of first + kEvalMaxFrames.
        if (index < first || !eval_frame_at(context, index, &frame)) break;
        // Frames outside any module are skipped, but the walk over every frame goes on past them.
        if (frame.module) {
            ExprValue value;
            FrameHit hit = search_frame(context, &frame, identifier, &value);
            if (context->error) return false;
            if (hit == kFinalHit || (hit == kRememberedHit && !every)) {
                *out = value;
                return true;
            }
            // A later remembered hit overwrites an earlier one, so the outermost such frame's
            // value is kept.
            if (hit == kRememberedHit) {
                remembered = value;
                have_remembered = true;
            }
        }
        if (!every) break;
    }
    if (have_remembered) {
        *out = remembered;
        return true;
    }
    // Nothing was found in any frame, so module-wide constants, thread-locals and enumerators are
    // tried.
    return lookup_in_modules(context, identifier->identifier.text, identifier->identifier.length, out);
}
