// Variables of one frame: the procedure's scopes from the innermost block outward, the names in them
// (locals, statics, inlined calls' locals, globals), the members of "this", and the
// "__locals"/"__params" lists. Where each variable is lives in variable_location.cpp.
#include <string.h>

#include "expr/eval.h"
#include "expr/eval_types.h"
#include "expr/expr_node.h"
#include "expr/expr_registers.h"
#include "expr/frame_registers.h"
#include "expr/name_entry_parameters.h"
#include "expr/name_resolution.h"
#include "expr/named_values.h"
#include "expr/register_values.h"
#include "expr/value_ops.h"
#include "expr/variable_location.h"
#include "foundation/fnv1a.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/defrange.h"
#include "symbols/global_symbols.h"
#include "symbols/module_record.h"
#include "symbols/symbol_tables.h"

namespace {

constexpr u32 kMaxScopeDepth = 256; // nesting of blocks walked outward

bool is_defrange(u16 kind) { return defrange_is_kind(kind); }

const ScopeLists* lists_of(const void* scope) {
    const u8* record = *static_cast<const u8* const*>(scope);
    if (cv_record_kind(record) == S_BLOCK32) return &static_cast<const BlockEntry*>(scope)->lists;
    return &static_cast<const ProcedureEntry*>(scope)->lists;
}

const void* parent_of(const void* scope) {
    const u8* record = *static_cast<const u8* const*>(scope);
    if (cv_record_kind(record) == S_BLOCK32) return static_cast<const BlockEntry*>(scope)->parent;
    return nullptr;
}

const u8* earliest(const u8* a, const u8* b) { return !a ? b : !b ? a : (a < b ? a : b); }

// Reports the scope's own records in record order (S_LOCAL with the def ranges after it). The walk
// covers only as many records as the reader counted in this scope, so it never leaves records that
// the reader has checked.
template <typename Fn>
void walk_scope(const void* scope, Fn fn) {
    const ScopeLists* lists = lists_of(scope);
    u64 remaining = static_cast<u64>(lists->regrel_count) + lists->local_count + lists->defrange_count +
                    lists->static_count + lists->thread_local_count;
    const u8* p = earliest(earliest(lists->first_regrel, lists->first_local),
                           earliest(lists->first_static, lists->first_thread_local));
    u32 depth = 0;
    ScopeItem pending = {};
    bool stop = false;
    auto flush = [&]() {
        if (pending.record && !stop && !fn(pending)) stop = true;
        pending.record = nullptr;
        pending.range_count = 0;
    };
    while (p && remaining > 0 && !stop) {
        u32 size = cv_record_size(p);
        if (size < 4) break;
        u16 kind = cv_record_kind(p);
        if (kind == S_BLOCK32 || kind == S_INLINESITE) {
            ++depth;
        } else if (kind == S_END || kind == S_INLINESITE_END) {
            if (depth == 0) break;
            --depth;
        } else if (depth == 0) {
            if (is_defrange(kind)) {
                --remaining;
                if (pending.record && pending.range_count < kMaxRanges) pending.ranges[pending.range_count++] = p;
            } else if (kind == S_LOCAL || kind == S_REGREL32 || kind == S_LDATA32 || kind == S_LTHREAD32) {
                flush();
                bool counted = true;
                if (kind == S_REGREL32) {
                    u16 reg = size >= kRegrelRegister + 2 ? cv_read_u16(p + kRegrelRegister) : 0;
                    counted = reg == kCvRegisterRbp || reg == kCvRegisterRsp;
                }
                if (counted) {
                    --remaining;
                    pending.record = p;
                    if (kind != S_LOCAL) flush();
                }
            }
        }
        p += size;
    }
    flush();
}

u32 name_offset(u16 kind) { return kind == S_LOCAL ? kLocalName : kRegrelName; }

const char* record_name(const u8* record) {
    u32 at = name_offset(cv_record_kind(record));
    u32 size = cv_record_size(record);
    if (size <= at || !memchr(record + at, 0, size - at)) return nullptr;
    return reinterpret_cast<const char*>(record + at);
}

bool name_is(const u8* record, const char* text, u64 length) {
    const char* name = record_name(record);
    if (!name) return false;
    if (strncmp(name, text, length) == 0 && name[length] == 0) return true;
    // Static locals carry their procedure's name ("f::count"): the part after the last "::" names
    // them inside it too.
    u16 kind = cv_record_kind(record);
    if (kind != S_LDATA32 && kind != S_LTHREAD32) return false;
    const char* last = nullptr;
    for (const char* p = strstr(name, "::"); p; p = strstr(p + 2, "::")) last = p + 2;
    return last && strncmp(last, text, length) == 0 && last[length] == 0;
}

// The first match in one scope, by kind: S_REGREL32, S_LOCAL, S_LDATA32, S_LTHREAD32.
bool find_in_scope(const void* scope, const char* name, u64 length, ScopeItem* out) {
    static const u16 kOrder[4] = {S_REGREL32, S_LOCAL, S_LDATA32, S_LTHREAD32};
    ScopeItem found[4] = {};
    walk_scope(scope, [&](const ScopeItem& item) {
        u16 kind = cv_record_kind(item.record);
        for (u32 k = 0; k < 4; ++k) {
            if (kOrder[k] != kind) continue;
            // A local with def ranges wins over one of the same name that has none (optimised away).
            bool better = !found[k].record || (found[k].range_count == 0 && item.range_count > 0);
            if (better && name_is(item.record, name, length)) found[k] = item;
        }
        return true;
    });
    for (u32 k = 0; k < 4; ++k) {
        if (found[k].record) {
            *out = found[k];
            return true;
        }
    }
    return false;
}

// The locals of calls inlined into the frame's procedure, each with its def ranges and the nesting
// of inlined calls it belongs to (1 for a call inlined into the procedure itself). The walk stays
// inside the records the loader checked.
template <typename Fn>
void walk_inlined_locals(const EvalFrame* frame, Fn fn) {
    const ProcedureEntry* procedure = frame->procedure;
    if (!procedure || !procedure->first_inline_site || !procedure->records_end) return;
    const u8* p = procedure->first_inline_site;
    const u8* end = procedure->records_end;
    u32 depth = 0;
    ScopeItem pending = {};
    u32 pending_depth = 0;
    auto flush = [&]() {
        if (pending.record) fn(pending, pending_depth);
        pending.record = nullptr;
        pending.range_count = 0;
    };
    while (p < end && end - p >= 4) {
        u32 size = cv_record_size(p);
        if (size < 4 || size > static_cast<u64>(end - p)) break;
        u16 kind = cv_record_kind(p);
        if (is_defrange(kind)) {
            if (pending.record && pending.range_count < kMaxRanges) pending.ranges[pending.range_count++] = p;
        } else {
            flush();
            if (kind == S_INLINESITE) ++depth;
            else if (kind == S_INLINESITE_END && depth > 0) --depth;
            else if (kind == S_LOCAL && depth > 0) {
                pending.record = p;
                pending_depth = depth;
            }
        }
        p += size;
    }
    flush();
}

bool item_covers(const EvalFrame* frame, const ScopeItem& item) {
    for (u32 i = 0; i < item.range_count; ++i) {
        DefRange range;
        if (defrange_read(item.ranges[i], cv_record_size(item.ranges[i]), &range) == kResultOk &&
            defrange_covers(&range, static_cast<u16>(frame->place.section), frame->place.offset))
            return true;
    }
    return false;
}

// A local of an inlined call that lives at the frame's instruction: inside the inlined body its
// name means that variable. Outside the places it lives it is not looked for, so the names of the
// scopes around the call stay visible.
bool find_live_inlined(const EvalFrame* frame, const char* name, u64 length, ScopeItem* out) {
    u32 best_depth = 0;
    walk_inlined_locals(frame, [&](const ScopeItem& item, u32 depth) {
        if (depth >= best_depth && name_is(item.record, name, length) && item_covers(frame, item)) {
            *out = item;
            best_depth = depth;
        }
    });
    return best_depth > 0;
}

void clear_cache(ExprNode* identifier) {
    identifier->identifier.lookup_cache[0] = 0;
    identifier->identifier.lookup_cache[1] = 0;
    identifier->identifier.lookup_cache[2] = 0;
}

bool global_address(ModuleRecord* module, const GlobalDataMatch* entry, u64* out) {
    if (entry->section_index >= module->section_count) return false;
    *out = module->base + module->sections[entry->section_index].VirtualAddress + entry->offset;
    return true;
}

const char* const kGlobalNames[10] = {"__g0", "__g1", "__g2", "__g3", "__g4", "__g5", "__g6", "__g7", "__g8", "__g9"};

bool lookup_global(EvalContext* context, ModuleRecord* module, const char* name, u64 length, ExprValue* out) {
    GlobalDataMatch matches[10];
    u32 count = module_find_global_data(module, name, length, matches, 10);
    if (count > 10) count = 10;
    if (count == 0) return false;
    u64 address = 0;
    if (count == 1) {
        if (!global_address(module, &matches[0], &address)) return false;
        *out = ExprValue{};
        out->kind = kValueLvalue;
        out->object.type_index = matches[0].type_index;
        out->object.address = address;
        out->object.module = module;
        return true;
    }
    u32 slot = 0;
    if (!named_list_begin(context, &slot)) return false;
    for (u32 i = 0; i < count; ++i) {
        if (!global_address(module, &matches[i], &address)) continue;
        ExprValue entry = {};
        entry.kind = kValueLvalue;
        entry.object.type_index = matches[i].type_index;
        entry.object.address = address;
        entry.object.module = module;
        // An empty pool ends the list early.
        if (!named_list_append(context, slot, kGlobalNames[i], &entry)) break;
    }
    if (context->list_counts[slot] == 0) return false;
    named_list_value(out, context, slot, module, "global variable");
    return true;
}

// The value of a variable found in the frame's scopes; false (with the evaluation's error for a
// variable that is in none of its places here) when it gives none.
bool variable_value(EvalContext* context, const EvalFrame* frame, ExprNode* identifier, const ScopeItem& item,
                    ExprValue* out) {
    Location location;
    if (!locate_item(context, frame, item, &location)) return false;
    if (!location.not_at_frame && (location.in_register || location.part_count > 0)) {
        clear_cache(identifier);
        RegisterOutcome outcome = register_variable_value(frame, location, out);
        if (outcome == kRegisterValue) return true;
        if (outcome == kRegisterUnusable) {
            eval_set_error(context, "%s", kEvalHeldInRegistersText);
            return false;
        }
        if (outcome == kRegisterNotAtFrame) location.not_at_frame = 1;
        else location.nowhere = 1;
    }
    if (location.not_at_frame) {
        // What the register holds now is the callee's.
        clear_cache(identifier);
        eval_set_error(context, "%s", kEvalNotAtFrameText);
        return false;
    }
    if (location.nowhere) {
        // Whatever its last register or slot holds now is not its value.
        clear_cache(identifier);
        eval_set_error(context, "%s", nowhere_text(frame, location));
        return false;
    }
    make_variable(out, frame, location);
    identifier->identifier.lookup_cache[0] = reinterpret_cast<u64>(frame->procedure);
    identifier->identifier.lookup_cache[1] = location.type;
    identifier->identifier.lookup_cache[2] = location.address;
    return true;
}

// One variable of a scope as "__locals", "__params" and the call stack list it.
struct ListEntry {
    bool is_parameter;
    // kValueOptimizedOut or kValueNotAvailable where it has no place at the instruction, kValueNotAtFrame
    // where a caller frame's callee may have changed the register that holds it.
    ExprValue value;
};
enum ListEntryOutcome {
    kNoEntry,         // a record that lists nothing (not a variable of the frame, or an unreadable one)
    kEntryValue,      // value filled
    kEntryUnshowable, // a variable held in registers that cannot be shown
};

ListEntryOutcome list_entry(EvalContext* context, const EvalFrame* frame, const ScopeItem& item, ListEntry* out) {
    *out = ListEntry{};
    u16 kind = cv_record_kind(item.record);
    if (kind == S_LOCAL) {
        out->is_parameter = (cv_read_u16(item.record + kLocalFlags) & kLocalIsParameter) != 0;
    } else if (kind == S_REGREL32) {
        Location at;
        if (!locate_regrel(context, frame, item.record, &at)) return kNoEntry;
        // A slot in the caller's area, above the return address, is a parameter's.
        FrameInfo info = frame_info(frame);
        u16 reg = cv_read_u16(item.record + kRegrelRegister);
        u64 base = reg == kCvRegisterRsp ? frame->stack_pointer : frame->frame_pointer;
        i32 offset = static_cast<i32>(cv_read_u32(item.record + kRegrelOffset));
        u64 slot_address = base + static_cast<u64>(static_cast<i64>(offset));
        out->is_parameter =
            info.present && static_cast<i64>(slot_address - frame->stack_pointer) >= static_cast<i64>(info.frame_size) + 8;
    } else {
        return kNoEntry;
    }
    Location location;
    if (!locate_item(context, frame, item, &location)) return kNoEntry;
    if (!location.nowhere && !location.not_at_frame && (location.in_register || location.part_count > 0)) {
        RegisterOutcome outcome = register_variable_value(frame, location, &out->value);
        if (outcome == kRegisterUnusable) return kEntryUnshowable;
        if (outcome == kRegisterMissing) location.nowhere = 1;
        if (outcome == kRegisterNotAtFrame) location.not_at_frame = 1;
    } else if (!location.nowhere && !location.not_at_frame) {
        make_variable(&out->value, frame, location);
    }
    if (location.not_at_frame) {
        out->value = ExprValue{};
        out->value.kind = kValueNotAtFrame;
    } else if (location.nowhere) {
        out->value = ExprValue{};
        out->value.kind = nowhere_kind(frame, location);
    }
    return kEntryValue;
}

} // namespace

