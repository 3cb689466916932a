// Where a frame's variable is at the frame's instruction and its value from there: frame- and
// register-relative records, def ranges (with a caller frame's preserved copies), statics and thread
// locals.
#include "expr/variable_location.h"

#include <string.h>

#include "expr/eval_types.h"
#include "expr/expr_registers.h"
#include "expr/frame_registers.h"
#include "expr/name_entry_parameters.h"
#include "expr/register_values.h"
#include "expr/value_ops.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/defrange.h"
#include "symbols/module_record.h"
#include "symbols/symbol_tables.h"

FrameInfo frame_info(const EvalFrame* frame) {
    FrameInfo info = {};
    const u8* record = frame->procedure ? frame->procedure->frame_record : nullptr;
    if (!record || cv_record_size(record) < kFrameProcRecordSize) return info;
    info.present = true;
    info.frame_size = cv_read_u32(record + kFrameProcSize);
    info.flags = cv_read_u32(record + kFrameProcFlags);
    return info;
}

namespace {

bool power_of_two(u64 n) { return n && (n & (n - 1)) == 0; }

// A variable with no place at the frame's instruction: optimised away in optimised code (and where
// the records do not say); in unoptimised code its place is only not valid yet (a prologue that has
// not stored it) or any more.
bool procedure_optimised(const EvalFrame* frame) {
    FrameInfo info = frame_info(frame);
    return !info.present || (info.flags & kFrameProcOptimizedForSpeed) != 0;
}

}  // namespace

const char* nowhere_text(const EvalFrame* frame, const Location& location) {
    return location.optimised_away || procedure_optimised(frame) ? kEvalOptimizedOutText : kEvalNotAvailableText;
}

u32 nowhere_kind(const EvalFrame* frame, const Location& location) {
    return location.optimised_away || procedure_optimised(frame) ? kValueOptimizedOut : kValueNotAvailable;
}

namespace {

bool is_lvalue_reference(ModuleRecord* module, u32 type, u32* out_referenced) {
    EvalPointerInfo pointer;
    if (type < kCvFirstTypeIndex || !eval_pointer_type(module, type, &pointer) || pointer.mode != 1) return false;
    *out_referenced = pointer.pointee;
    return true;
}

}  // namespace

bool locate_regrel(EvalContext* context, const EvalFrame* frame, const u8* record, Location* out) {
    if (cv_record_size(record) < kRegrelName) return false;
    i32 offset = static_cast<i32>(cv_read_u32(record + kRegrelOffset));
    u32 type = cv_read_u32(record + kRegrelType);
    u16 reg = cv_read_u16(record + kRegrelRegister);
    u64 base = reg == kCvRegisterRsp ? frame->stack_pointer : frame->frame_pointer;
    *out = {};
    out->type = type;
    out->address = base + static_cast<u64>(static_cast<i64>(offset));
    FrameInfo info = frame_info(frame);
    i64 from_stack = static_cast<i64>(out->address - frame->stack_pointer);
    u64 size = eval_type_size(frame->module, type);
    // Parameters too big for a register are passed by address; the slot holds it.
    if (info.present && from_stack >= static_cast<i64>(info.frame_size) + 8 && (size > 8 || !power_of_two(size))) {
        u64 address = 0;
        if (eval_read_target(context, out->address, &address, 8)) out->address = address;
    }
    return true;
}

