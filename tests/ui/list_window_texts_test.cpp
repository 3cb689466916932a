// The texts of the Breakpoints, Threads and Modules windows as tables: breakpoint descriptions by
// kind and state, the copy texts, the thread snapshot's rows and the module status words.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "session/breakpoints/breakpoint_operations.h"
#include "tests/session/session_fixture.h"
#include "ui/common/scratch_text.h"
#include "ui/tool_windows/breakpoints_window.h"
#include "ui/tool_windows/threads_modules_window.h"

namespace {

// strdup gives a heap copy, so the record can own and later free the strings set below, as the
// test itself does with free on address_expression.
char* Copy(const char* text) { return strdup(text); }

struct Texts {
    std::string description, error, resolution;
    bool has_error, has_resolution;
};

// A null description reads as "<null>" and a null error or resolution as "", while the has_ flags
// keep an absent text apart from an empty one.
Texts Describe(const Breakpoint* bp) {
    BreakpointTexts t;
    BreakpointDescribe(&t, bp);
    return Texts{t.description ? t.description : "<null>", t.error ? t.error : "", t.resolution ? t.resolution : "",
                 t.error != nullptr, t.resolution != nullptr};
}

// Marks the record bound at the given address. The path is copied only when given, and
// resolved_name_part then points at its last backslash; the expected texts show the descriptions
// print only what follows it ("calc.c" from "Z:\src\calc.c").
void Resolve(Breakpoint* bp, const char* path, u32 line, u64 address) {
    bp->resolution = kResolutionBound;
    bp->resolved_address = address;
    if (path) {
        bp->resolved_path = Copy(path);
        bp->resolved_name_part = strrchr(bp->resolved_path, '\\');
    }
    bp->resolved_line = line;
}

class BreakpointTextsTest : public SessionTest {};

// Clears every row's selection flag.
void SelectNone(BreakpointArray* array) {
    for (i32 i = 0; i < array->count; i++) array->data[i].selected = 0;
}

// Each kind's description is checked before and after binding. Function texts start their
// resolution with a space and put the file and line inside it; line and processor texts start with
// "(" and hold only the address and module.
TEST_F(BreakpointTextsTest, EveryKindBoundPendingAndFailed) {
    Breakpoint* function = BreakpointNewFunction(app, "compute", 0, "x > 3");
    Texts t = Describe(function);
    EXPECT_EQ(t.description, "at func: compute when: x > 3");
    EXPECT_FALSE(t.has_error);
    EXPECT_FALSE(t.has_resolution);
    Resolve(function, "Z:\\src\\calc.c", 42, 0x140001A20);
    t = Describe(function);
    // 0x140001A20 is printed in upper-case hex without leading zeros or a prefix.
    EXPECT_EQ(t.resolution, " (file: calc.c line: 42 addr: 140001A20)");
    function->resolved_address = 0;
    // A zero address drops the "addr:" part and leaves the file and line.
    EXPECT_EQ(Describe(function).resolution, " (file: calc.c line: 42)");
    // The module the binding recorded follows the address.
    function->resolved_module = Copy("calc.exe");
    EXPECT_EQ(Describe(function).resolution, " (file: calc.c line: 42 module: calc.exe)");
    function->resolved_address = 0x140001A20;
    EXPECT_EQ(Describe(function).resolution, " (file: calc.c line: 42 addr: 140001A20 module: calc.exe)");

    u32 line_id = BreakpointNewSourceLine(app, "Z:\\src\\main.c", 10, nullptr, 0)->id;
    Breakpoint* line = BreakpointFindById(&app->breakpoints, line_id);
    EXPECT_EQ(Describe(line).description, "at file: main.c line: 10");
    line->resolution = kResolutionPending;
    t = Describe(line);
    EXPECT_EQ(t.description, "at file: main.c line: 10");
    EXPECT_FALSE(t.has_resolution);
    Resolve(line, "Z:\\src\\main.c", 12, 0x140001000);  // bound on the next line with code
    t = Describe(line);
    EXPECT_EQ(t.description, "at file: main.c line: 12");
    EXPECT_EQ(t.resolution, "(addr: 140001000)");
    line->resolved_module = Copy("main.dll");
    EXPECT_EQ(Describe(line).resolution, "(addr: 140001000 module: main.dll)");
    line->resolved_address = 0;
    // With the address zeroed only the module remains, so the text keeps the space that would have
    // followed the address.
    EXPECT_EQ(Describe(line).resolution, "( module: main.dll)");

    Breakpoint* address = BreakpointNewAddress(app, 0x7FF612345678ull, nullptr);
    t = Describe(address);
    // Unlike the resolution's address, the description's address is padded to sixteen hex digits.
    EXPECT_EQ(t.description, "at addr: 00007FF612345678");
    EXPECT_FALSE(t.has_error);
    EXPECT_FALSE(t.has_resolution);
    Resolve(address, nullptr, 0, 0x7FF612345678ull);
    // Binding an address breakpoint at its own address still gives resolution as null, not as "".
    EXPECT_FALSE(Describe(address).has_resolution) << "an address breakpoint has no resolution text";

    Breakpoint* processor = BreakpointNewProcessor(app, "&g_counter", 4, kAccessReadWrite, "g_counter == 5");
    t = Describe(processor);
    EXPECT_EQ(t.description, "if: read/write addr: &g_counter bytes: 4 when: g_counter == 5");
    processor->resolution = kResolutionExpressionFailed;
    t = Describe(processor);
    // An expression failure is reported as an error even though the record is not bound.
    EXPECT_EQ(t.error, "<-- Expression evaluation failed");
    processor->resolution = kResolutionFailed;
    EXPECT_FALSE(Describe(processor).has_error);
    Resolve(processor, nullptr, 0, 0x140020000);
    EXPECT_EQ(Describe(processor).resolution, "(addr: 140020000)");
    processor->resolved_module = Copy("data.exe");
    EXPECT_EQ(Describe(processor).resolution, "(addr: 140020000)") << "a data address names no module";
    free(processor->processor.address_expression);
    processor->processor.address_expression = nullptr;
    processor->processor.access_kind = 9;
    EXPECT_EQ(Describe(processor).description, "if:  addr: ??? bytes: 4 when: g_counter == 5");
}

// An error shows only once the record is bound. Then a nonzero condition_result gives "Parse
// error" ahead of any message, a zero result shows the message, and an empty message shows
// nothing.
TEST_F(BreakpointTextsTest, ErrorsShowOnlyOnBoundRecords) {
    Breakpoint* bp = BreakpointNewFunction(app, "f", 0, "a b");
    bp->condition_result = 24;
    snprintf(bp->message, sizeof(bp->message), "Unknown name 'q'");
    EXPECT_FALSE(Describe(bp).has_error) << "not bound";
    Resolve(bp, "Z:\\f.c", 1, 0x1000);
    EXPECT_EQ(Describe(bp).error, "<-- Parse error");
    bp->condition_result = 0;
    EXPECT_EQ(Describe(bp).error, "<-- Unknown name 'q'");
    bp->message[0] = 0;
    EXPECT_FALSE(Describe(bp).has_error);
}

// The name, condition and path are thousands of characters long and the message is filled to 255
// characters. Every text still has to start and end inside the shared scratch buffer, which means
// each one is cut rather than run past it.
TEST_F(BreakpointTextsTest, LongTextsAreCutWithinTheScratch) {
    std::string long_name(5000, 'n');
    std::string long_condition(3000, 'c');
    Breakpoint* bp = BreakpointNewFunction(app, long_name.c_str(), 0, long_condition.c_str());
    Resolve(bp, ("Z:\\" + std::string(3000, 'p') + ".c").c_str(), 7, 0x1234);
    snprintf(bp->message, sizeof(bp->message), "%s", std::string(255, 'm').c_str());
    BreakpointTexts t;
    BreakpointDescribe(&t, bp);
    const char* scratch = UiScratchText();
    // A null text is skipped, since only texts that were produced have to lie in the scratch.
    for (const char* text : {t.description, t.error, t.resolution}) {
        if (!text) continue;
        EXPECT_GE(text, scratch);
        EXPECT_LT(text + strlen(text), scratch + kScratchTextSize) << "every text ends inside the scratch";
    }
    // A cut description still starts with its kind's prefix.
    EXPECT_EQ(std::string(t.description, 9), "at func: ");
}

TEST_F(BreakpointTextsTest, DialogFlagsAndCopyText) {
    // Each kind sets only its own flag, and an unknown kind such as 7 sets none.
    BreakpointDialogRequest r = BreakpointKindDialogFlags(kBreakpointProcessor);
    EXPECT_EQ(r.function + r.source_line + r.address, 0);
    EXPECT_EQ(r.processor, 1);
    EXPECT_EQ(BreakpointKindDialogFlags(kBreakpointSourceLine).source_line, 1);
    r = BreakpointKindDialogFlags(7);
    EXPECT_EQ(r.function + r.source_line + r.address + r.processor, 0);

    BreakpointNewFunction(app, "one", 0, nullptr);
    BreakpointNewAddress(app, 0x10, nullptr);
    BreakpointNewFunction(app, "three", 0, "i == 2");
    // Cleared so that only the rows selected further down count toward the copy text.
    SelectNone(&app->breakpoints);
    char buffer[256];
    // The builder is not reset between the two calls, so the second text starting at buffer[0]
    // also shows that the first call appended nothing.
    TextBuilder builder = TextBuilderOn(buffer, sizeof(buffer));
    BreakpointsCopyText(&builder, app);
    EXPECT_EQ(builder.length, 0u) << "nothing selected: an empty text";
    app->breakpoints.data[0].selected = 1;
    app->breakpoints.data[2].selected = 1;
    BreakpointsCopyText(&builder, app);
    // Each selected row gives its description and a newline, in array order. The unselected
    // address row in between is left out.
    EXPECT_EQ(std::string(buffer, builder.length), "at func: one\nat func: three when: i == 2\n");
}

// Deleting the selected last row leaves two rows, moves the current row to the new last row,
// selects that row and clears the anchor.
TEST_F(BreakpointTextsTest, DeletingTheSelectedLastRowSelectsTheNewLastRow) {
    for (const char* name : {"a", "b", "c"}) BreakpointNewFunction(app, name, 0, nullptr);
    SelectNone(&app->breakpoints);
    app->breakpoints.data[2].selected = 1;
    app->breakpoints_rows.current_row = 2;
    BreakpointsDeleteSelected(app);
    ASSERT_EQ(app->breakpoints.count, 2);
    EXPECT_EQ(app->breakpoints_rows.current_row, 1);
    EXPECT_EQ(app->breakpoints.data[1].selected, 1);
    EXPECT_EQ(app->breakpoints_rows.anchor_row, -1);
    // Space without a target flips the flags and sends 603 for each.
    size_t events = hooks.events.size();
    // Only row 1 is selected, so the toggle flips only that row's enabled flag and adds exactly
    // one event.
    BreakpointsToggleSelected(app);
    EXPECT_EQ(app->breakpoints.data[1].enabled, 0);
    EXPECT_EQ(hooks.events.size(), events + 1);
    EXPECT_EQ(hooks.events.back().code, kSessionEventBreakpointChanged);
    BreakpointsEnableAll(app);
    EXPECT_EQ(app->breakpoints.data[1].enabled, 1);
    // Disable all clears every row, including the unselected row 0.
    BreakpointsDisableAll(app);
    EXPECT_EQ(app->breakpoints.data[0].enabled + app->breakpoints.data[1].enabled, 0);
}

// A thread-list snapshot as the engine writes it: the rows, then their texts, named by offsets.
struct SnapshotBuilder {
    // A row's four texts in slot order: name, module, function, caller.
    struct Texts {
        const char* text[4];
    };
    std::vector<std::vector<u8>> rows;
    std::vector<Texts> texts;
    std::vector<u8> bytes;
    // Writes the row's fixed fields at their offsets: id at 0, address at 36, priority at 44, and
    // the current, frozen and solo bytes at 48 to 50. Bytes 4 to 35 are left for the four text
    // offsets that Build fills in.
    void Row(u32 id, const char* name, const char* module, const char* function, const char* caller, u64 address,
             i32 priority, u8 current, u8 frozen, u8 solo) {
        std::vector<u8> row(kThreadSnapshotRowSize, 0);
        memcpy(row.data(), &id, 4);
        memcpy(row.data() + 36, &address, 8);
        memcpy(row.data() + 44, &priority, 4);
        row[48] = current;
        row[49] = frozen;
        row[50] = solo;
        rows.push_back(row);
        texts.push_back(Texts{{name, module, function, caller}});
        // The snapshot is rebuilt after every row, so bytes always matches rows and texts.
        Build();
    }
    // Lays out a 4-byte row count, then all rows back to back, then each present text with its
    // NUL. Text offsets count from the start of the buffer, and a null text keeps offset 0.
    void Build() {
        u32 count = static_cast<u32>(rows.size());
        bytes.assign(4, 0);
        memcpy(bytes.data(), &count, 4);
        for (const auto& row : rows) bytes.insert(bytes.end(), row.begin(), row.end());
        for (size_t r = 0; r < rows.size(); r++) {
            for (int k = 0; k < 4; k++) {
                u64 offset = 0;
                if (texts[r].text[k]) {
                    offset = bytes.size();
                    bytes.insert(bytes.end(), texts[r].text[k], texts[r].text[k] + strlen(texts[r].text[k]) + 1);
                }
                // The offset goes after the count, then into row r, past its 4-byte id, into slot
                // k.
                memcpy(bytes.data() + 4 + kThreadSnapshotRowSize * r + 4 + 8 * k, &offset, 8);
            }
        }
    }
};

TEST(ThreadRows, SnapshotRowsPrioritiesAndFrozenLook) {
    SnapshotBuilder s;
    s.Row(0x1A4, "Main Thread", "app.exe", "main", "", 0x140001234, 0, 1, 0, 0);
    s.Row(0x1B8, "worker", nullptr, nullptr, "start", 0x7FF600001000, 5, 0, 1, 0);
    ASSERT_EQ(ThreadSnapshotRowCount(s.bytes.data(), s.bytes.size()), 2);
    ThreadRow row = ThreadSnapshotRow(s.bytes.data(), s.bytes.size(), 1);
    EXPECT_EQ(row.id, 0x1B8u);
    EXPECT_STREQ(row.name, "worker");
    EXPECT_EQ(row.module, nullptr);
    EXPECT_STREQ(row.last_caller, "start");
    // The texts live in the snapshot: a copy holds them after the original is gone.
    std::vector<u8> copy = s.bytes;
    // The original is overwritten, so the texts read below can only come from the copy passed in.
    s.bytes.assign(s.bytes.size(), 0xEE);
    row = ThreadSnapshotRow(copy.data(), copy.size(), 0);
    EXPECT_STREQ(row.module, "app.exe");
    EXPECT_STREQ(row.function, "main");
    // An offset past the end, or a text whose NUL lies past the end, reads as no text.
    u64 outside = copy.size();
    // 4 + 4 is row 0's name slot (k = 0). Pointing it at the buffer's size puts it just past the
    // end.
    memcpy(copy.data() + 4 + 4, &outside, 8);
    // "start" is row 1's caller, the last text written, so its five characters and NUL take the
    // final six bytes.
    u64 last_text = copy.size() - 6;  // "start" and its NUL end the snapshot
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.data() + last_text), "start");
    // 4 + 12 is row 0's module slot (k = 1). With the length cut by one below, "start" loses its
    // NUL inside the buffer.
    memcpy(copy.data() + 4 + 12, &last_text, 8);
    row = ThreadSnapshotRow(copy.data(), copy.size() - 1, 0);
    EXPECT_EQ(row.name, nullptr);
    EXPECT_EQ(row.module, nullptr);
    EXPECT_STREQ(row.function, "main");
    s.Build();
    row = ThreadSnapshotRow(s.bytes.data(), s.bytes.size(), 1);
    EXPECT_EQ(row.address, 0x7FF600001000u);
    EXPECT_EQ(row.priority, 5);
    EXPECT_EQ(row.frozen, 1);
    // A count past the rows present is cut to them; short or empty buffers hold none.
    EXPECT_EQ(ThreadSnapshotRowCount(s.bytes.data(), 4 + kThreadSnapshotRowSize * 2 - 1), 1);
    // Fewer than the 4 count bytes holds no rows.
    EXPECT_EQ(ThreadSnapshotRowCount(s.bytes.data(), 3), 0);
    EXPECT_EQ(ThreadSnapshotRowCount(nullptr, 0), 0);
    u32 zero = 0;
    EXPECT_EQ(ThreadSnapshotRowCount(reinterpret_cast<u8*>(&zero), 4), 0);

    struct {
        i32 priority;
        const char* name;
    } names[] = {{-15, "Idle"}, {-2, "Lowest"}, {-1, "Below Normal"}, {0, "Normal"}, {1, "Above Normal"},
                 {2, "Highest"}, {15, "Time Critical"}, {5, nullptr}, {-3, nullptr}, {16, nullptr}};
    for (const auto& n : names) {
        const char* name = ThreadPriorityName(n.priority);
        EXPECT_STREQ(name ? name : "<none>", n.name ? n.name : "<none>") << n.priority;
    }

    // While one thread is solo every other one shows frozen, the solo one not, whatever its flag.
    ThreadRow solo = {1, "", "", "", "", 0, 0, 0, 1, 1};
    ThreadRow other = {2, "", "", "", "", 0, 0, 0, 0, 0};
    ThreadRow frozen = {3, "", "", "", "", 0, 0, 0, 1, 0};
    EXPECT_FALSE(ThreadShowsFrozen(&solo, true));
    EXPECT_TRUE(ThreadShowsFrozen(&other, true));
    EXPECT_FALSE(ThreadShowsFrozen(&other, false));
    EXPECT_TRUE(ThreadShowsFrozen(&frozen, false));
}

