// Expressions at a stop and breakpoint conditions:
//     eval <expression>      -> "= <type name> <value>" or "! <error text>"
//     cond <bp number> <expression>
// Integers print in decimal, pointers and addresses in hex with 0x, floating values with the
// shortest text that reads back exactly, characters as the number and the quoted character.
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <string>

#include "engine/watches/evaluation_target.h"
#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/processor_breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "engine/interface/run_interface.h"
#include "engine/interface/thread_interface.h"
#include "expr/eval.h"
#include "expr/eval_types.h"
#include "expr/expr_parser.h"
#include "expr/named_values.h"
#include "expr/type_name_format.h"
#include "expr/value_ops.h"
#include "kdrive.h"
#include "symbols/cv_basic_types.h"

namespace {

constexpr u32 kSignedChar = 0x10;
constexpr u32 kUnsignedChar = 0x20;

const TpiView* types_of(ModuleRecord* module) { return module ? module_types(module) : nullptr; }

std::string type_text(ModuleRecord* module, u32 type_index) {
    const char* name = cv_type_name_text(types_of(module), type_index);
    std::string text = name ? name : "";
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? "?" : text;
}

// The declared type of what the value stands for, as the type-name formatter writes it.
std::string value_type_name(const ExprValue& value) {
    switch (value.kind) {
    case kValueLvalue:
    case kValueCountedView: return type_text(value.object.module, value.object.type_index);
    case kValueAddress: {
        std::string name = type_text(value.object.module, value.object.type_index);
        for (u32 i = 0; i < value.pointer_depth; i++) name += " *";
        return name;
    }
    case kValueInteger: return type_text(nullptr, value.integer.type);
    case kValueCharacter: return type_text(nullptr, kCvRChar);
    case kValueNamedList: return value.list.description ? value.list.description : "?";
    case kValueEnumerator: return type_text(value.enumerator.module, value.enumerator.enum_type);
    case kValueFloating: return type_text(nullptr, value.floating.type);
    default: return "?";
    }
}

// The shortest %g text that reads back as the same value.
std::string shortest_floating(const LoadedValue& scalar) {
    char text[64];
    bool single = scalar.basic_type == kCvReal32;
    for (int digits = 1; digits <= 17; digits++) {
        if (single) {
            snprintf(text, sizeof(text), "%.*g", digits, static_cast<double>(scalar.f32_value));
            if (strtof(text, nullptr) == scalar.f32_value || scalar.f32_value != scalar.f32_value) break;
        } else {
            snprintf(text, sizeof(text), "%.*g", digits, scalar.f64_value);
            if (strtod(text, nullptr) == scalar.f64_value || scalar.f64_value != scalar.f64_value) break;
        }
    }
    return text;
}

std::string quoted_character(u8 c) {
    char text[16];
    if (c == '\'' || c == '\\')
        snprintf(text, sizeof(text), "'\\%c'", c);
    else if (c >= 0x20 && c < 0x7F)
        snprintf(text, sizeof(text), "'%c'", c);
    else
        snprintf(text, sizeof(text), "'\\x%02x'", c);
    return text;
}

// Characters show their quoted character too: character values and objects of a char type.
bool is_character(const ExprValue& value) {
    u32 type = 0;
    if (value.kind == kValueCharacter) return true;
    if (value.kind == kValueLvalue) type = eval_strip_modifiers(value.object.module, value.object.type_index);
    return type == kCvRChar || type == kSignedChar || type == kUnsignedChar;
}

std::string scalar_text(const LoadedValue& scalar, bool character) {
    if (scalar.floating) return shortest_floating(scalar);
    u32 width = 8;
    bool is_signed = false;
    if (!value_integral_group(scalar.basic_type, &width, &is_signed)) width = 8;
    u64 bits = value_extend(scalar.bits, width, is_signed);
    char text[64];
    if (is_signed)
        snprintf(text, sizeof(text), "%lld", static_cast<long long>(bits));
    else
        snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(bits));
    std::string out = text;
    if (character) out += " " + quoted_character(static_cast<u8>(scalar.bits));
    return out;
}

