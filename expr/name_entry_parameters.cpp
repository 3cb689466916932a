// Where the x64 calling convention puts a parameter at a procedure's entry: the first four slots in
// RCX, RDX, R8, R9 (XMM0-3 for floating values), the rest on the stack above the return address; an
// aggregate that is not 1, 2, 4 or 8 bytes long is passed by address, and a function returning one
// takes the address of its result in a hidden slot (after "this" for methods).
#include "expr/name_entry_parameters.h"

#include "expr/eval_types.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/symbol_tables.h"

namespace {

constexpr u32 kRegisterSlots = 4;
constexpr u32 kGeneralRegisters[kRegisterSlots] = {kCvRegisterRcx, kCvRegisterRdx, kCvRegisterR8, kCvRegisterR9};

bool fits_register(u64 size) { return size == 1 || size == 2 || size == 4 || size == 8; }

bool is_floating(ModuleRecord* module, u32 type) {
    u32 stripped = eval_strip_modifiers(module, type);
    return stripped == kCvReal32 || stripped == kCvReal64;
}

bool passed_by_address(ModuleRecord* module, u32 type) {
    bool is_union = false;
    if (!eval_aggregate_record(module, type, &is_union)) return false;
    return !fits_register(eval_type_size(module, type));
}

// Whether the procedure returns through a hidden address, and whether it is a method.
void procedure_shape(ModuleRecord* module, const u8* procedure_record, bool* hidden_result, bool* method) {
    *hidden_result = false;
    *method = false;
    const u8* type = eval_type_record(module, cv_read_u32(procedure_record + kProcType));
    u16 kind = eval_record_kind(type);
    if ((kind != LF_PROCEDURE && kind != LF_MFUNCTION) || cv_record_size(type) < kProcedureReturnType + 4) return;
    u32 result = cv_read_u32(type + kProcedureReturnType);
    *hidden_result = passed_by_address(module, result);
    *method = kind == LF_MFUNCTION && cv_record_size(type) >= kMemberFunctionThis + 4 &&
              cv_read_u32(type + kMemberFunctionThis) != 0;
}

// The parameter's position among the procedure's parameters: S_LOCAL records flagged as
// parameters, in record order, before any nested block.
bool parameter_ordinal(const ProcedureEntry* procedure, const u8* local_record, u32* out) {
    const u8* p = procedure->lists.first_local;
    if (!p || local_record < p) return false;
    u32 ordinal = 0;
    while (p < local_record) {
        u32 size = cv_record_size(p);
        u16 kind = cv_record_kind(p);
        if (size < 4 || kind == S_BLOCK32 || kind == S_END) return false;
        if (kind == S_LOCAL && size >= kLocalFlags + 2 && (cv_read_u16(p + kLocalFlags) & kLocalIsParameter)) ordinal++;
        p += size;
    }
    *out = ordinal;
    return p == local_record;
}

} // namespace

bool eval_entry_parameter_place(const EvalFrame* frame, const u8* local_record, EntryParameterPlace* out) {
    *out = EntryParameterPlace{};
    const ProcedureEntry* procedure = frame->procedure;
    if (frame->index != 0 || !procedure || !procedure->record || !frame->module) return false;
    const u8* proc = procedure->record;
    if (cv_record_size(proc) < kProcName) return false;
    if (frame->place.section != cv_read_u16(proc + kProcSection) || frame->place.offset != cv_read_u32(proc + kProcOffset))
        return false;
    if (cv_record_size(local_record) < kLocalFlags + 2) return false;
    if (!(cv_read_u16(local_record + kLocalFlags) & kLocalIsParameter)) return false;
    u32 ordinal = 0;
    if (!parameter_ordinal(procedure, local_record, &ordinal)) return false;
    bool hidden_result = false, method = false;
    procedure_shape(frame->module, proc, &hidden_result, &method);
    // The hidden result address comes first, or second after "this".
    u32 slot = ordinal + (hidden_result && !(method && ordinal == 0) ? 1 : 0);
    u32 type = cv_read_u32(local_record + kLocalType);
    ModuleRecord* module = frame->module;
    out->by_address = passed_by_address(module, type);
    bool is_union = false;
    if (!out->by_address && eval_aggregate_record(module, type, &is_union) && slot < kRegisterSlots)
        return false; // a small aggregate held in a register has no address to read it from
    if (slot < kRegisterSlots) {
        out->in_register = true;
        out->cv_register = is_floating(module, type) ? kCvRegisterXmm0 + slot : kGeneralRegisters[slot];
        return true;
    }
    out->in_register = false;
    // Above the return address: four home slots, then the stack parameters.
    out->address = frame->stack_pointer + 8 + 8ull * slot;
    return true;
}
