/*
 * Turns a watch expression into a WatchResult. It evaluates the tree, works out which format
 * specifiers the value could take, applies the watch's format (string, matrix, memory dump, SIMD
 * lanes, disassembly or element count) and maps the value's kind to a result kind. Error texts are
 * copied into the caller's byte ring so that a result can carry them. A frozen watch is evaluated
 * once, and later calls replay the kept value, capability, format flags and built result.
 * Named-value lists made while evaluating are released, except a list that is the watch's own
 * result; the watch then holds it through named_first and named_count.
 */
#include <string.h>

#include "expr/eval.h"
#include "expr/eval_types.h"
#include "expr/expr_watch.h"
#include "expr/name_resolution.h"
#include "expr/named_values.h"
#include "expr/value_ops.h"
#include "expr/watch_expression.h"
#include "foundation/byte_ring.h"
#include "symbols/cv_basic_types.h"
#include "symbols/module_record.h"

namespace {

const char kNotApplicable[] = "Format specifier does not apply to this type.";
const char kAddressExpected[] = "Format specifier does not apply to this type (address expected).";
const char kCountNotApplicable[] = "Format specifier for specifying number of elements does not apply to this type.";
const char kExpectedInteger[] = "Expected integer value for format specifier";
const char kExpectedDisasmBytes[] = "Expected integer value for number of bytes to disassemble";
const char kDisasmTooLong[] = "Maximum number of bytes (8192) exceeded for disasm format specifier";
const char kNoEndAddress[] = "Unable to evaluate ending address.";
const char kUnreadablePointer[] = "Unable to read member for format specifier field";
const char kColumnsNeedArray[] = "Column expressions can only be specified for an array type.";
// A dump's byte count must fit the result; an end before the start is no range.
const char kDumpTooLarge[] = "Memory dump size exceeds 32767 bytes.";
const char kDumpEndBeforeStart[] = "Ending address is before the starting address.";
// Zeros from a failed read are not the expression's value.
const char kReadFailed[] = "Error reading memory";

// A value with no module gets handle 0.
u16 handle_of(const ModuleRecord* module) { return module ? module->handle : 0; }

bool is_register(const ExprValue* v) { return v->kind == kValueXmm || v->kind == kValueYmm || v->kind == kValueZmm; }

// Only an lvalue has a size here, taken from its type. Any other kind gives 0, so the 16, 32 and
// 64 byte lane checks fail for it.
u64 lvalue_size(const ExprValue* v) {
    return v->kind == kValueLvalue ? eval_type_size(v->object.module, v->object.type_index) : 0;
}

// The value as an address; a read that failed on the way is reported apart from "no address".
enum AddressOutcome { kAddressOk, kAddressNone, kAddressUnreadable };
// The caller's flags are saved and the read-failed flag is cleared first. This way an earlier
// failure is not blamed on this conversion, and this probe leaves the flags as they were. A failed
// read wins over a conversion that reported success.
AddressOutcome address_of_value(EvalContext* context, const ExprValue* v, u64* out) {
    u32 flags = context->flags;
    context->flags &= ~u32(kEvalFlagReadFailed);
    bool ok = value_to_u64(context, v, out);
    bool failed = (context->flags & kEvalFlagReadFailed) != 0;
    context->flags = flags;
    if (failed) return kAddressUnreadable;
    return ok ? kAddressOk : kAddressNone;
}

// A value that converts to an address, or whose read failed, may take string, dump and matrix
// specifiers. Vector registers and 16, 32 or 64 byte lvalues may take lanes. Integral values may
// take integer and HRESULT specifiers, other non-register values integer only, and registers
// neither.
u32 capability_of(EvalContext* context, const ExprValue* v) {
    u32 capability = 0;
    u64 ignored = 0;
    if (address_of_value(context, v, &ignored) != kAddressNone)
        capability |= kWatchCanString | kWatchCanDump | kWatchCanMatrix;
    u64 size = lvalue_size(v);
    if (is_register(v) || size == 16 || size == 32 || size == 64) capability |= kWatchCanLanes;
    bool integral = v->kind == kValueCharacter ||
                    (v->kind == kValueInteger && cv_basic_is_integral(v->integer.type)) ||
                    (v->kind == kValueLvalue &&
                     cv_basic_is_integral(eval_strip_modifiers(v->object.module, v->object.type_index)));
    if (integral) capability |= kWatchCanInteger | kWatchCanHresult;
    else if (!is_register(v)) capability |= kWatchCanInteger;
    return capability;
}

void set_error(ByteRing* ring, WatchResult* out, const char* message) { watch_result_error_text(ring, message, out); }

// A lone name after the comma that is no format specifier and names no value is a specifier this
// table does not have ("x,s"): said so with its name, not as a count that failed.
bool unknown_specifier(EvalContext* context, ByteRing* ring, const ExprFormatFields& f, WatchResult* out) {
    // This applies only with no specifier flags and a count that is a bare identifier. If that
    // identifier resolves, or resolving it errors, the count is left to the normal count path.
    if (f.flags != 0 || !f.count || f.count->kind != kExprIdentifier) return false;
    ExprValue named;
    if (eval_resolve_identifier(context, const_cast<ExprNode*>(f.count), &named) || context->error) return false;
    const ExprIdentifierFields& name = f.count->identifier;
    eval_set_error(context, "Unknown format specifier \"%.*s\"", static_cast<int>(name.length), name.text);
    set_error(ring, out, context->message);
    return true;
}

// Dumps, strings, matrices, lanes, disassembly and counts. False when the result is already an error.
bool apply_format(EvalContext* context, ByteRing* ring, const ExprNode* format, ExprValue* v, WatchResult* built, u32* lane,
                  WatchResult* out) {
    const ExprFormatFields& f = format->format;
    // The unknown-name check runs before any specifier branch, so "x,name" for an unresolvable
    // name never reaches the count handling.
    if (unknown_specifier(context, ring, f, out)) return false;
    u64 address = 0;
    // A length of -1 means none was given. An explicit count of -5 becomes 0, while -1 stays -1.
    if (f.flags & (kFormatString | kFormatWideString)) {
        AddressOutcome got = address_of_value(context, v, &address);
        if (got != kAddressOk) return set_error(ring, out, got == kAddressNone ? kNotApplicable : kReadFailed), false;
        i64 length = -1;
        if (f.count && !watch_load_count(context, f.count, &length))
            return set_error(ring, out, kExpectedInteger), false;
        if (length < -1) length = 0; // a negative length shows nothing rather than everything
        built->kind = kWatchResultString;
        built->string.address = address;
        built->string.length = length;
        built->string.narrow = (f.flags & kFormatString) ? 1 : 0;
        return true;
    }
    if (f.flags & kFormatMatrix) {
        AddressOutcome got = address_of_value(context, v, &address);
        if (got != kAddressOk) return set_error(ring, out, got == kAddressNone ? kNotApplicable : kReadFailed), false;
        built->kind = kWatchResultMatrix;
        built->matrix.address = address;
        // Rows and columns are narrowed to one byte each.
        built->matrix.rows = static_cast<u8>(f.rows);
        built->matrix.columns = static_cast<u8>(f.columns);
        return true;
    }
    if (f.flags & kFormatMemoryDump) {
        // The dump kind supplies default columns, count and element size, and explicit rows
        // replace the count. For example, 16 elements of 4 bytes give 64 bytes. An end expression
        // replaces that with end minus start.
        MemoryDumpDefaults defaults = expr_memory_dump_defaults(f.dump_kind);
        u64 columns = f.columns ? f.columns : defaults.columns;
        u64 count = f.rows ? f.rows : defaults.count;
        AddressOutcome got = address_of_value(context, v, &address);
        if (got != kAddressOk) return set_error(ring, out, got == kAddressNone ? kNotApplicable : kReadFailed), false;
        u64 bytes = count * defaults.element_size;
        if (f.count) {
            ExprValue end_value;
            eval_node(&end_value, context, f.count);
            if (context->error) return set_error(ring, out, context->message), false;
            u64 end = 0;
            got = address_of_value(context, &end_value, &end);
            if (got != kAddressOk) return set_error(ring, out, got == kAddressNone ? kNoEndAddress : kReadFailed), false;
            // An end equal to the start is accepted and gives a zero-byte dump.
            if (end < address) return set_error(ring, out, kDumpEndBeforeStart), false;
            bytes = end - address;
        }
        // The size limit is checked for both the default and the end-address byte counts. Columns
        // are clamped separately to the same limit.
        if (bytes > kWatchMaxDumpBytes) return set_error(ring, out, kDumpTooLarge), false;
        built->kind = kWatchResultMemoryDump;
        built->dump.address = address;
        built->dump.columns = static_cast<u16>(columns < kWatchMaxDumpBytes ? columns : kWatchMaxDumpBytes);
        built->dump.bytes = static_cast<u16>(bytes);
        built->dump.dump_kind = f.dump_kind;
        return true;
    }
    // The same size rule as the lane capability applies. Only the lane is recorded, so built stays
    // empty and the value is shown normally with that lane.
    if (f.flags & kFormatSimdLanes) {
        u64 size = lvalue_size(v);
        if (!is_register(v) && size != 16 && size != 32 && size != 64)
            return set_error(ring, out, kNotApplicable), false;
        *lane = f.lane;
        return true;
    }
    // The maximum is checked before negatives are clamped, so a count of -4 becomes 0 bytes rather
    // than an error.
    if (f.flags & kFormatDisassembly) {
        AddressOutcome got = address_of_value(context, v, &address);
        if (got != kAddressOk) return set_error(ring, out, got == kAddressNone ? kAddressExpected : kReadFailed), false;
        i64 bytes = static_cast<i64>(kWatchDefaultDisassemblyBytes);
        if (f.count && !watch_load_count(context, f.count, &bytes))
            return set_error(ring, out, kExpectedDisasmBytes), false;
        if (bytes > static_cast<i64>(kWatchMaxDisassemblyBytes)) return set_error(ring, out, kDisasmTooLong), false;
        if (bytes < 0) bytes = 0;
        built->kind = kWatchResultDisassembly;
        built->disassembly.address = address;
        built->disassembly.bytes = static_cast<u16>(bytes);
        return true;
    }
    // With no count, the value is left as it was.
    if (!f.count) return true;

    // A count: the value becomes a view of that many elements.
    u32 element = 0;
    u64 at = 0;
    // The element type and start come from one of four cases. An array lvalue gives its element at
    // its own address. A pointer lvalue has its 8-byte pointer read first and starts at the
    // target. A one-level address value and an existing counted view both keep their own type and
    // address, and the new count replaces the old one.
    ModuleRecord* module = v->object.module;
    EvalPointerInfo pointer = {};
    if (v->kind == kValueLvalue && eval_array_type(module, v->object.type_index, &element)) {
        at = v->object.address;
    } else if (v->kind == kValueLvalue && eval_pointer_type(module, v->object.type_index, &pointer)) {
        u64 target = 0;
        if (!eval_read_target(context, v->object.address, &target, 8))
            return set_error(ring, out, kUnreadablePointer), false;
        element = pointer.pointee;
        at = target;
    } else if (v->kind == kValueAddress && v->pointer_depth == 1) {
        element = v->object.type_index;
        at = v->object.address;
    } else if (v->kind == kValueCountedView) {
        element = v->object.type_index;
        at = v->object.address;
    } else {
        return set_error(ring, out, kCountNotApplicable), false;
    }
    u32 inner = 0;
    // Only for type indices at or above 0x1000 whose size is 0 and that are themselves arrays: the
    // view steps down to their element type.
    if (element >= 0x1000 && eval_type_size(module, element) == 0 && eval_array_type(module, element, &inner))
        element = inner;
    i64 count = 0;
    if (!watch_load_count(context, f.count, &count))
        return set_error(ring, out, kExpectedInteger), false;
    // A negative count gives an empty view.
    if (count < 0) count = 0;
    *v = ExprValue{};
    v->kind = kValueCountedView;
    v->object.type_index = element;
    v->object.address = at;
    v->object.module = module;
    v->object.count = static_cast<u64>(count);
    return true;
}

// Counts above kWatchMaxViewCount are shown as kWatchMaxViewCount, so the count fits in the u16
// view word next to its flag.
u16 view_count(u64 count) { return static_cast<u16>(count < kWatchMaxViewCount ? count : kWatchMaxViewCount); }

// The columns form accepts only these: a counted view or an array lvalue.
bool is_array_value(const ExprValue* v) {
    u32 element = 0;
    return v->kind == kValueCountedView ||
           (v->kind == kValueLvalue && eval_array_type(v->object.module, v->object.type_index, &element));
}

// For a counted view the type index is already the element type. For an array lvalue the element
// type is looked up from the array type. Column expressions are counted up to kWatchMaxColumns,
// and any beyond that are not counted.
void result_with_columns(const WatchExpression* watch, const ExprValue* v, WatchResult* out) {
    out->kind = kWatchResultColumns;
    out->display_flags |= kWatchDisplayListed;
    u16 handle = handle_of(v->object.module);
    out->columns.module_handle = handle;
    out->columns.type_index = v->object.type_index;
    out->columns.element_module_handle = handle;
    out->columns.address = v->object.address;
    u32 element = v->object.type_index;
    if (v->kind == kValueCountedView) {
        out->columns.view = static_cast<u16>(kWatchViewArray | view_count(v->object.count));
    } else {
        eval_array_type(v->object.module, v->object.type_index, &element);
    }
    out->columns.element_type = element;
    out->columns.element_size = eval_type_size(v->object.module, element);
    u32 n = 0;
    for (const ExprNode* c = watch->columns; c && n < kWatchMaxColumns; c = c->column.next) ++n;
    out->column_count = n;
}

// Each value kind maps to one result kind. Addressed kinds keep their module, type and address,
// and the view word pairs a flag with a clamped count: pointer depth for an address, element count
// for a counted view.
void result_of_value(ByteRing* ring, WatchExpression* watch, const ExprValue* v, u32 lane, WatchResult* out) {
    switch (v->kind) {
    case kValueLvalue:
    case kValueAddress:
    case kValueCountedView:
        out->kind = kWatchResultValue;
        out->value.module_handle = handle_of(v->object.module);
        out->value.type_index = v->object.type_index;
        out->value.address = v->object.address;
        out->value.lane = lane;
        if (v->kind == kValueAddress) out->value.view = static_cast<u16>(kWatchViewPointerChain | view_count(v->pointer_depth));
        if (v->kind == kValueCountedView) out->value.view = static_cast<u16>(kWatchViewArray | view_count(v->object.count));
        return;
    // The watch, when there is one, takes over the list's first node, count and description, which
    // watch_release_named_values and return_list_now later hand back.
    case kValueNamedList:
        out->kind = kWatchResultValue;
        out->value.module_handle = handle_of(v->list.module);
        out->value.view = static_cast<u16>(kWatchViewNamedList | view_count(v->list.count));
        out->value.lane = lane;
        if (watch) {
            watch->named_first = v->list.first;
            watch->named_count = v->list.count;
            watch->named_description = v->list.description;
        }
        return;
    case kValueInteger:
        out->kind = kWatchResultImmediate;
        out->immediate.type_index = v->integer.type;
        // A bool is stored in the byte field; other integers keep their full bits.
        if (v->integer.type == kCvBool08) out->immediate.byte = static_cast<u8>(v->integer.bits);
        else out->immediate.bits = v->integer.bits;
        return;
    case kValueCharacter:
        out->kind = kWatchResultImmediate;
        out->immediate.type_index = kCvRChar;
        out->immediate.byte = v->character.value;
        return;
    case kValueFloating:
        out->kind = kWatchResultImmediate;
        out->immediate.type_index = v->floating.type;
        // A 32-bit float is widened so that every floating result is stored as f64.
        out->immediate.floating =
            v->floating.type == kCvReal32 ? static_cast<f64>(v->floating.f32_value) : v->floating.f64_value;
        return;
    case kValueEnumerator:
        out->kind = kWatchResultEnumerator;
        out->enumerator.module_handle = handle_of(v->enumerator.module);
        out->enumerator.enum_type = v->enumerator.enum_type;
        out->enumerator.value = static_cast<u32>(v->enumerator.value);
        out->enumerator.module = v->enumerator.module;
        return;
    case kValueXmm:
    case kValueYmm:
    case kValueZmm:
        out->kind = v->kind == kValueXmm ? kWatchResultXmm : v->kind == kValueYmm ? kWatchResultYmm : kWatchResultZmm;
        out->simd.thread = v->simd.thread;
        memcpy(out->simd.offsets, v->simd.offsets, sizeof(out->simd.offsets));
        out->simd.lane = lane;
        return;
    case kValueInRegisters:
        // No address to show it from: its members are evaluated one by one.
        set_error(ring, out, kEvalHeldInRegistersText);
        return;
    default:
        // Any other kind becomes an error with no text, since a null message leaves the text
        // unset.
        set_error(ring, out, nullptr);
        return;
    }
}

} // namespace

