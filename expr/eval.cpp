/*
 * Evaluates parsed expression trees against the target's memory, registers and symbols. eval_node
 * dispatches on node kind. Operators, indexes and members go through chain and long_chain, which
 * walk left-nested links in stretches and apply each link to the value on its left. Values are
 * lvalues (typed memory), addresses with a pointer depth, register values, named lists and
 * literals, and every pointer read here takes 8 bytes. The first error recorded in the context
 * stops all further evaluation, and a node's result is zeroed on error.
 */
#include "expr/eval.h"
#include "expr/register_values.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "expr/eval_types.h"
#include "expr/expr_node.h"
#include "expr/expr_token.h"
#include "expr/name_resolution.h"
#include "expr/type_name_format.h"
#include "expr/value_ops.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"

// Only the first error is kept: later calls return at once, so the message names the first
// failure, and vsnprintf cuts it to the message buffer.
void eval_set_error(EvalContext* context, const char* format, ...) {
    if (context->error) return;
    context->error = 1;
    va_list args;
    va_start(args, format);
    vsnprintf(context->message, sizeof(context->message), format, args);
    va_end(args);
}

namespace {

// A data member's type: LF_MEMBER keeps it after its kind and attributes.
u32 member_type(const u8* member) { return cv_read_u32(member + kMemberType); }

// Every other field of the value is reset, so nothing left in out from before carries into the
// lvalue.
void make_lvalue(ExprValue* out, u32 type, u64 address, ModuleRecord* module, u8 not_current) {
    *out = ExprValue{};
    out->kind = kValueLvalue;
    out->object.type_index = type;
    out->object.address = address;
    out->object.module = module;
    out->not_current = not_current;
}

// A pointer lvalue is read (8 bytes) to get the pointee's address. An address of depth 1 already
// is the object's address and becomes an lvalue without a read. Deeper addresses read the next
// pointer and drop one level: depth 2 at A reads the 8 bytes at A, say B, giving depth 1 at B.
void dereference(ExprValue* out, EvalContext* context, const ExprValue* operand) {
    if (operand->kind == kValueLvalue) {
        EvalPointerInfo pointer;
        if (!eval_pointer_type(operand->object.module, operand->object.type_index, &pointer)) {
            return eval_set_error(context, "Cannot dereference non-pointer type (%s)",
                                  cv_type_name_text(eval_module_types(operand->object.module), operand->object.type_index));
        }
        u64 address = 0;
        if (!eval_read_target(context, operand->object.address, &address, 8))
            return eval_set_error(context, "Error reading memory");
        return make_lvalue(out, pointer.pointee, address, operand->object.module, operand->not_current);
    }
    if (operand->kind == kValueAddress && operand->pointer_depth >= 1) {
        if (operand->pointer_depth == 1)
            return make_lvalue(out, operand->object.type_index, operand->object.address, operand->object.module,
                               operand->not_current);
        u64 address = 0;
        if (!eval_read_target(context, operand->object.address, &address, 8))
            return eval_set_error(context, "Error reading memory");
        *out = *operand;
        out->object.address = address;
        out->pointer_depth = operand->pointer_depth - 1;
        return;
    }
    eval_set_error(context, "Operator '*' does not apply to this operand");
}

// An array lvalue is returned unchanged rather than becoming an address, and other lvalues become
// an address of depth 1. Only lvalues are accepted, so & on an address value is an error.
void address_of(ExprValue* out, EvalContext* context, const ExprValue* operand) {
    if (operand->kind != kValueLvalue) return eval_set_error(context, "Address-of operator requires lvalue type");
    // A bit-field's address would be that of its storage unit, which holds other members too.
    EvalBitfield bitfield;
    if (eval_bitfield_type(operand->object.module, operand->object.type_index, &bitfield))
        return eval_set_error(context, "Cannot take the address of a bit-field");
    u32 element = 0;
    if (eval_array_type(operand->object.module, operand->object.type_index, &element)) {
        *out = *operand;
        return;
    }
    *out = *operand;
    out->kind = kValueAddress;
    out->pointer_depth = 1;
}

void unary(ExprValue* out, EvalContext* context, const ExprNode* node) {
    ExprValue operand;
    eval_node(&operand, context, node->unary.operand);
    if (context->error) return;
    u32 op = node->unary.op;
    // * and & work on the operand as evaluated; the other operators load it first.
    if (op == kTokStar) return dereference(out, context, &operand);
    if (op == kTokAmp) return address_of(out, context, &operand);
    LoadedValue loaded;
    value_load(&loaded, context, &operand);
    if (op == kTokPlus || op == kTokMinus) {
        if (loaded.load_class != kLoadScalar)
            return eval_set_error(context, "Unary operand '%c' requires arithmetic type", op == kTokPlus ? '+' : '-');
        if (op == kTokMinus) {
            // Negation keeps the value's own width: a 32-bit real flips in f32, other reals in
            // f64, and integers wrap through 0 - bits.
            if (loaded.floating && loaded.basic_type == kCvReal32) loaded.f32_value = -loaded.f32_value;
            else if (loaded.floating) loaded.f64_value = -loaded.f64_value;
            else loaded.bits = 0 - loaded.bits;
        }
        return value_from_scalar(out, &loaded);
    }
    if (op == kTokTilde) {
        if (loaded.load_class != kLoadScalar || loaded.floating)
            return eval_set_error(context, "Unary operand '~' requires integral type");
        return value_make_integer(out, loaded.basic_type, ~loaded.bits);
    }
    // ! on a pointer gives int 1 for null and 0 otherwise. An operator not handled here returns
    // with no value and no error.
    if (op == kTokBang) {
        if (loaded.load_class == kLoadPointer) return value_make_integer(out, kCvInt4, loaded.address == 0);
        if (loaded.load_class != kLoadScalar)
            return eval_set_error(context, "Unary operand '!' requires arithmetic or pointer type");
        return value_make_integer(out, kCvInt4, value_scalar_is_zero(&loaded));
    }
}

// The index expression of an index node, evaluated before its base; false after an error.
bool index_number(EvalContext* context, const ExprNode* node, u64* n) {
    ExprValue index_value;
    eval_node(&index_value, context, node->index.index);
    if (context->error) return false;
    *n = 0;
    // Any value that value_to_u64 accepts serves as an index; other kinds record the error here.
    if (!value_to_u64(context, &index_value, n)) {
        eval_set_error(context, "Index type is not an integer constant, integral type, or enum type");
        return false;
    }
    return true;
}

// Element n of the evaluated base.
void index(ExprValue* out, EvalContext* context, u64 n, const ExprValue* base_value) {
    const ExprValue& base = *base_value;
    ModuleRecord* module = base.object.module;
    // An array lvalue is offset without a read, and a pointer lvalue reads its 8-byte value first.
    // For example, an int pointer at 0x100 holding 0x2000, indexed by 3 with element size 4, gives
    // an lvalue at 0x200C.
    if (base.kind == kValueLvalue) {
        u32 element = 0;
        if (eval_array_type(module, base.object.type_index, &element))
            return make_lvalue(out, element, base.object.address + n * eval_type_size(module, element), module,
                               base.not_current);
        EvalPointerInfo pointer;
        if (eval_pointer_type(module, base.object.type_index, &pointer)) {
            u64 address = 0;
            // A failed read returns with out left as the caller passed it, which is zero.
            if (!eval_read_target(context, base.object.address, &address, 8)) return;
            return make_lvalue(out, pointer.pointee, address + n * eval_type_size(module, pointer.pointee), module,
                               base.not_current);
        }
    } else if (base.kind == kValueAddress && base.pointer_depth == 1) {
        return make_lvalue(out, base.object.type_index,
                           base.object.address + n * eval_type_size(module, base.object.type_index), module,
                           base.not_current);
    } else if (base.kind == kValueAddress && base.pointer_depth >= 2) {
        // At depth 2 or more the elements are 8-byte pointers. Element n's pointer is read from
        // address + n * 8, and the result keeps one level less.
        u64 address = 0;
        if (!eval_read_target(context, base.object.address + n * 8, &address, 8)) return;
        *out = base;
        out->object.address = address;
        out->pointer_depth = base.pointer_depth - 1;
        return;
    }
    eval_set_error(context, "Expression is not a pointer or array type");
}

// The name must end where the text does: name "abc" does not match text "ab" of length 2, since
// name[2] is not 0.
bool same_name(const char* name, const char* text, u64 length) {
    return name && strncmp(name, text, length) == 0 && name[length] == 0;
}

void member_of_list(ExprValue* out, EvalContext* context, const ExprNode* node, const ExprValue* base) {
    if (node->member.op != kTokDot) return eval_set_error(context, "Expected '.' but got '->'");
    const NamedValue* entry = base->list.first;
    for (u32 i = 0; entry && i < base->list.count; ++i, entry = entry->next) {
        if (same_name(entry->name, node->member.name, node->member.name_length)) {
            // An entry without a value here says why, as the name itself would.
            const char* why = eval_missing_value_text(&entry->value);
            if (why) return eval_set_error(context, "%s", why);
            *out = entry->value;
            return;
        }
    }
    eval_set_error(context, "Structure field '%.*s' not found", static_cast<int>(node->member.name_length),
                   node->member.name);
}

// An address value takes only '->', and only at depth 1 over a struct or union. The member is at
// address + offset, with no read.
void member_of_address(ExprValue* out, EvalContext* context, const ExprNode* node, const ExprValue* base) {
    if (node->member.op != kTokArrow)
        return eval_set_error(context, "Expression is pointer type (dot operator does not apply)");
    ModuleRecord* module = base->object.module;
    bool is_union = false;
    const u8* aggregate = base->pointer_depth == 1 ? eval_aggregate_record(module, base->object.type_index, &is_union) : nullptr;
    if (!aggregate) return eval_set_error(context, "Expected struct or union type");
    u32 offset = 0;
    const u8* member = cv_find_member(eval_module_types(module), aggregate, node->member.name, node->member.name_length, &offset);
    if (!member) return eval_set_error(context, "Field name not found");
    make_lvalue(out, member_type(member), base->object.address + offset, module, base->not_current);
}

// An aggregate lvalue's member is at its own address plus the offset. A pointer to an aggregate is
// read (8 bytes) first and accepts '.' as well as '->', while '->' on the aggregate itself is an
// error.
void member_of_lvalue(ExprValue* out, EvalContext* context, const ExprNode* node, const ExprValue* base) {
    ModuleRecord* module = base->object.module;
    bool is_union = false;
    const u8* own = eval_aggregate_record(module, base->object.type_index, &is_union);
    bool pointee_union = false;
    const u8* pointee = nullptr;
    EvalPointerInfo pointer;
    if (!own && eval_pointer_type(module, base->object.type_index, &pointer))
        pointee = eval_aggregate_record(module, pointer.pointee, &pointee_union);
    if (node->member.op == kTokArrow && !pointee) return eval_set_error(context, "Expected '.' but got '->'");
    if (!own && !pointee) return eval_set_error(context, "Unable to find type");
    const u8* aggregate = own ? own : pointee;
    bool in_union = own ? is_union : pointee_union;
    u64 address = base->object.address;
    if (!own && !eval_read_target(context, base->object.address, &address, 8)) return;
    u32 offset = 0;
    const u8* member = cv_find_member(eval_module_types(module), aggregate, node->member.name, node->member.name_length, &offset);
    if (!member) {
        if (in_union) return eval_set_error(context, "Union field not found");
        return eval_set_error(context, "Structure field '%.*s' not found", static_cast<int>(node->member.name_length),
                              node->member.name);
    }
    make_lvalue(out, member_type(member), address + offset, module, base->not_current);
}

// The member that the node names, of the evaluated base.
void member(ExprValue* out, EvalContext* context, const ExprNode* node, const ExprValue* base_value) {
    const ExprValue& base = *base_value;
    if (base.kind == kValueNamedList) return member_of_list(out, context, node, &base);
    if (base.kind == kValueAddress) return member_of_address(out, context, node, &base);
    if (base.kind == kValueLvalue) return member_of_lvalue(out, context, node, &base);
    // Register-held values take only '.'; eval_member_in_registers finds the member by name.
    if (base.kind == kValueInRegisters) {
        if (node->member.op != kTokDot) return eval_set_error(context, "Expected '.' but got '->'");
        eval_member_in_registers(context, &base, node->member.name, node->member.name_length, out);
        return;
    }
    eval_set_error(context, "Operator does not apply to type");
}

// Operators, members and indexes nest down their left side without bound ("a+1+1+...", "a.b.c...",
// "a[0][0]..."): the parser builds such chains in a loop. A chain is walked here with a fixed array
// of links per stretch instead of a call per link, so that no length of chain can exhaust the stack.
constexpr u32 kChainStretch = 64;

struct ChainLink {
    const ExprNode* node;
    u64 index; // an index node's index, evaluated before its base
};

bool is_chain_link(const ExprNode* node) {
    return node && (node->kind == kExprBinary || node->kind == kExprIndex || node->kind == kExprMember);
}

const ExprNode* chain_next(const ExprNode* node) {
    if (node->kind == kExprBinary) return node->binary.left;
    if (node->kind == kExprIndex) return node->index.base;
    return node->member.base;
}

// Applies one link to the value of what lies to its left; out is zero and is not `left`.
void apply_link(ExprValue* out, EvalContext* context, const ChainLink& link, const ExprValue* left) {
    if (link.node->kind == kExprBinary) eval_binary(out, context, left, link.node->binary.op, link.node->binary.right);
    else if (link.node->kind == kExprIndex) index(out, context, link.index, left);
    else member(out, context, link.node, left);
}

// Evaluates a chain link and everything to its left: the links of one stretch in order from the top,
// then what lies below them (the next stretch, or the chain's first operand), then each link applied
// on the way back up. The order of evaluation is that of one call per link.
__attribute__((noinline)) void long_chain(ExprValue* out, EvalContext* context, const ExprNode* top) {
    // One frame holds up to kChainStretch links, and a longer chain recurses once per stretch. A
    // chain of 200 links uses four frames (64, 64, 64 and 8 links) instead of 200.
    ChainLink links[kChainStretch];
    u32 count = 0;
    const ExprNode* node = top;
    for (; count < kChainStretch && is_chain_link(node); node = chain_next(node)) {
        ChainLink& link = links[count++];
        link.node = node;
        link.index = 0;
        // An index error during collection returns before anything below is evaluated, and out
        // stays zero as its caller left it.
        if (node->kind == kExprIndex && !index_number(context, node, &link.index)) return;
    }
    // Two values alternate, each link reading one and writing the other, because apply_link's out
    // must not be its left operand.
    ExprValue values[2] = {};
    u32 current = 0;
    if (is_chain_link(node)) long_chain(&values[0], context, node);
    else eval_node(&values[0], context, node);
    // Links are applied from the lowest collected one back up to top, stopping at the first error.
    while (count > 0 && !context->error) {
        ExprValue* next = &values[current ^ 1];
        *next = ExprValue{};
        apply_link(next, context, links[--count], &values[current]);
        current ^= 1;
    }
    if (context->error) return;
    *out = values[current];
}

// A link whose left side is no link (most operators) needs no array of links.
void chain(ExprValue* out, EvalContext* context, const ExprNode* top) {
    const ExprNode* below = chain_next(top);
    if (is_chain_link(below)) return long_chain(out, context, top);
    ChainLink link = {top, 0};
    // As in long_chain, an index is evaluated before its base.
    if (top->kind == kExprIndex && !index_number(context, top, &link.index)) return;
    ExprValue left;
    eval_node(&left, context, below);
    if (context->error) return;
    apply_link(out, context, link, &left);
}

void identifier(ExprValue* out, EvalContext* context, const ExprNode* node) {
    if (eval_resolve_identifier(context, const_cast<ExprNode*>(node), out)) return;
    *out = ExprValue{};
    eval_set_error(context, "Identifier \"%.*s\" not found", static_cast<int>(node->identifier.length),
                   node->identifier.text);
}

} // namespace