// The value's text, or false with the error recorded in the context.
bool value_text(EvalContext* context, const ExprValue& value, std::string* out) {
    if (value.kind == kValueNamedList) {
        *out = "[" + std::to_string(value.list.count) + " values]";
        return true;
    }
    if (value.kind == kValueInRegisters) {
        eval_set_error(context, "%s", kEvalHeldInRegistersText);
        return false;
    }
    if (value.kind == kValueNone) {
        // A pointer on the way could not be read: the evaluator leaves no value and no message.
        eval_set_error(context, "%s", "Error reading memory");
        return false;
    }
    LoadedValue loaded = {};
    value_load(&loaded, context, &value);
    if (context->flags & kEvalFlagReadFailed) {
        eval_set_error(context, "%s", "Error reading memory");
        return false;
    }
    if (loaded.load_class == kLoadPointer) {
        char text[32];
        snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(loaded.address));
        *out = text;
    } else if (loaded.load_class == kLoadScalar) {
        *out = scalar_text(loaded, is_character(value));
    } else {
        *out = "{...}"; // an aggregate: its members are what a watch shows
    }
    return true;
}

void run_eval(KdriveContext& k, int argc, char**, const char* rest) {
    if (argc == 0) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    if (expr_text_too_long(rest)) {
        kdrive_error(kResultExpressionTooLong);
        return;
    }
    ThreadRecord* thread = nullptr;
    if (engine_stopped_state(k.state) != 1 || engine_get_current_thread(k.state, &thread) != 0 || !thread) {
        kdrive_error(kResultTargetNotSuspended);
        return;
    }
    EngineState* state = k.state;
    // The text outlives the tree: identifiers point into it.
    std::string text = rest;
    TicketLockGuard guard(&state->watch_lock);
    ExprNode *tree = nullptr, *format = nullptr;
    if (!expr_parse(&state->expr_nodes, text.c_str(), &tree, &format, nullptr)) {
        kdrive_print("! Parse error");
        return;
    }
    EvalContext context;
    engine_eval_context(&context, state, thread);
    ExprValue value;
    eval_tree(&value, &context, tree);
    std::string shown;
    bool ok = !context.error && value_text(&context, value, &shown);
    std::string type = ok ? value_type_name(value) : "";
    eval_release_named_values(&context, nullptr);
    expr_free_tree(&state->expr_nodes, tree);
    expr_free_tree(&state->expr_nodes, format);
    if (ok)
        kdrive_print("= %s %s", type.c_str(), shown.c_str());
    else
        kdrive_print("! %s", context.message);
}
KDRIVE_COMMAND("eval", run_eval);

// Condition texts live as long as kdrive: the engine's trees point into them.
std::deque<std::string> g_condition_texts;

void run_cond(KdriveContext& k, int argc, char** argv, const char* rest) {
    u32 number = 0;
    if (argc < 2 || !kdrive_parse_u32(argv[0], &number)) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    // The expression is the rest of the line after the number.
    const char* expression = kdrive_after_word(rest);
    while (*expression == ' ' || *expression == '\t') expression++;
    for (const KdriveBreakpoint& b : k.breakpoints) {
        if (b.number != number) continue;
        g_condition_texts.push_back(expression);
        const char* text = g_condition_texts.back().c_str();
        u32 result = b.location ? engine_set_breakpoint_condition(k.state, b.location, text)
                                : engine_set_processor_breakpoint_condition(k.state, b.slot, text);
        if (result != 0)
            kdrive_error(result);
        else
            kdrive_print("ok");
        return;
    }
    kdrive_error(kResultBreakpointNotFound);
}
KDRIVE_COMMAND("cond", run_cond);

} // namespace