namespace {

// At its procedure's first instruction a parameter is where the caller put it.
bool locate_entry_parameter(EvalContext* context, const EvalFrame* frame, const EntryParameterPlace& entry,
                            Location* out) {
    out->not_current = 0;
    u32 referenced = 0;
    bool reference = is_lvalue_reference(frame->module, out->type, &referenced);
    if (reference) out->type = referenced;
    if (!reference && !entry.by_address) {
        out->in_register = entry.in_register;
        out->cv_register = entry.cv_register;
        out->address = entry.address;
        return true;
    }
    // The register or the slot holds the object's address.
    if (entry.in_register) {
        out->address = eval_cv_register_value(entry.cv_register, frame->registers, frame->stack_pointer,
                                              frame->frame_pointer);
        return true;
    }
    out->address = value_read_pointer(context, entry.address);
    return true;
}

// The frame's base for frame-relative locations, from the procedure's S_FRAMEPROC.
u64 frame_relative_base(const EvalFrame* frame, bool parameter) {
    FrameInfo info = frame_info(frame);
    u32 shift = parameter ? kFrameProcParamBaseShift : kFrameProcLocalBaseShift;
    u32 encoded = info.present ? (info.flags >> shift) & 3 : 0;
    return encoded == kFrameBaseRbp ? frame->frame_pointer : encoded == kFrameBaseR13 ? frame->r13 : frame->stack_pointer;
}

// The def range that holds the whole value at the frame's instruction (the first in record order
// when several do), else the registers that hold its parts there. Neither: the value has no place
// at this instruction, whatever a register or slot it used to be in still holds.
bool choose_ranges(const EvalFrame* frame, const ScopeItem& item, DefRange* whole, Location* out) {
    u16 section = static_cast<u16>(frame->place.section);
    u32 offset = frame->place.offset;
    for (u32 i = 0; i < item.range_count; ++i) {
        DefRange range;
        // A damaged record, or one that holds no location this reader understands, places nothing.
        if (defrange_read(item.ranges[i], cv_record_size(item.ranges[i]), &range) != kResultOk) continue;
        if (!defrange_covers(&range, section, offset)) continue;
        if (range.where == kDefRangePartInRegister ||
            (range.where == kDefRangeRegisterRelative && range.part_offset != 0)) {
            if (range.where == kDefRangePartInRegister && out->part_count < kMaxRegisterParts)
                out->parts[out->part_count++] = {range.cv_register, range.part_offset};
            continue;
        }
        *whole = range;
        return true;
    }
    return false;
}

// Whether a caller frame has lost what the register held at its call (the callee may change it).
bool lost_at_frame(const EvalFrame* frame, u32 cv_register) {
    u64 bits = 0;
    u32 width = 0;
    return eval_frame_register_bits(frame, cv_register, &bits, &width) == kFrameRegisterNotAtFrame;
}

// A caller frame's value that its call found in a register the callee may change can still be in
// a register that calls preserve, where the function copied it to use it after the call: the range
// live at the return address names that one. The value cannot change across the call (a call's
// result comes in a register the callee may change), so what that register holds is its value.
bool preserved_copy_at_return(const EvalFrame* frame, const ScopeItem& item, DefRange* out) {
    if (frame->index == 0 || frame->place.section == 0) return false;
    u16 section = static_cast<u16>(frame->place.section);
    u32 return_offset = frame->place.offset + 1;
    for (u32 i = 0; i < item.range_count; ++i) {
        DefRange range;
        if (defrange_read(item.ranges[i], cv_record_size(item.ranges[i]), &range) != kResultOk) continue;
        if (range.where != kDefRangeInRegister || !defrange_covers(&range, section, return_offset)) continue;
        if (lost_at_frame(frame, range.cv_register)) continue;
        *out = range;
        return true;
    }
    return false;
}

bool locate_local(EvalContext* context, const EvalFrame* frame, const ScopeItem& item, Location* out) {
    const u8* record = item.record;
    if (cv_record_size(record) < kLocalName) return false;
    u32 type = cv_read_u32(record + kLocalType);
    bool parameter = (cv_read_u16(record + kLocalFlags) & kLocalIsParameter) != 0;
    *out = {};
    out->type = type;
    if (item.range_count == 0) {
        // Optimised away altogether (an unused parameter): not even where the call put it at the
        // entry, since the caller need not have put anything there.
        out->nowhere = 1;
        out->optimised_away = 1;
        return true;
    }
    DefRange range;
    if (!choose_ranges(frame, item, &range, out)) {
        EntryParameterPlace entry;
        if (out->part_count == 0 && parameter && eval_entry_parameter_place(frame, record, &entry))
            return locate_entry_parameter(context, frame, entry, out);
        if (out->part_count == 0) out->nowhere = 1;
        return true;
    }
    out->part_count = 0;
    if (range.where == kDefRangeInRegister && lost_at_frame(frame, range.cv_register))
        preserved_copy_at_return(frame, item, &range);
    bool slot = false;
    if (range.where == kDefRangeInRegister) {
        // The value itself lives in the register.
        out->in_register = true;
        out->cv_register = range.cv_register;
    } else if (range.where == kDefRangeFrameRelative) {
        out->address = frame_relative_base(frame, parameter) + static_cast<u64>(static_cast<i64>(range.offset));
        slot = true;
    } else {
        u64 base = 0;
        u32 width = 0;
        if (eval_frame_register_bits(frame, range.cv_register, &base, &width) == kFrameRegisterNotAtFrame)
            out->not_at_frame = 1;
        out->address = base + static_cast<u64>(static_cast<i64>(range.offset));
        slot = true;
    }
    u32 referenced = 0;
    if (parameter && is_lvalue_reference(frame->module, type, &referenced)) {
        out->type = referenced;
        if (out->in_register) {
            // The register holds the referenced object's address.
            u32 width = 0;
            if (eval_frame_register_bits(frame, out->cv_register, &out->address, &width) == kFrameRegisterNotAtFrame)
                out->not_at_frame = 1;
            out->in_register = false;
        } else if (slot) {
            u64 address = 0;
            if (eval_read_target(context, out->address, &address, 8)) out->address = address;
        }
    }
    return true;
}

bool locate_static(const EvalFrame* frame, const u8* record, Location* out) {
    if (cv_record_size(record) < kDataName) return false;
    u32 section = cv_read_u16(record + kDataSection);
    ModuleRecord* module = frame->module;
    if (section == 0 || static_cast<i32>(section) > module->section_count) return false;
    *out = {};
    out->type = cv_read_u32(record + kDataType);
    out->address = module->base + module->sections[section - 1].VirtualAddress + cv_read_u32(record + kDataOffset);
    return true;
}

bool locate_thread_local(EvalContext* context, const EvalFrame* frame, const u8* record, Location* out) {
    if (cv_record_size(record) < kDataName) return false;
    u64 address = 0;
    EvalThreadFacts facts;
    eval_thread_facts(context, &facts);
    if (!eval_tls_address(context->memory, frame->module, facts.teb_address, cv_read_u32(record + kDataOffset), &address))
        return false;
    *out = {};
    out->type = cv_read_u32(record + kDataType);
    out->address = address;
    return true;
}

}  // namespace

