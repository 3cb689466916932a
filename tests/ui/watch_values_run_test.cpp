// Values edited in place and written to a real debuggee, the value views' streams (dumps, strings,
// matrices, disassembly, registers, tables of column expressions) across stops and when frozen.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/interface/memory_interface.h"
#include "engine/interface/watch_interface.h"
#include "expr/value_record.h"
#include "tests/ui/watch_run_fixture.h"
#include "ui/watch/value_views.h"
#include "ui/watch/watch_list_ops.h"
#include "ui/watch/watch_result_store.h"
#include "ui/watch/watch_window_logic.h"

namespace {

// Adds value editing, direct memory reads and record parsing on top of the run fixture. Every
// helper works on window 0.
class WatchValues : public WatchRunTest {
protected:
    // Edits the value of a row as a double click and Enter would, and waits for the watches again.
    void EditValue(u32 watch, const std::string& row_name, const char* text) {
        // Find returns a copy of the row's info, and the edit begins from that copy. The new text
        // then overwrites whatever the edit put into the shared buffer.
        RowLine row = Find(watch, row_name);
        ASSERT_NE(row.info.edit_kind, kRowNotEditable) << row_name;
        ASSERT_TRUE(WatchBeginValueEdit(Window(0), &row.info));
        strcpy(g_WatchEditBuffer, text);
        // Wait must come before the commit so that Settle waits for the results the write produces
        // rather than accepting those already stored.
        Wait();
        WatchFinishEdit(app, Window(0), kEditEndEnter);
        ASSERT_TRUE(Settle());
    }
    // Marks every watch waiting for its next result (the edit asks the engine for them all).
    void Wait() {
        // Only window 0 is marked, because every helper and test here uses that window alone.
        WatchEntryList* list = &Window(0)->entries;
        for (i32 i = 0; i < list->count; i++) list->data[i].result_state = kWatchStateWaiting;
    }
    i32 ReadInt(u64 address) {
        i32 v = 0;
        u64 got = 0;
        // Reads 4 bytes straight from the debuggee, so a check confirms the write reached the
        // target and not just the display. A failed read is a non-fatal failure and returns 0.
        EXPECT_EQ(engine_read_memory(run.state, address, &v, 4, &got), 0u);
        return v;
    }
    // The first record of a watch's stream: its header and a reader after it.
    bool FirstRecord(u32 watch, ValueRecordHeader* header, ValueRecordReader* payload) {
        // The reader starts at the beginning of the result stream and is left just past the
        // header, at the record's first field.
        WatchEntry* e = &Window(0)->entries.data[watch];
        *payload = ValueRecordReaderOn(e->result_stream.data, e->result_stream.size);
        return ValueRecordReadHeader(payload, header);
    }
};

TEST_F(WatchValues, EditedValuesAreWrittenAndReadBack) {
    Add("g_counter");
    Add("g_float");
    Add("g_colour");
    Add("g_flags");
    Add("g_int_pointer");
    Add("g_wide_kind");
    Add("g_char");
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(NextStop(1));

    // printed["&g_counter"] is the address the debuggee printed for the variable.
    EditValue(0, "g_counter", "42");
    EXPECT_EQ(Find(0, "g_counter").value, "42");
    EXPECT_EQ(ReadInt(printed["&g_counter"]), 42);
    EditValue(1, "g_float", "2.75");
    EXPECT_EQ(Find(1, "g_float").value, "2.75");
    EditValue(2, "g_colour", "Blue");
    EXPECT_EQ(Find(2, "g_colour").value, "Blue (2)") << "an enum by the enumerator's name";

    // A bit-field changes alone: its neighbours in the same unit keep their bits.
    ASSERT_TRUE(Expand(3, 0));
    // Unit-sharing bit-fields: after middle becomes 3, low, signed_part and high must still read
    // 5, -3 and 703710.
    EditValue(3, "middle", "3");
    EXPECT_EQ(Find(3, "middle").value, "3");
    EXPECT_EQ(Find(3, "low").value, "5");
    EXPECT_EQ(Find(3, "signed_part").value, "-3");
    EXPECT_EQ(Find(3, "high").value, "703710");
    EditValue(3, "signed_part", "-8");
    EXPECT_EQ(Find(3, "signed_part").value, "-8");
    EXPECT_EQ(Find(3, "middle").value, "3");

    // The edit text is an expression whose value becomes the pointer, so after expanding, the
    // pointee shows g_array[3], which is 30.
    EditValue(4, "g_int_pointer", "&g_array[3]");
    ASSERT_TRUE(Expand(4, 0));
    EXPECT_EQ(Find(4, "*g_int_pointer").value, "30");

    // A 64-bit enum in a hexadecimal window: the edit's text keeps the upper half, so an edit
    // committed unchanged writes the same value back.
    Window(0)->Hexadecimal = 1;
    EXPECT_EQ(Find(5, "g_wide_kind").value, "Huge (0x100000000)");
    // "0x100000000" is committed only when value_word holds the full 64-bit value, upper half
    // included. Otherwise the text "?" is committed.
    EditValue(5, "g_wide_kind", Find(5, "g_wide_kind").info.value_word == 0x100000000ull ? "0x100000000" : "?");
    EXPECT_EQ(Find(5, "g_wide_kind").value, "Huge (0x100000000)");
    Window(0)->Hexadecimal = 0;

    // A character's shown text does not evaluate: committing it unchanged writes nothing, and a
    // number does.
    RowLine c = Find(6, "g_char");
    ASSERT_TRUE(WatchBeginValueEdit(Window(0), &c.info));
    EXPECT_STREQ(g_WatchEditBuffer, "65 'A'");
    // The event count is taken before the commit; if it is unchanged after a 300 ms wait, no write
    // happened and no re-evaluation was asked for.
    size_t events = run.events.size();
    WatchFinishEdit(app, Window(0), kEditEndEnter);
    run.wait_for(kEventWatchEvaluated, 300);
    EXPECT_EQ(run.events.size(), events);
    // A numeric text does write, and the row shows both the number and its character.
    EditValue(6, "g_char", "66");
    EXPECT_EQ(Find(6, "g_char").value, "66 'B'");
}

TEST_F(WatchValues, InvalidTextsAndUnreadableMemoryWriteNothing) {
    Add("g_counter");
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(NextStop(1));
    RowLine row = Find(0, "g_counter");
    // The texts are an unfinished expression, an unknown name and a string literal. g_counter must
    // keep its first-stop value of 1 after each.
    for (const char* text : {"1 +", "nosuch_name", "\"text\""}) {
        ASSERT_TRUE(WatchBeginValueEdit(Window(0), &row.info));
        strcpy(g_WatchEditBuffer, text);
        size_t events = run.events.size();
        WatchFinishEdit(app, Window(0), kEditEndEnter);
        EXPECT_EQ(ReadInt(printed["&g_counter"]), 1) << text;
        run.wait_for(kEventWatchEvaluated, 300);
        EXPECT_EQ(run.events.size(), events) << "no write, so no new evaluation: " << text;
    }
    // A write to memory that is not mapped fails and changes nothing.
    WatchEdit edit{};
    // The edit is built by hand and bypasses WatchBeginValueEdit, so WatchCommitEdit meets an
    // unmapped address directly.
    edit.kind = kWatchEditValue;
    edit.target.target_address = 0x10;
    edit.basic_type = 0x74;
    strcpy(g_WatchEditBuffer, "5");
    size_t events = run.events.size();
    WatchCommitEdit(app, Window(0), &edit);
    run.wait_for(kEventWatchEvaluated, 300);
    EXPECT_EQ(run.events.size(), events);
    EXPECT_EQ(Find(0, "g_counter").value, "1");
}

TEST_F(WatchValues, DumpsStringsMatricesAndDisassembly) {
    Add("g_bytes, db");
    Add("g_text, str");
    Add("g_wide_text, wstr");
    Add("g_matrix, mtx");
    Add("rip, disasm");
    Add("g_bytes, dd /c4 /n5");
    Add("g_bad_pointer, db");
    Add("g_big, db /n40000");
    Add("g_long_text, str");
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(NextStop(1));
    ValueRecordHeader h;
    ValueRecordReader p;

    // The engine refuses a dump longer than a view keeps; a result that asks for more anyway is cut.
    EXPECT_EQ(Find(7, "g_big, db /n40000").value, "Memory dump size exceeds 32767 bytes.");
    // The result is built by hand and stored without the engine, whose own limit would refuse it,
    // to check the store's cut at 32767 bytes.
    WatchResult big{};
    big.kind = kWatchResultMemoryDump;
    big.dump.address = printed["&g_array"];
    big.dump.columns = 16;
    big.dump.bytes = 40000;
    big.dump.dump_kind = 1;
    WatchStoreSpecialViewResult(app, Window(0)->entries.data[7].engine_watch, &big, Window(0));
    ASSERT_TRUE(FirstRecord(7, &h, &p));
    EXPECT_EQ(h.size, 32767u) << "a dump of 40000 bytes keeps 32767";
    // A dump record holds a u64 address, a u32 dump kind, a u16 column count and a u16 byte count,
    // followed by the bytes. These first three reads only skip fields.
    ValueRecordReadU64(&p);
    ValueRecordReadU32(&p);
    ValueRecordReadU16(&p);
    EXPECT_EQ(ValueRecordReadU16(&p), 32767u);
    ASSERT_TRUE(FirstRecord(8, &h, &p));
    // A string record begins with its u32 count.
    EXPECT_EQ(static_cast<i32>(ValueRecordReadU32(&p)), 8192) << "a text without a NUL stops at 8192 characters";

    ASSERT_TRUE(FirstRecord(0, &h, &p));
    EXPECT_EQ(h.kind, kSpecialMemoryDump);
    EXPECT_TRUE(h.flags & kSpecialFlagPopOutView);
    u64 address = ValueRecordReadU64(&p);
    EXPECT_EQ(ValueRecordReadU32(&p), 1u);
    EXPECT_EQ(ValueRecordReadU16(&p), 16u);
    u16 count = ValueRecordReadU16(&p);
    EXPECT_EQ(count, 128u);
    const u8* current = ValueRecordReadBytes(&p, count);
    ASSERT_NE(current, nullptr);
    // The debuggee fills the first 40 bytes of g_bytes with their own index.
    for (int i = 0; i < 40; i++) EXPECT_EQ(current[i], i);
    EXPECT_EQ(Find(0, "g_bytes, db").type, "memory watch");

    ASSERT_TRUE(FirstRecord(1, &h, &p));
    EXPECT_EQ(h.kind, kSpecialString);
    EXPECT_TRUE(h.flags & kSpecialFlagNarrowText);
    EXPECT_EQ(Find(1, "g_text, str").value, "hello, watch");
    EXPECT_EQ(Find(1, "g_text, str").type, "string view");
    ASSERT_TRUE(FirstRecord(2, &h, &p));
    EXPECT_TRUE(h.flags & kSpecialFlagWideText);
    EXPECT_EQ(static_cast<i32>(ValueRecordReadU32(&p)), 18) << "nine 16-bit units";
    EXPECT_EQ(Find(2, "g_wide_text, wstr").value, "wide text");

    ASSERT_TRUE(FirstRecord(3, &h, &p));
    EXPECT_EQ(h.kind, kSpecialMatrix);
    EXPECT_EQ(h.size, 64u);
    // The first field repeats the header's size of 64, followed by two fields of 4.
    EXPECT_EQ(ValueRecordReadU32(&p), 0x40u);
    EXPECT_EQ(ValueRecordReadU8(&p), 4u);
    EXPECT_EQ(ValueRecordReadU8(&p), 4u);

    ASSERT_TRUE(FirstRecord(4, &h, &p));
    EXPECT_EQ(h.kind, kSpecialDisassembly);
    std::string listing = Find(4, "rip, disasm").value;
    EXPECT_GT(listing.size(), 40u);
    EXPECT_EQ(listing.back(), '\n');
    EXPECT_EQ(listing.find("  "), 16u) << "each line starts with the address and two spaces: " << listing.substr(0, 80);

    // 20 bytes as double-words in 4 columns: two lines.
    ASSERT_TRUE(FirstRecord(5, &h, &p));
    // /n5 double-words make 20 bytes, and kind 3 with 4 columns puts 5 values on lines of 4, which
    // gives 2 lines.
    ValueRecordReadU64(&p);
    EXPECT_EQ(ValueRecordReadU32(&p), 3u);
    EXPECT_EQ(ValueRecordReadU16(&p), 4u);
    EXPECT_EQ(ValueRecordReadU16(&p), 20u);
    EXPECT_EQ(DumpLineCount(3, 20, 4), 2u);

    ASSERT_TRUE(FirstRecord(6, &h, &p));
    EXPECT_TRUE(h.flags & kVrecFlagUnreadable);
    EXPECT_EQ(Find(6, "g_bad_pointer, db").value, "??? (unable to read process memory)");

    // At the next stop the dump shows the changed byte against the previous stop's.
    ASSERT_TRUE(NextStop(2));
    // The address read at the first stop must be unchanged.
    ASSERT_TRUE(FirstRecord(0, &h, &p));
    EXPECT_EQ(ValueRecordReadU64(&p), address);
    ValueRecordReadU32(&p);
    ValueRecordReadU16(&p);
    count = ValueRecordReadU16(&p);
    current = ValueRecordReadBytes(&p, count);
    // The record holds the current bytes and then the previous stop's bytes, each of the same
    // count.
    const u8* previous = ValueRecordReadBytes(&p, count);
    ASSERT_TRUE(current && previous);
    EXPECT_EQ(current[0], 100);
    EXPECT_EQ(previous[0], 0);
    EXPECT_EQ(current[1], previous[1]);
}

TEST_F(WatchValues, AFrozenViewKeepsItsPlace) {
    Add("g_cursor, db");
    // The two watches are identical, so any difference between them comes from freezing the
    // second.
    Add("g_cursor, db");
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(NextStop(1));
    WatchEntry* frozen = &Window(0)->entries.data[1];
    ASSERT_EQ(engine_toggle_watch_frozen(run.state, frozen->engine_watch), 0u);
    // The toggle must lead to a new result for the frozen watch; otherwise Settle times out and
    // the test fails.
    frozen->result_state = kWatchStateWaiting;
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(NextStop(2));
    ValueRecordHeader h;
    ValueRecordReader p;
    ASSERT_TRUE(FirstRecord(0, &h, &p));
    u64 moved = ValueRecordReadU64(&p);
    ASSERT_TRUE(FirstRecord(1, &h, &p));
    EXPECT_TRUE(h.flags & kVrecFlagFrozen);
    u64 kept = ValueRecordReadU64(&p);
    // Between the stops g_cursor advanced 8 bytes: the live view follows it, and the frozen view
    // keeps the first stop's address.
    EXPECT_EQ(moved, kept + 8) << "the frozen view stays at the first stop's address";
    ValueRecordReadU32(&p);
    ValueRecordReadU16(&p);
    u16 count = ValueRecordReadU16(&p);
    const u8* current = ValueRecordReadBytes(&p, count);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current[0], 100) << "its bytes are those of the current stop";
}

