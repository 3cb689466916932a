/*
 * Evaluates C-style casts and both forms of sizeof against values the evaluator has already
 * produced. eval_cast evaluates the operand first, then picks a path by the written target type:
 * any pointer depth goes to cast_to_pointer, a user type without pointers goes to cast_to_enum,
 * and a basic type goes to cast_to_basic. Each public function zeroes out first and returns it
 * zeroed whenever the context holds an error, so callers only check context->error. Both sizeof
 * forms use size_of_value when the size must come from a value rather than from a type name.
 */
#include "expr/eval.h"
#include "expr/eval_types.h"
#include "expr/expr_node.h"
#include "expr/expr_type_lookup.h"
#include "expr/name_resolution.h"
#include "expr/value_ops.h"
#include "foundation/fnv1a.h"
#include "symbols/codeview.h"
#include "symbols/module_record.h"
#include "symbols/tpi.h"

namespace {

// The user type in one module's types, or the error "Unable to find type".
u32 find_type_or_error(EvalContext* context, ModuleRecord* module, ExprTypeRef type) {
    // Only the given module is searched, and an index of 0 means not found; a null module also
    // yields 0 and the same error.
    u32 index = module ? expr_find_type(module_types(module), type) : 0;
    if (!index) eval_set_error(context, "Unable to find type");
    return index;
}

// The target user type must be an enum; eval_enum_type refusing it, as for a struct, ends the cast
// with an error.
void cast_to_enum(ExprValue* out, EvalContext* context, const ExprNode* node, const ExprValue* operand) {
    CvModuleType found;
    expr_find_type_any(&found, context->modules, node->type.type);
    if (!found.type_index) return eval_set_error(context, "Type name not found");
    u32 underlying = 0;
    if (!eval_enum_type(found.module, found.type_index, &underlying))
        return eval_set_error(context, "Cannot cast expression to this type");
    // A bit-field's bits are not an object of the enum: its value is what converts.
    EvalBitfield bitfield;
    ExprValue loaded_field;
    if (operand->kind == kValueLvalue &&
        eval_bitfield_type(operand->object.module, operand->object.type_index, &bitfield)) {
        LoadedValue scalar;
        // The loaded scalar replaces the operand, so the integer branch below turns the
        // bit-field's value into an enumerator.
        value_load(&scalar, context, operand);
        if (scalar.load_class != kLoadScalar) return eval_set_error(context, "Cannot cast expression of this type");
        value_from_scalar(&loaded_field, &scalar);
        operand = &loaded_field;
    }
    // An lvalue is only retyped: it keeps its address and not_current, so the cast reads the same
    // bytes as the enum.
    if (operand->kind == kValueLvalue) {
        *out = *operand;
        out->object.type_index = found.type_index;
        out->object.module = found.module;
        return;
    }
    if (operand->kind == kValueInteger) {
        *out = ExprValue{};
        out->kind = kValueEnumerator;
        out->enumerator.enum_type = found.type_index;
        // The enumerator keeps the integer's own type as its underlying type, not the underlying
        // type eval_enum_type returned above.
        out->enumerator.underlying = operand->integer.type;
        out->enumerator.value = operand->integer.bits;
        out->enumerator.module = found.module;
        return;
    }
    eval_set_error(context, "Cannot cast expression of this type");
}

// Goes through the loaded form: scalars convert by value_convert_to_basic, and pointers convert
// their address taken as a kCvUInt8 integral; any other load class fails.
void cast_to_basic(ExprValue* out, EvalContext* context, u32 basic_type, const ExprValue* operand) {
    LoadedValue loaded;
    value_load(&loaded, context, operand);
    if (loaded.load_class == kLoadScalar) {
        if (!value_convert_to_basic(&loaded, basic_type))
            return eval_set_error(context, "Cannot cast expression to this type");
        return value_from_scalar(out, &loaded);
    }
    if (loaded.load_class == kLoadPointer) {
        IntegralValue integral = {kCvUInt8, loaded.address};
        if (!value_convert_integral(&integral, basic_type))
            return eval_set_error(context, "Cannot cast expression to this type");
        return value_make_integer(out, integral.type, integral.bits);
    }
    eval_set_error(context, "Cannot cast expression to this type");
}

void cast_to_pointer(ExprValue* out, EvalContext* context, const ExprNode* node, const ExprValue* operand) {
    ExprTypeRef type = node->type.type;
    u64 address = 0;
    ModuleRecord* module = nullptr;
    u32 pointee = type.basic_type;
    u8 not_current = 0;
    // For an object, its module is the one searched for a user pointee, and its not_current flag
    // carries over to the result.
    if (operand->kind == kValueLvalue || operand->kind == kValueAddress) {
        module = operand->object.module;
        not_current = operand->not_current;
        if (operand->kind == kValueAddress) {
            address = operand->object.address;
        } else {
            EvalPointerInfo pointer;
            u32 element = 0;
            if (eval_pointer_type(module, operand->object.type_index, &pointer)) {
                // A pointer object's value is the 8 bytes stored at its address, not the address
                // of the pointer itself.
                if (!eval_read_target(context, operand->object.address, &address, 8))
                    return eval_set_error(context, "Unable to read process memory");
            } else if (eval_array_type(module, operand->object.type_index, &element)) {
                // An array yields its own address, that of its first element.
                address = operand->object.address;
            } else if (!value_to_u64(context, operand, &address)) {
                return eval_set_error(context, "Cannot cast this type (expecting pointer, array, or integer literal)");
            }
        }
        // A user pointee is looked up only in the operand's module, so an operand without a module
        // cannot be cast to a pointer to a user type.
        if (!pointee) {
            if (!module) return eval_set_error(context, "Type name not found");
            pointee = find_type_or_error(context, module, type);
            if (!pointee) return;
        }
    } else if (operand->kind == kValueInteger) {
        address = operand->integer.bits;
        if (pointee) {
            // A basic pointee needs no lookup; the head of the module list is recorded as its
            // module.
            module = context->modules;
        } else {
            CvModuleType found;
            // An integer has no module, so the user type is searched in every module and the one
            // holding it is kept: with Foo only in the second module, (Foo*)0x1000 records that
            // second module.
            expr_find_type_any(&found, context->modules, type);
            if (!found.type_index) return eval_set_error(context, "Type name not found");
            pointee = found.type_index;
            module = found.module;
        }
    } else {
        // Floating, character, enumerator, list and register values have no address.
        return eval_set_error(context, "Cannot cast expression to this type");
    }
    *out = ExprValue{};
    out->kind = kValueAddress;
    out->object.type_index = pointee;
    out->object.address = address;
    out->object.module = module;
    // The written depth is stored as-is, so a cast to int** gives depth 2 over the pointee int.
    out->pointer_depth = node->type.pointer_depth;
    out->not_current = not_current;
}

} // namespace

