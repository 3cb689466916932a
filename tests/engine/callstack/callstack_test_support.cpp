// Reading a stop back in the call-stack tests' comparable forms.
#include "callstack_test_support.h"

#include <stdio.h>
#include <string.h>

#include <gtest/gtest.h>

#include "engine/state/engine_event.h"
#include "engine/watches/evaluation_target.h"
#include "expr/eval.h"
#include "expr/expr_parser.h"
#include "expr/named_values.h"
#include "expr/value_ops.h"
#include "expr/value_record.h"

// The latest call-stack snapshot, read back from the engine's buffer with the posted length.
bool latest_snapshot(const DebugRun& run, Snapshot* out) {
    const CollectedEvent* last = nullptr;
    for (const CollectedEvent* e : run.of_kind(kEventSnapshotReady))
        if (e->event.argument == kSnapshotCallStack) last = e;
    if (!last) return false;
    u64 length = 0;
    memcpy(&length, &last->event.location, sizeof(length));
    u64 consumed = 0;
    bool ok = read_callstack_snapshot(reinterpret_cast<const u8*>(last->event.address), length, out, &consumed);
    EXPECT_EQ(consumed, length) << "the posted length covers exactly the records";
    return ok;
}

namespace {

// Reads a u16-length text (with its NUL) and stands after it.
struct ValueRecordReaderLite {
    const u8* at;
    const u8* end;
    void skip(u64 n) { at = static_cast<u64>(end - at) >= n ? at + n : end; }
    std::string text() {
        if (end - at < 2) return "";
        u16 length = 0;
        memcpy(&length, at, 2);
        at += 2;
        if (length == 0 || static_cast<u64>(end - at) < length) return "";
        std::string t(reinterpret_cast<const char*>(at), length - 1);
        at += length;
        return t;
    }
};

}  // namespace

// What the evaluator gives for a parameter's name at frame `index` of the stop, in the form the test
// compares with the snapshot: "error <text>", "bits <hex>" for a scalar or pointer, "object" else.
std::string evaluated(DebugRun& run, ThreadRecord* thread, u32 index, const std::string& name) {
    ExprNode *tree = nullptr, *format = nullptr;
    if (!expr_parse(&run.state->expr_nodes, name.c_str(), &tree, &format, nullptr)) return "parse error";
    EvalContext context;
    engine_eval_context(&context, run.state, thread);
    context.frame = index;
    ExprValue value;
    eval_node(&value, &context, tree);
    std::string out = "object";
    if (context.error) {
        out = std::string("error ") + context.message;
    } else {
        LoadedValue loaded = {};
        value_load(&loaded, &context, &value);
        char text[40];
        if (loaded.load_class == kLoadPointer) snprintf(text, sizeof text, "bits %llx", (unsigned long long)loaded.address);
        else snprintf(text, sizeof text, "bits %llx", (unsigned long long)loaded.bits);
        if (loaded.load_class != kLoadNone) out = text;
    }
    eval_release_named_values(&context, nullptr);
    expr_free_tree(&run.state->expr_nodes, tree);
    expr_free_tree(&run.state->expr_nodes, format);
    return out;
}

// The same form from a parameter's value record in the snapshot.
std::string recorded(const SnapshotParameter& p) {
    ValueRecordReaderLite r{p.value.data(), p.value.data() + p.value.size()};
    r.skip(kVrecHeaderSize);
    u64 size = 0;
    memcpy(&size, p.value.data() + kVrecOffsetSize, 8);
    std::string text = r.text();
    if (p.value_kind == kVrecErrorText) return "error " + text;
    u64 bits = 0;
    if (p.value_kind < 0x1000 && size <= 8) memcpy(&bits, r.at, size);
    else if (p.value_kind == kVrecPointer) memcpy(&bits, r.at, 8);
    else return "object";
    char out[40];
    snprintf(out, sizeof out, "bits %llx", (unsigned long long)bits);
    return out;
}