TEST_F(WatchValues, ColumnTablesRegistersAndScalars) {
    // The four columns come from the four parts between the braces. An @ label names its column,
    // and a plain expression is labelled by its own text. The 100 rows come from g_nodes.
    Add("g_nodes {@Value $.value; @Index __index; g_counter; nosuch}");
    Add("xmm0, ps");
    Add("g_counter + 1");
    Add("(char)65");
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(NextStop(1));
    ValueRecordHeader h;
    ValueRecordReader p;
    ASSERT_TRUE(FirstRecord(0, &h, &p));
    ASSERT_EQ(h.kind, kSpecialColumns);
    ColumnTableHeader table;
    ASSERT_TRUE(ColumnTableReadHeader(&p, &table));
    EXPECT_EQ(table.columns, 4u);
    EXPECT_EQ(table.rows, 100);
    EXPECT_EQ(std::string(table.labels[0].text, table.labels[0].length), "Value");
    EXPECT_EQ(std::string(table.labels[2].text, table.labels[2].length), "g_counter");
    EXPECT_EQ(table.kinds[0], kColumnPerRow);
    EXPECT_EQ(table.kinds[1], kColumnPerRow);
    EXPECT_EQ(table.kinds[2], kColumnRepeated) << "a column without $ or __index is evaluated once";
    EXPECT_EQ(table.kinds[3], kColumnFirstRow) << "an error shows in the first row only";
    struct Cells {
        int count = 0;
        std::vector<u16> kinds;
        // Every cell is counted, but only row 0's record kinds are kept, one per column in order.
        static void Cell(void* user, i32 row, u32 column, ValueRecordReader* cell) {
            Cells* c = static_cast<Cells*>(user);
            c->count++;
            ValueRecordHeader header{};
            if (cell && ValueRecordReadHeader(cell, &header) && row == 0) c->kinds.push_back(header.kind);
        }
    } cells;
    ColumnTableWalkCells(&p, &table, Cells::Cell, &cells);
    // 100 rows times 4 columns gives 400 cells.
    EXPECT_EQ(cells.count, 400);
    EXPECT_EQ(cells.kinds, (std::vector<u16>{0x74, kSpecialScalar, 0x74, kVrecErrorText}));

    ASSERT_TRUE(FirstRecord(1, &h, &p));
    EXPECT_EQ(h.kind, kSpecialVector128);
    EXPECT_FALSE(h.flags & kVrecFlagChanged) << "no previous stop's registers, so nothing changed";
    EXPECT_EQ(Find(1, "xmm0, ps").type, "u128");
    EXPECT_EQ(Find(2, "g_counter + 1").value, "2");
    EXPECT_EQ(Find(2, "g_counter + 1").type, "int");
    EXPECT_EQ(Find(3, "(char)65").value, "65 'A'");
    ASSERT_TRUE(NextStop(2));
    EXPECT_EQ(Find(2, "g_counter + 1").value, "3");
    // g_counter + 1 went from 2 to 3, so it takes the changed colour. The constant cast keeps the
    // text colour.
    EXPECT_EQ(Find(2, "g_counter + 1").colour, kValueColourChanged);
    EXPECT_EQ(Find(3, "(char)65").colour, kValueColourText);
}