// Copy texts join the shown columns with commas, one line per selected row. The ID always comes
// first.
TEST(ThreadRows, CopyTexts) {
    SnapshotBuilder s;
    s.Row(10, "Main Thread", "app.exe", "main", "", 0x1234, 0, 1, 0, 0);
    s.Row(11, "worker", nullptr, "spin", "start", 0xABC, 5, 0, 0, 0);
    s.Row(12, "idle", "k.dll", "wait", "run", 0x1, -15, 0, 0, 0);
    ThreadsWindowState columns = {};
    u8 selected[3] = {1, 1, 0};
    char buffer[512];
    TextBuilder b = TextBuilderOn(buffer, sizeof(buffer));
    ThreadsCopyText(&b, s.bytes.data(), s.bytes.size(), 3, selected, &columns);
    EXPECT_EQ(std::string(buffer, b.length), "10\n11\n") << "only the ID column shown";
    columns.ShowName = columns.ShowModule = columns.ShowFunctionName = columns.ShowCallingFunctionName = 1;
    columns.ShowAddress = columns.ShowPriority = 1;
    selected[2] = 1;
    b = TextBuilderOn(buffer, sizeof(buffer));
    ThreadsCopyText(&b, s.bytes.data(), s.bytes.size(), 3, selected, &columns);
    EXPECT_EQ(std::string(buffer, b.length),
              "10,Main Thread,app.exe,main,,1234,Normal\n11,worker,,spin,start,ABC,\n12,idle,k.dll,wait,run,1,Idle\n");
    u8 none[3] = {0, 0, 0};
    b = TextBuilderOn(buffer, sizeof(buffer));
    ThreadsCopyText(&b, s.bytes.data(), s.bytes.size(), 3, none, &columns);
    // With no row selected the builder gets nothing at all.
    EXPECT_EQ(b.length, 0u);
}

