// The Call Stack window on real stops: a recursion with parameters of several kinds whose stack runs
// through a DLL, selecting a frame (the engine moves the stop and the evaluation there), and a stack
// overflow whose repeated frames are collapsed and expanded on request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/watch_interface.h"
#include "session/settings/settings.h"
#include "ui/tool_windows/call_stack_window.h"
#include "windows_run_fixture.h"

namespace {

struct Row {
    CallStackFrame frame;
    std::string module, function_cell;
};

class CallStackRunTest : public WindowsRunTest {
protected:
    // Decodes app->call_stack_snapshot the way the window does: the header first, then each frame,
    // with the detail for each row chosen from the verbosity and the row's index, and the function
    // cell built from the frame and its parameter text. It returns an empty vector when there is
    // no snapshot or the header cannot be read. When a pointer is given, the header's overflow
    // flag is written through it.
    std::vector<Row> Rows(u32 verbosity, u8* overflow = nullptr) {
        std::vector<Row> rows;
        SnapshotBuffer* snapshot = &app->call_stack_snapshot;
        // A null data pointer gets size 0, so the reader is never built over a size without a
        // buffer.
        ValueRecordReader reader = ValueRecordReaderOn(snapshot->data, snapshot->data ? snapshot->size : 0);
        CallStackHeader header;
        if (!snapshot->data || !CallStackReadHeader(&reader, &header)) return rows;
        if (overflow) *overflow = header.overflow;
        for (u32 i = 0; i < header.frame_count; i++) {
            bool detailed = CallStackRowDetailed(verbosity, static_cast<i32>(i));
            // The buffers are reused for every row. Each builder is given one byte less than its
            // buffer, so the parameters can be terminated at p.length and the function text copied
            // by its length.
            static char parameters[4096], function[4096];
            TextBuilder p = TextBuilderOn(parameters, sizeof(parameters) - 1);
            Row row;
            CallStackReadFrame(&reader, &row.frame, detailed, &p);
            // CallStackFunctionText takes the parameters as a C string, so the text is terminated
            // at the builder's length.
            parameters[p.length] = 0;
            TextBuilder f = TextBuilderOn(function, sizeof(function) - 1);
            CallStackFunctionText(&row.frame, detailed, parameters, &f);
            // The module text carries its own length and is copied by it.
            row.module.assign(row.frame.module.text, row.frame.module.length);
            row.function_cell.assign(function, f.length);
            rows.push_back(row);
        }
        return rows;
    }
    // Returns the first row at or after from whose function cell contains the text anywhere, not
    // only at its start. Returns npos when no row does.
    static size_t Find(const std::vector<Row>& rows, const char* prefix, size_t from = 0) {
        for (size_t i = from; i < rows.size(); i++) {
            if (rows[i].function_cell.find(prefix) != std::string::npos) return i;
        }
        return std::string::npos;
    }
    // Any nonzero result from the engine gives ~0, so a failed evaluation can never equal a small
    // expected depth.
    u64 Evaluate(const char* text) {
        u64 value = ~0ull;
        char error[256];
        return engine_evaluate_address(app->engine, text, &value, error, sizeof(error)) == 0 ? value : ~0ull;
    }
};

TEST_F(CallStackRunTest, RecursionThroughADllWithParameterValues) {
    ASSERT_TRUE(Launch("win_callstack.exe", "recurse"));
    ASSERT_TRUE(ContinueToStop());
    std::vector<Row> rows = Rows(kVerbosityDetailed);
    ASSERT_GE(rows.size(), 7u);
    size_t relay = Find(rows, "on_relay(");
    ASSERT_NE(relay, std::string::npos);
    EXPECT_NE(rows[relay].function_cell.find("\n   int value = 20,"), std::string::npos) << rows[relay].function_cell;
    EXPECT_NE(rows[relay].function_cell.find("const char* tag = "), std::string::npos) << rows[relay].function_cell;
    size_t dll = Find(rows, "dll_relay(");
    ASSERT_NE(dll, std::string::npos);
    // The stack goes from on_relay straight into the DLL's frame, with nothing between the two
    // rows.
    EXPECT_EQ(dll, relay + 1);
    EXPECT_EQ(rows[dll].module, "win_callstack_dll.dll");
    EXPECT_NE(rows[dll].function_cell.find("int value = 10) Ln "), std::string::npos) << rows[dll].function_cell;
    // Four recursion levels below the DLL, the deepest first; the direction flips at each level.
    const char* depths[] = {"int depth = 0,", "int depth = 1,", "int depth = 2,", "int depth = 3,"};
    const char* directions[] = {"Direction direction = kBackward (-1),", "Direction direction = kForward (1),",
                                "Direction direction = kBackward (-1),", "Direction direction = kForward (1),"};
    for (size_t level = 0; level < 4; level++) {
        // Rows run deepest first, so dll + 1 through dll + 4 are the recursion levels from depth 0
        // to depth 3.
        const Row& r = rows[dll + 1 + level];
        SCOPED_TRACE(r.function_cell);
        EXPECT_EQ(r.function_cell.compare(0, 12, "int recurse("), 0);
        EXPECT_EQ(r.module, "win_callstack.exe");
        EXPECT_NE(r.function_cell.find(depths[level]), std::string::npos);
        EXPECT_NE(r.function_cell.find(directions[level]), std::string::npos);
        EXPECT_NE(r.function_cell.find("Shape * shape = 0000000"), std::string::npos);
        EXPECT_NE(r.function_cell.find("Box box = { ... },"), std::string::npos);
        EXPECT_NE(r.function_cell.find("double scale = "), std::string::npos);
        EXPECT_NE(r.function_cell.find(") Ln "), std::string::npos);
        EXPECT_NE(r.frame.address, 0u);
        // Address minus offset is the function's start. Every level must resolve to the same start
        // as the first recursion row.
        EXPECT_EQ(r.frame.address - r.frame.offset, rows[dll + 1].frame.address - rows[dll + 1].frame.offset);
    }
    // Below the four recursion levels, the next row is main.
    EXPECT_EQ(rows[dll + 5].function_cell.compare(0, 9, "int main("), 0) << rows[dll + 5].function_cell;
    // Minimal: the names alone.
    std::vector<Row> minimal = Rows(kVerbosityMinimal);
    EXPECT_EQ(minimal[dll + 1].function_cell, "recurse()");
    // Only row 0 is detailed at this verbosity: its cell matches the detailed listing, while the
    // lower rows show bare names.
    std::vector<Row> top = Rows(kVerbosityTopFrameDetailed);
    EXPECT_EQ(top[dll + 1].function_cell, "recurse()");
    EXPECT_EQ(top[0].function_cell, rows[0].function_cell);
}

TEST_F(CallStackRunTest, SelectingAFrameMovesTheStopAndTheEvaluationThere) {
    ASSERT_TRUE(Launch("win_callstack.exe", "recurse"));
    ASSERT_TRUE(ContinueToStop());
    std::vector<Row> rows = Rows(kVerbosityDetailed);
    size_t deepest = Find(rows, "int depth = 0,");
    ASSERT_NE(deepest, std::string::npos);
    // Each recursion level is one row and the deepest comes first, so two rows further down is
    // depth 2.
    size_t level2 = deepest + 2;
    ASSERT_EQ(engine_set_current_frame(app->engine, static_cast<u32>(level2)), 0u);
    // Selecting a frame makes the engine publish the stop again, and the checks below read that
    // new stop.
    ASSERT_TRUE(AwaitRepublishedStop());
    EXPECT_EQ(last_stop_reason, static_cast<u32>(kStopFrameSelected));
    EXPECT_EQ(app->selected_frame, level2);
    EXPECT_EQ(last_stop_address, rows[level2].frame.address);
    ASSERT_NE(last_stop_location.file_path, nullptr);
    EXPECT_NE(std::string(last_stop_location.file_path).find("win_callstack.c"), std::string::npos);
    EXPECT_EQ(Evaluate("depth"), 2u) << "the evaluation (and so the watches) is in the selected frame";
    ASSERT_EQ(engine_set_current_frame(app->engine, static_cast<u32>(deepest)), 0u);
    ASSERT_TRUE(AwaitRepublishedStop());
    EXPECT_EQ(Evaluate("depth"), 0u);
}

TEST_F(CallStackRunTest, ACollapsedDeepRecursionExpandsOnRequest) {
    ASSERT_TRUE(Launch("win_callstack.exe", "overflow"));
    ASSERT_TRUE(ContinueToStop());
    u8 overflow = 0;
    std::vector<Row> rows = Rows(kVerbosityDetailed, &overflow);
    ASSERT_EQ(overflow, 1) << "the stack overflowed";
    // Collapsed repeats are shown as a single placeholder row whose text starts with "Collapsed ".
    size_t placeholder = Find(rows, "Collapsed ");
    ASSERT_NE(placeholder, std::string::npos);
    EXPECT_NE(rows[placeholder].function_cell.find(" frames (possible stack-overflow)"), std::string::npos);
    EXPECT_LT(rows.size(), 100u);
    // The row just above the placeholder is still a frame of the recursing function.
    EXPECT_NE(rows[placeholder - 1].function_cell.find("overflow("), std::string::npos) << rows[placeholder - 1].function_cell;
    EXPECT_NE(Find(rows, "main(", placeholder + 1), std::string::npos) << "the frames below the recursion follow";
    // The menu item turns collapsing off: the engine rebuilds the whole stack, cut at 1023 frames.
    ASSERT_EQ(engine_set_collapse_repeated_frames(app->engine, 0), 0u);
    ASSERT_TRUE(AwaitRepublishedStop());
    rows = Rows(kVerbosityMinimal, &overflow);
    // With collapsing off, the stack is cut at 1023 frames, so every row is there and no
    // placeholder remains.
    EXPECT_EQ(rows.size(), 1023u);
    EXPECT_EQ(Find(rows, "Collapsed "), std::string::npos);
    // And on again: the placeholder is back; selecting it expands the stack as well.
    ASSERT_EQ(engine_set_collapse_repeated_frames(app->engine, 1), 0u);
    ASSERT_TRUE(AwaitRepublishedStop());
    rows = Rows(kVerbosityMinimal);
    placeholder = Find(rows, "Collapsed ");
    ASSERT_NE(placeholder, std::string::npos);
    // Selecting the placeholder row asks the engine to expand the collapsed frames.
    ASSERT_EQ(engine_set_current_frame(app->engine, static_cast<u32>(placeholder)), 0u);
    // The expansion arrives asynchronously. The loop waits on run->notified in 50 ms steps and
    // applies each batch of events until 1023 rows appear or 15 seconds pass.
    DWORD start = GetTickCount();
    while (Rows(kVerbosityMinimal).size() != 1023u && GetTickCount() - start < 15000) {
        WaitForSingleObject(run->notified, 50);
        Apply();
    }
    EXPECT_EQ(Rows(kVerbosityMinimal).size(), 1023u);
}

}  // namespace