TEST_F(WatchValues, StringsOfAFixedLengthShowTheirNuls) {
    Add("g_counter");
    ASSERT_TRUE(Launch());
    ASSERT_TRUE(NextStop(1));
    // Counts are in bytes: a wide length of 3 gives 6. Length -1 stops at the first NUL, giving
    // "a"; a length of 0 or -5, or an unreadable address, gives nothing.
    struct {
        u64 address;
        i64 length;
        u8 narrow;
        const char* text;
        i32 count;
    } cases[] = {
        {printed["&g_nul_text"], 3, 1, "a.b", 3},
        {printed["&g_nul_text"], -1, 1, "a", 1},
        {printed["&g_wide_nul"], 3, 0, "a.b", 6},
        {printed["&g_wide_nul"], -1, 0, "a", 2},
        {printed["&g_nul_text"], 0, 1, "", 0},
        {printed["&g_nul_text"], -5, 1, "", 0},
        {0x10, -1, 1, "", 0},
    };
    for (const auto& c : cases) {
        WatchResult result{};
        result.kind = kWatchResultString;
        result.string.address = c.address;
        result.string.length = c.length;
        result.string.narrow = c.narrow;
        // The writer is set up on a 256 KiB buffer with no callbacks, and EmitStringRecord is
        // called without a watch.
        std::vector<u8> buffer(1 << 18);
        VrecWriter writer;
        vrec_writer_init(&writer, buffer.data(), buffer.size(), nullptr, nullptr, nullptr, 0);
        EmitStringRecord(app, nullptr, &writer, &result);
        ValueRecordReader reader = ValueRecordReaderOn(buffer.data(), vrec_written(&writer));
        ValueRecordHeader header;
        ASSERT_TRUE(ValueRecordReadHeader(&reader, &header));
        i32 count = static_cast<i32>(ValueRecordReadU32(&reader));
        EXPECT_EQ(count, c.count) << c.length;
        const u8* bytes = ValueRecordReadBytes(&reader, static_cast<u64>(count));
        ASSERT_NE(bytes, nullptr);
        std::string text;
        // Wide text takes the low byte of each 16-bit unit, so the expected texts compare the same
        // way for both widths.
        for (i32 i = 0; i < count; i += c.narrow ? 1 : 2) text += static_cast<char>(bytes[i]);
        EXPECT_EQ(text, c.text) << c.length;
    }
}

}  // namespace
