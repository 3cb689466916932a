/*
 * Implements the helpers the evaluator tests share: a buffer-backed memory view, a module built
 * from the evaluator debuggee's PDB plus the section headers of its executable, and an Evaluator
 * that parses a text into its own node pool and evaluates it against whatever memory, thread and
 * modules the test has set. Every outcome is turned into one text form ("int:", "flt:", "ptr:",
 * "error: ", "none"). Tests can then compare strings from I, U, F, P and E against loaded_text.
 * check_conditions runs each breakpoint condition twice, the second time into an 8-byte message
 * buffer.
 */
#include "eval_test_support.h"

#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#include "engine/state/engine_state.h"
#include "expr/expr_parser.h"
#include "symbols/pdb.h"
#include "symbols/tpi.h"

namespace {

// The read copies all size bytes or fails with *out_count left at 0, so there are no partial
// reads. The check subtracts instead of adding so address + size cannot overflow. For example,
// with base 0x1000 and 16 bytes, a read at 0x100C of 8 bytes has offset 12, which is at most 16,
// but 8 > 16 - 12, so it fails.
bool buffer_read(u64 address, void* buffer, u64 size, u64* out_count, void* user) {
    BufferMemory* memory = static_cast<BufferMemory*>(user);
    // Every call is counted, failed ones included.
    memory->reads++;
    *out_count = 0;
    if (address < memory->base || address - memory->base > memory->bytes.size() ||
        size > memory->bytes.size() - (address - memory->base))
        return false;
    memcpy(buffer, &memory->bytes[address - memory->base], size);
    *out_count = size;
    return true;
}

} // namespace

void eval_context_at_stop(EvalContext* context, EngineState* state, ThreadRecord* thread) {
    engine_eval_context(context, state, thread);
}

BufferMemory::BufferMemory(u64 base_address, u64 size) : base(base_address), bytes(size) {
    view.read = buffer_read;
    // The view points back at this object, so a copy or move of a BufferMemory would leave the
    // view aimed at the old address.
    view.user = this;
    view.cache_enabled = 0;
}

bool EvalModule::open() {
    arena_init(&module.arena);
    if (pdb_open_any(&module.arena, KESTRUNE_TARGETS_DIR "/eval_values.pdb", &module.pdb.tables, &module.pdb.types) != 0)
        return false;
    module.base = 0x140000000ull;
    module.end = module.base + 0x100000;
    // Sections as the image lays them out: read from the executable's headers.
    FILE* f = fopen(KESTRUNE_TARGETS_DIR "/eval_values.exe", "rb");
    if (!f) return false;
    // Only the first 4096 bytes are read, so the headers and section table must lie within them.
    std::vector<u8> image(4096);
    size_t got = fread(image.data(), 1, image.size(), f);
    fclose(f);
    if (got < 512) return false;
    u32 pe = 0;
    // This follows the PE layout. The 32-bit value at 0x3C is the offset of the PE signature. The
    // file header follows it, with NumberOfSections at +6 and SizeOfOptionalHeader at +20. The
    // section table starts after the 4-byte signature, the 20-byte file header and the optional
    // header, which gives 24 + optional_size.
    memcpy(&pe, &image[0x3C], 4);
    u16 count = 0, optional_size = 0;
    memcpy(&count, &image[pe + 6], 2);
    memcpy(&optional_size, &image[pe + 20], 2);
    u64 table = pe + 24 + optional_size;
    // This rejects more sections than ModuleRecord can hold, or a table running past the bytes
    // read.
    if (count > kMaxModuleSections || table + count * sizeof(IMAGE_SECTION_HEADER) > image.size()) return false;
    memcpy(module.sections, &image[table], count * sizeof(IMAGE_SECTION_HEADER));
    module.section_count = count;
    return true;
}

EvalModule::~EvalModule() { arena_release(&module.arena); }

u32 EvalModule::type(const char* name) { return cv_find_type_by_name(&module.pdb.types, name, strlen(name)); }

Evaluator::Evaluator() : nodes(kExprPoolNodeCount), named(64) {
    expr_pool_init(&pool, nodes.data(), kExprPoolNodeCount);
    named_value_pool_init(&named_values, named.data(), static_cast<u32>(named.size()));
    // named_values is set after the fill so the fill cannot overwrite it with another pool.
    engine_fill_eval_target(&target, nullptr);
    target.named_values = &named_values;
}