// Display texts come by status index. Indices 2 and 3 share one text and index 4 gives "". The
// copy text instead uses each status's name.
TEST(ModuleRows, StatusTextsAndCopyTexts) {
    ModuleEntry rows[4] = {};
    const char* statuses[] = {"PdbLoaded", "PdbOutOfSync", "NoPdb", "PdbFail"};
    const char* texts[] = {"Symbols loaded", "Symbols out of sync", "Cannot find or open PDB file",
                           "Cannot find or open PDB file"};
    for (u32 i = 0; i < 4; i++) {
        rows[i].path = "C:\\app\\lib.dll";
        rows[i].file_name = "lib.dll";
        rows[i].symbol_path = i == 0 ? "C:\\app\\lib.pdb" : nullptr;
        rows[i].symbol_status = i;
        rows[i].base = 0x180000000ull + i * 0x10000;
        rows[i].end = rows[i].base + 0x8000;
        rows[i].selected = 1;
        EXPECT_STREQ(ModuleStatusText(i), texts[i]);
    }
    EXPECT_STREQ(ModuleStatusText(4), "");
    ModulesWindowState columns = {};
    columns.ShowPath = columns.ShowAddress = columns.ShowSymbolFile = columns.ShowStatus = 1;
    char buffer[1024];
    TextBuilder b = TextBuilderOn(buffer, sizeof(buffer));
    ModulesCopyText(&b, rows, 4, &columns);
    std::string text(buffer, b.length);
    // The file name always comes first, then the path, base, end, symbol file and status, with
    // base and end in bare hex.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "lib.dll,C:\\app\\lib.dll,180000000,180008000,C:\\app\\lib.pdb,PdbLoaded\n");
    for (const char* status : statuses) EXPECT_NE(text.find(std::string(",") + status + "\n"), std::string::npos) << status;
    columns = ModulesWindowState{};
    rows[1].selected = rows[2].selected = rows[3].selected = 0;
    b = TextBuilderOn(buffer, sizeof(buffer));
    ModulesCopyText(&b, rows, 4, &columns);
    // With no optional column shown, only the file name is written, and only for the one row still
    // selected.
    EXPECT_EQ(std::string(buffer, b.length), "lib.dll\n");
}

}  // namespace