bool eval_lookup_variable(EvalContext* context, const EvalFrame* frame, ExprNode* identifier, ExprValue* out) {
    const char* name = identifier->identifier.text;
    u64 length = identifier->identifier.length;
    ScopeItem item;
    // Inside an inlined body its live variables come first, as the innermost scope.
    if (find_live_inlined(frame, name, length, &item)) return variable_value(context, frame, identifier, item, out);
    const void* scope = frame->scope;
    for (u32 depth = 0; scope && depth < kMaxScopeDepth; ++depth, scope = parent_of(scope)) {
        if (find_in_scope(scope, name, length, &item)) return variable_value(context, frame, identifier, item, out);
    }
    if (frame->module && lookup_global(context, frame->module, name, length, out)) {
        clear_cache(identifier);
        return true;
    }
    // A variable of a block the instruction has left keeps its last location.
    if (frame->procedure && identifier->identifier.lookup_cache[0] == reinterpret_cast<u64>(frame->procedure)) {
        Location location = {};
        location.type = static_cast<u32>(identifier->identifier.lookup_cache[1]);
        location.address = identifier->identifier.lookup_cache[2];
        location.not_current = 1;
        make_variable(out, frame, location);
        return true;
    }
    clear_cache(identifier);
    return false;
}

bool eval_lookup_this_member(EvalContext* context, const EvalFrame* frame, ExprNode* identifier, ExprValue* out) {
    ExprNode this_node = {};
    this_node.kind = kExprIdentifier;
    this_node.identifier.text = "this";
    this_node.identifier.length = 4;
    this_node.identifier.hash = fnv1a_str("this");
    ExprValue self;
    // Without "this" here (optimised away) there are no members to find: the name is looked for
    // further, so its error is not the evaluation's.
    bool had_error = context->error != 0;
    if (!eval_lookup_variable(context, frame, &this_node, &self)) {
        if (!had_error && context->error) {
            context->error = 0;
            context->message[0] = 0;
        }
        return false;
    }
    ModuleRecord* module = frame->module;
    // "this" in memory is a pointer lvalue; held in a register (optimised code) it is its address value.
    u32 pointee = 0;
    EvalPointerInfo pointer;
    if (self.kind == kValueLvalue && eval_pointer_type(module, self.object.type_index, &pointer)) pointee = pointer.pointee;
    else if (self.kind == kValueAddress && self.pointer_depth == 1) pointee = self.object.type_index;
    if (!pointee) return false;
    bool is_union = false;
    const u8* aggregate = eval_aggregate_record(module, pointee, &is_union);
    if (!aggregate || is_union) return false;
    u32 offset = 0;
    const u8* member = cv_find_member(eval_module_types(module), aggregate, identifier->identifier.text,
                                      identifier->identifier.length, &offset);
    if (!member) return false;
    u64 address = self.object.address;
    if (self.kind == kValueLvalue && !eval_read_target(context, self.object.address, &address, 8)) return false;
    *out = ExprValue{};
    out->kind = kValueLvalue;
    out->object.type_index = cv_read_u32(member + kMemberType);
    out->object.address = address + offset;
    out->object.module = module;
    out->not_current = self.not_current;
    return true;
}