// The result is zeroed first so that no field of an earlier kind remains. The message and its
// terminator are copied into the ring, and the result points at that copy. With no ring, an empty
// message or a full ring, the error carries no text.
void watch_result_error_text(ByteRing* ring, const char* message, WatchResult* out) {
    memset(out, 0, sizeof(*out));
    out->kind = kWatchResultError;
    if (!ring || !message || !*message) return;
    u64 n = strlen(message);
    char* at = reinterpret_cast<char*>(ring_reserve(ring, n + 1));
    if (!at) return;
    memcpy(at, message, n + 1);
    out->error.text = at;
}

// The node is evaluated and loaded with the read-failed flag isolated, as in address_of_value.
// Non-scalar, floating and non-integral values are rejected.
bool watch_load_count(EvalContext* context, const ExprNode* node, i64* out) {
    ExprValue value;
    eval_node(&value, context, node);
    if (context->error) return false;
    u32 flags = context->flags;
    context->flags &= ~u32(kEvalFlagReadFailed);
    LoadedValue loaded;
    value_load(&loaded, context, &value);
    bool failed = (context->flags & kEvalFlagReadFailed) != 0;
    context->flags = flags;
    if (failed || loaded.load_class != kLoadScalar || loaded.floating) return false;
    // Every integral count is taken at its own width and signedness: an int holding -1 is -1,
    // never four billion.
    u32 width = 0;
    bool is_signed = false;
    if (!value_integral_group(loaded.basic_type, &width, &is_signed)) return false;
    *out = static_cast<i64>(value_extend(loaded.bits, width, is_signed));
    return true;
}