bool Evaluator::eval(const char* text) {
    ExprNode *tree = nullptr, *format = nullptr;
    if (!expr_parse(&pool, text, &tree, &format, nullptr)) return false;
    // Zeroing drops the previous evaluation's error and message. The memory, thread and modules
    // are taken at each call, so a test may change them between evaluations.
    memset(&context, 0, sizeof(context));
    context.target = &target;
    context.memory = memory;
    context.thread = thread;
    context.modules = modules;
    // The result stays in value. outcome() later reads it together with context.
    eval_tree(&value, &context, tree);
    expr_free_tree(&pool, tree);
    expr_free_tree(&pool, format);
    return true;
}

std::string I(u32 type, long long v) {
    char text[64];
    snprintf(text, sizeof(text), "int:%x:%lld", type, v);
    return text;
}
std::string U(u32 type, unsigned long long v) {
    char text[64];
    snprintf(text, sizeof(text), "int:%x:%llu", type, v);
    return text;
}
std::string F(u32 type, double v) {
    char text[64];
    snprintf(text, sizeof(text), "flt:%x:%a", type, v);
    return text;
}
std::string P(u64 address, u32 depth) {
    char text[64];
    snprintf(text, sizeof(text), "ptr:%llx:%u", static_cast<unsigned long long>(address), depth);
    return text;
}
std::string E(const char* message) { return std::string("error: ") + message; }

std::string hex_text(u64 value) {
    char text[32];
    snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string loaded_text(EvalContext* context, const ExprValue& value) {
    LoadedValue loaded;
    value_load(&loaded, context, &value);
    char text[96];
    if (loaded.load_class == kLoadScalar && loaded.floating) {
        // A 32-bit float is widened so both widths print through the same %a form that F produces.
        f64 v = loaded.basic_type == kCvReal32 ? static_cast<f64>(loaded.f32_value) : loaded.f64_value;
        snprintf(text, sizeof(text), "flt:%x:%a", loaded.basic_type, v);
    } else if (loaded.load_class == kLoadScalar) {
        u32 width = 8;
        bool is_signed = false;
        value_integral_group(loaded.basic_type, &width, &is_signed);
        u64 bits = value_extend(loaded.bits, width, is_signed);
        if (is_signed) snprintf(text, sizeof(text), "int:%x:%lld", loaded.basic_type, static_cast<long long>(bits));
        else snprintf(text, sizeof(text), "int:%x:%llu", loaded.basic_type, static_cast<unsigned long long>(bits));
    } else if (loaded.load_class == kLoadPointer) {
        snprintf(text, sizeof(text), "ptr:%llx:%u", static_cast<unsigned long long>(loaded.address), loaded.depth);
    } else {
        snprintf(text, sizeof(text), "none");
    }
    return text;
}

std::string Evaluator::outcome() {
    // An error takes precedence over any value left in value.
    if (context.error) return std::string("error: ") + context.message;
    return loaded_text(&context, value);
}

void check_conditions(ExprNodePool* pool, MemoryView* memory, const EvalTarget* target, ThreadRecord* thread,
                      ModuleRecord* modules, const ConditionCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const ConditionCase& c = cases[i];
        ExprNode *tree = nullptr, *format = nullptr;
        ASSERT_TRUE(expr_parse(pool, c.text, &tree, &format, nullptr)) << c.text;
        char message[kEvalMessageSize] = {};
        EXPECT_EQ(eval_condition(memory, target, thread, modules, tree, message, sizeof(message)), c.expected) << c.text;
        EXPECT_STREQ(message, c.message) << c.text;
        // The result of this second call is ignored. Only the truncation is checked: seven
        // characters plus the terminator, so "<optimized out>" becomes "<optimi".
        char small[8] = {};
        eval_condition(memory, target, thread, modules, tree, small, sizeof(small));
        EXPECT_EQ(std::string(small), std::string(c.message).substr(0, 7)) << c.text;
        expr_free_tree(pool, tree);
    }
}