bool eval_lookup_locals_params(EvalContext* context, const EvalFrame* frame, ExprNode* identifier, ExprValue* out) {
    const char* name = identifier->identifier.text;
    u64 length = identifier->identifier.length;
    bool locals = length == 8 && memcmp(name, "__locals", 8) == 0;
    bool params = length == 8 && memcmp(name, "__params", 8) == 0;
    if (!locals && !params) return false;
    u32 slot = 0;
    if (!named_list_begin(context, &slot)) return false;
    bool pool_empty = false;
    // Appends one record's entry when it is of the kind asked for; false once the pool is empty.
    auto add = [&](const ScopeItem& item) {
        ListEntry entry;
        if (list_entry(context, frame, item, &entry) != kEntryValue || entry.is_parameter != params) return true;
        if (!named_list_append(context, slot, record_name(item.record), &entry.value)) {
            pool_empty = true;
            return false;
        }
        return true;
    };
    // Inside an inlined body its live variables come first; the others belong to other places.
    walk_inlined_locals(frame, [&](const ScopeItem& item, u32) {
        if (!pool_empty && item_covers(frame, item)) add(item);
    });
    const void* scope = frame->scope;
    for (u32 depth = 0; scope && depth < kMaxScopeDepth && !pool_empty; ++depth, scope = parent_of(scope))
        walk_scope(scope, add);
    if (context->list_counts[slot] == 0) {
        eval_set_error(context, "No %s found in current frame", locals ? "locals" : "parameters");
        return false;
    }
    named_list_value(out, context, slot, frame->module, locals ? "local variables" : "function parameters");
    return true;
}

u32 eval_frame_parameters(EvalContext* context, const EvalFrame* frame, FrameParameterValue* out, u32 capacity) {
    if (!frame->procedure || !frame->procedure->record || capacity == 0) return 0;
    u32 count = 0;
    // The procedure's own records: parameters of the calls inlined into it, or of its blocks, are not its own.
    walk_scope(frame->procedure, [&](const ScopeItem& item) {
        ListEntry entry;
        ListEntryOutcome outcome = list_entry(context, frame, item, &entry);
        if (outcome == kNoEntry || !entry.is_parameter) return true;
        out[count].name = record_name(item.record);
        // One that cannot be shown keeps its place in the list, without a value.
        out[count].value = outcome == kEntryValue ? entry.value : ExprValue{};
        return ++count < capacity;
    });
    return count;
}