bool locate_item(EvalContext* context, const EvalFrame* frame, const ScopeItem& item, Location* out) {
    *out = {};
    switch (cv_record_kind(item.record)) {
    case S_REGREL32: return locate_regrel(context, frame, item.record, out);
    case S_LOCAL: return locate_local(context, frame, item, out);
    case S_LDATA32: return locate_static(frame, item.record, out);
    case S_LTHREAD32: return locate_thread_local(context, frame, item.record, out);
    default: return false;
    }
}

namespace {

// The bytes of a variable held in registers at the instruction: the whole register's, or each
// part's at its offset. `lost` marks the bytes of registers whose value at a caller frame's call is
// gone. False when a register cannot be read.
bool register_bytes(const EvalFrame* frame, const Location& location, u8* bytes, u32* present, u32* lost) {
    memset(bytes, 0, kEvalRegisterBytes);
    *present = 0;
    *lost = 0;
    RegisterPart whole = {location.cv_register, 0};
    const RegisterPart* parts = location.part_count > 0 ? location.parts : &whole;
    u32 count = location.part_count > 0 ? location.part_count : 1;
    for (u32 i = 0; i < count; ++i) {
        u64 value = 0;
        u32 width = 0;
        FrameRegisterRead read = eval_frame_register_bits(frame, parts[i].cv_register, &value, &width);
        if (read == kFrameRegisterUnknown) return false;
        for (u32 b = 0; b < width && parts[i].offset + b < kEvalRegisterBytes; ++b) {
            u32 bit = 1u << (parts[i].offset + b);
            if (read == kFrameRegisterNotAtFrame) {
                *lost |= bit;
                continue;
            }
            bytes[parts[i].offset + b] = static_cast<u8>(value >> (8 * b));
            *present |= bit;
        }
    }
    *lost &= ~*present;
    return true;
}

}  // namespace

// The value of a variable held in registers: an integer, floating or enumerator value, an address
// value for a pointer, or an aggregate's bytes; missing when a byte of a scalar is in no register at
// the instruction, not at the frame when one is in a register a caller frame's callee may change;
// unusable when a register cannot be read or the type is none of these.
RegisterOutcome register_variable_value(const EvalFrame* frame, const Location& location, ExprValue* out) {
    ModuleRecord* module = frame->module;
    u8 bytes[kEvalRegisterBytes];
    u32 present = 0;
    u32 lost = 0;
    if (!register_bytes(frame, location, bytes, &present, &lost)) return kRegisterUnusable;
    if (present == 0 && lost != 0) return kRegisterNotAtFrame;
    if (eval_aggregate_in_registers(module, location.type, bytes, present, lost, location.not_current, out))
        return kRegisterValue;
    u64 size = eval_type_size(module, location.type);
    if (size == 0 || size > 8) return kRegisterUnusable;
    u32 wanted = (1u << size) - 1;
    if ((present & wanted) != wanted) return (lost & wanted) != 0 ? kRegisterNotAtFrame : kRegisterMissing;
    u64 bits = 0;
    memcpy(&bits, bytes, size);
    return eval_value_from_bits(module, location.type, bits, location.not_current, out) ? kRegisterValue
                                                                                        : kRegisterUnusable;
}

void make_variable(ExprValue* out, const EvalFrame* frame, const Location& location) {
    *out = ExprValue{};
    out->kind = kValueLvalue;
    out->object.type_index = location.type;
    out->object.address = location.address;
    out->object.module = frame->module;
    out->not_current = location.not_current;
}