ExprValue eval_cast(ExprValue* out, EvalContext* context, const ExprNode* node) {
    *out = ExprValue{};
    ExprValue operand;
    eval_node(&operand, context, node->type.operand);
    // Once the operand has failed, no cast is tried and the zeroed out is returned.
    if (context->error) return *out;
    if (node->type.pointer_depth >= 1) cast_to_pointer(out, context, node, &operand);
    else if (!node->type.type.basic_type) cast_to_enum(out, context, node, &operand);
    else cast_to_basic(out, context, node->type.type.basic_type, &operand);
    // On any error the caller gets the zero value, whatever a helper wrote into out before
    // failing.
    if (context->error) *out = ExprValue{};
    return *out;
}

namespace {

// The size of a value by its kind; false (with the error) for a kind that has none.
bool size_of_value(EvalContext* context, const ExprValue* operand, u64* out) {
    // Objects and counted views take their type's size from their module, and basic-typed values
    // the basic size with no module; an address counts as an 8-byte pointer and vector registers
    // count as their full 16, 32 or 64 bytes.
    switch (operand->kind) {
    case kValueLvalue:
    case kValueCountedView: *out = eval_type_size(operand->object.module, operand->object.type_index); return true;
    case kValueAddress: *out = 8; return true;
    case kValueInteger: *out = eval_type_size(nullptr, operand->integer.type); return true;
    case kValueFloating: *out = eval_type_size(nullptr, operand->floating.type); return true;
    case kValueCharacter: *out = 1; return true;
    case kValueEnumerator: *out = eval_type_size(operand->enumerator.module, operand->enumerator.enum_type); return true;
    case kValueXmm: *out = 16; return true;
    case kValueYmm: *out = 32; return true;
    case kValueZmm: *out = 64; return true;
    default: eval_set_error(context, "sizeof not supported for this type of expression"); return false;
    }
}

} // namespace

ExprValue eval_sizeof_type(ExprValue* out, EvalContext* context, const ExprNode* node) {
    *out = ExprValue{};
    u64 size = 0;
    // Any pointer type is 8 bytes, whatever it points to.
    if (node->type.pointer_depth >= 1) {
        size = 8;
    } else if (node->type.type.basic_type) {
        size = eval_type_size(nullptr, node->type.type.basic_type);
    } else {
        CvModuleType found;
        expr_find_type_any(&found, context->modules, node->type.type);
        if (found.type_index) {
            size = eval_type_size(found.module, found.type_index);
        } else {
            // "sizeof(x)" of a variable x: a lone name that no type has is the name of a value.
            ExprNode name = {};
            name.kind = kExprIdentifier;
            name.identifier.text = node->type.type.name;
            name.identifier.length = node->type.type.name_length;
            name.identifier.hash = fnv1a_bytes(name.identifier.text, name.identifier.length);
            ExprValue operand;
            // Only a bare name (lone_name) may fall back to a variable, and a failed resolution
            // still reports the type error.
            if (!node->type.lone_name || !name.identifier.text || !eval_resolve_identifier(context, &name, &operand)) {
                eval_set_error(context, "Type name not found");
                return *out;
            }
            // Resolution can succeed yet leave an error in the context, so that is checked before
            // sizing.
            if (context->error || !size_of_value(context, &operand, &size)) return *out;
        }
    }
    // The size is returned as a kCvUInt8 integer, the same type sizeof of an expression gives.
    value_make_integer(out, kCvUInt8, size);
    return *out;
}

ExprValue eval_sizeof_expression(ExprValue* out, EvalContext* context, const ExprNode* node) {
    *out = ExprValue{};
    ExprValue operand;
    eval_node(&operand, context, node->sizeof_expr.operand);
    if (context->error) return *out;
    u64 size = 0;
    // The expression is evaluated in full, memory reads included, and only its resulting value's
    // kind decides the size.
    if (!size_of_value(context, &operand, &size)) return *out;
    value_make_integer(out, kCvUInt8, size);
    return *out;
}
