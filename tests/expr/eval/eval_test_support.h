#pragma once
// Shared by the evaluator tests: a node pool, a memory view over a buffer of the test's own, the
// evaluator debuggee's PDB as a module, and one call that parses and evaluates a text.
#include <string>
#include <vector>

#include "engine/watches/evaluation_target.h"
#include "expr/eval.h"
#include "expr/named_values.h"
#include "expr/value_ops.h"
#include "foundation/memory_view.h"
#include "symbols/module_record.h"

// A memory view that reads [base, base + bytes.size()) of a buffer and fails everywhere else.
struct BufferMemory {
    u64 base = 0;
    std::vector<u8> bytes;
    MemoryView view = {};
    u32 reads = 0;
    BufferMemory(u64 base_address, u64 size);
    template <typename T>
    void put(u64 address, const T& value) {
        memcpy(&bytes[address - base], &value, sizeof(T));
    }
};

// The evaluator debuggee's PDB opened as one module (base 0x140000000), with its sections.
struct EvalModule {
    ModuleRecord module = {};
    bool open();
    ~EvalModule();
    // The type index of a user type by name.
    u32 type(const char* name);
};

// Parse + evaluate, with a pool of named values of its own and the engine's hooks over thread records
// (no process).
struct Evaluator {
    std::vector<ExprNode> nodes;
    ExprNodePool pool = {};
    NamedValuePool named_values = {};
    EvalTarget target = {};
    std::vector<NamedValue> named;
    MemoryView* memory = nullptr;
    ThreadRecord* thread = nullptr;
    ModuleRecord* modules = nullptr;
    EvalContext context = {};
    ExprValue value = {};
    Evaluator();
    // False when the text does not parse; otherwise context and value hold the outcome.
    bool eval(const char* text);
    // The outcome as text: "error: <message>", "none", or the loaded value "int:<type hex>:<signed
    // decimal>" / "flt:<type hex>:<%a>" / "ptr:<address hex>:<depth>".
    std::string outcome();
};

std::string loaded_text(EvalContext* context, const ExprValue& value);

struct EngineState;
// A fresh context for an evaluation at the run's current stop, on the thread.
void eval_context_at_stop(EvalContext* context, EngineState* state, ThreadRecord* thread);
std::string hex_text(u64 value);

// Expected outcomes, in the form of Evaluator::outcome: integers of a type (signed or unsigned),
// floating values, pointers with their depth, error messages.
std::string I(u32 type, long long v);
std::string U(u32 type, unsigned long long v);
std::string F(u32 type, double v);
std::string P(u64 address, u32 depth);
std::string E(const char* message);

// A breakpoint condition and what it decides: the result and the message left in the buffer.
struct ConditionCase {
    const char* text;
    bool expected;
    const char* message;
};
// Checks each case with eval_condition, also with a buffer too small for the whole message.
void check_conditions(ExprNodePool* pool, MemoryView* memory, const EvalTarget* target, ThreadRecord* thread,
                      ModuleRecord* modules, const ConditionCase* cases, size_t count);