// Clears out first and also returns a copy of it. Once the context holds an error, every call
// returns a zero value without evaluating, so nothing runs past the first failure.
ExprValue eval_node(ExprValue* out, EvalContext* context, const ExprNode* node) {
    *out = ExprValue{};
    if (context->error || !node) return *out;
    switch (node->kind) {
    case kExprBinary:
    case kExprIndex:
    case kExprMember:
        chain(out, context, node);
        break;
    case kExprUnary:
        unary(out, context, node);
        break;
    case kExprSizeofType:
        eval_sizeof_type(out, context, node);
        break;
    case kExprSizeofExpr:
        eval_sizeof_expression(out, context, node);
        break;
    case kExprCast:
        eval_cast(out, context, node);
        break;
    case kExprIdentifier:
        identifier(out, context, node);
        break;
    case kExprGroup:
        eval_node(out, context, node->group.operand);
        break;
    case kExprInteger:
        out->kind = kValueInteger;
        out->integer.type = node->integer.type;
        out->integer.bits = node->integer.value;
        break;
    case kExprCharacter:
        out->kind = kValueCharacter;
        out->character.value = node->character.value;
        break;
    case kExprFloat:
        out->kind = kValueFloating;
        out->floating.type = node->floating.type;
        // Only the field for the literal's own width is set.
        if (node->floating.type == kCvReal32) out->floating.f32_value = node->floating.f32_value;
        else out->floating.f64_value = node->floating.f64_value;
        break;
    // Unlisted kinds, a frame prefix among them, give a zero value without an error. A leading
    // frame prefix has to go through eval_tree or engine_skip_frame_prefix.
    default:
        break;
    }
    // After an error nothing is left half made.
    if (context->error) *out = ExprValue{};
    return *out;
}

// Handles a frame prefix only at the root: its frame goes into the context, clamped as in
// engine_skip_frame_prefix, and the expression below it is evaluated.
ExprValue eval_tree(ExprValue* out, EvalContext* context, const ExprNode* tree) {
    if (tree && tree->kind == kExprFramePrefix) {
        // A number beyond any stack stays beyond it, without becoming "*".
        u64 frame = tree->frame.frame;
        context->frame = frame > kEvalEveryFrame ? kEvalEveryFrame - 1 : static_cast<u32>(frame);
        return eval_node(out, context, tree->frame.expression);
    }
    return eval_node(out, context, tree);
}