// The watch may be null, and then nothing is kept or frozen. The result is built in three stages:
// an evaluated or replayed value, an optional built format result, then a mapping to the output.
void watch_evaluate(EvalContext* context, ByteRing* ring, WatchExpression* watch, const ExprNode* expression,
                    const ExprNode* format, WatchResult* out) {
    memset(out, 0, sizeof(*out));
    ExprValue v = {};
    u32 format_flags = 0;
    u32 capability = 0;
    u32 lane = 0;
    WatchResult built = {};
    bool frozen = watch && watch->frozen;
    if (frozen && watch->kept_valid) {
        format_flags = watch->kept_format_flags;
        v = watch->kept_value;
        capability = watch->kept_capability;
        built = watch->kept_result;
        lane = built.kind == kWatchResultNone ? built.value.lane : 0;
    } else {
        eval_node(&v, context, expression);
        // A read that failed without raising an error becomes the "Error reading memory" error, so
        // zeros from the failed read are not shown as the value.
        if (!context->error && (context->flags & kEvalFlagReadFailed)) eval_set_error(context, "%s", kReadFailed);
        if (context->error) {
            // On any error, every named-value list made during this evaluation is released.
            eval_release_named_values(context, nullptr);
            return set_error(ring, out, context->message);
        }
        capability = capability_of(context, &v);
        if (format) {
            format_flags = format->format.flags;
            if (!apply_format(context, ring, format, &v, &built, &lane, out)) {
                eval_release_named_values(context, nullptr);
                return;
            }
        }
        // The watch keeps a named-value list of its result; any other list goes back now.
        eval_release_named_values(context, watch && v.kind == kValueNamedList ? &v : nullptr);
        // With no watch, no list is kept above, so the value drops its pointer to the list.
        if (!watch && v.kind == kValueNamedList) v.list.first = nullptr, v.list.count = 0;
        // Only a successful evaluation sets kept_valid. A frozen watch that failed is therefore
        // evaluated again next time instead of replaying the failure.
        if (frozen) {
            watch->kept_format_flags = format_flags;
            watch->kept_value = v;
            watch->kept_capability = capability;
            watch->kept_result = built;
            if (built.kind == kWatchResultNone) watch->kept_result.value.lane = lane;
            watch->kept_valid = 1;
        }
    }
    // This check also covers replayed values, so columns added to a frozen watch still need an
    // array.
    if (watch && watch->columns && !is_array_value(&v)) return set_error(ring, out, kColumnsNeedArray);

    u32 display = format_flags;
    const ExprNode* root = expression;
    // Bare names and member accesses are flagged as named for display.
    if (root && (root->kind == kExprIdentifier || root->kind == kExprMember)) display |= kWatchDisplayNamed;
    if (v.not_current) display |= kWatchDisplayNotCurrent;
    if (frozen) display |= kWatchDisplayFrozen;

    // Column expressions take precedence, then a built format result, then the plain value
    // mapping.
    if (watch && watch->columns) {
        out->display_flags = display;
        result_with_columns(watch, &v, out);
    } else if (built.kind != kWatchResultNone) {
        *out = built;
        out->display_flags = display;
        if (built.kind == kWatchResultMemoryDump || built.kind == kWatchResultDisassembly)
            out->display_flags |= kWatchDisplayListed;
    } else {
        result_of_value(ring, watch, &v, lane, out);
        // An error from the mapping returns with no display flags or capability set.
        if (out->kind == kWatchResultError) return;
        out->display_flags = display;
    }
    // Every result that is not an error gets the capability computed from the unformatted value.
    out->capability = capability;
}
