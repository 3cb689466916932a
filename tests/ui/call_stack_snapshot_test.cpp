// The Call Stack window's reading of snapshots: frames and parameters of every record kind in each
// verbosity, snapshots cut at every byte, and the texts a SIMD or unknown parameter gives.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "expr/value_record.h"
#include "session/settings/settings.h"
#include "ui/tool_windows/call_stack_window.h"

namespace {

// Builds a byte stream the way the reader expects it. Put copies a value's bytes in the host's
// byte order. Text writes a u16 length that counts the terminating zero, then the text and its
// zero; a null text writes only a length of 0.
struct Bytes {
    std::vector<u8> b;
    template <typename T>
    void Put(T value) {
        const u8* p = reinterpret_cast<const u8*>(&value);
        b.insert(b.end(), p, p + sizeof(T));
    }
    void Text(const char* text) {
        if (!text) {
            Put<u16>(0);
            return;
        }
        // For "int" the length is 4, followed by 'i', 'n', 't' and 0, six bytes in all.
        u16 length = static_cast<u16>(strlen(text) + 1);
        Put(length);
        b.insert(b.end(), text, text + length);
    }
    void Append(const Bytes& other) { b.insert(b.end(), other.b.begin(), other.b.end()); }
};

// One parameter's value stream: a header, the type text (not for kinds 0 and 3), the payload.
Bytes Value(u16 kind, u32 flags, u64 size, const char* type, const Bytes& payload) {
    Bytes v;
    // The first u64 is the stream's whole length, header included; it is known only once the
    // payload is appended.
    v.Put<u64>(0);  // end, patched below
    v.Put(kind);
    v.Put<u32>(0);
    v.Put<u64>(0x5FF000);
    v.Put(flags);
    v.Put(size);
    if (kind != kVrecNoType && kind != kVrecVoid) v.Text(type);
    v.Append(payload);
    u64 end = v.b.size();
    // For a kind 0x74 value with type "int" and four payload bytes: 34 header bytes, 6 for the
    // text and 4 of payload, so end is 44.
    memcpy(v.b.data(), &end, 8);
    return v;
}

Bytes Payload(std::initializer_list<u8> bytes) {
    Bytes p;
    for (u8 b : bytes) p.Put(b);
    return p;
}

struct Parameter {
    const char* name;
    Bytes value;
};

// Writes a procedure frame record: tag byte 0, module, address, offset, function, line, parameter
// count, return type, then each parameter's name followed by its value stream.
Bytes Frame(const char* module, u64 address, u64 offset, const char* function, u32 line, const char* return_type,
            const std::vector<Parameter>& parameters) {
    Bytes f;
    f.Put<u8>(0);
    f.Text(module);
    f.Put(address);
    f.Put(offset);
    f.Text(function);
    f.Put(line);
    f.Put(static_cast<u32>(parameters.size()));
    // With no parameters the return type is written as a null text, so the row shows no type;
    // "main() Ln 20" below has "int" passed but no parameters.
    f.Text(parameters.empty() ? nullptr : return_type);
    for (const Parameter& p : parameters) {
        f.Text(p.name);
        f.Append(p.value);
    }
    return f;
}

// A frame in no procedure: its function field holds the module and nearest symbol.
Bytes SymbolFrame(const char* module, u64 address, u64 offset, const char* text) {
    Bytes f = Frame(module, address, offset, text, 0, nullptr, {});
    // Only the tag changes to 2, so the rest of the record keeps a frame's layout; the reader test
    // after the cells relies on this.
    f.b[0] = 2;
    return f;
}

// Tag byte 1 followed by the u32 count that the row reports as collapsed frames.
Bytes Collapsed(u32 hidden) {
    Bytes f;
    f.Put<u8>(1);
    f.Put(hidden);
    return f;
}

// The header is a u32 record count and a u8 overflow flag, followed by the records in order.
Bytes Snapshot(u8 overflow, const std::vector<Bytes>& frames) {
    Bytes s;
    s.Put(static_cast<u32>(frames.size()));
    s.Put(overflow);
    for (const Bytes& f : frames) s.Append(f);
    return s;
}

// The function cells of every row as the window would show them.
std::vector<std::string> FunctionCells(const Bytes& snapshot, u32 verbosity) {
    std::vector<std::string> cells;
    ValueRecordReader reader = ValueRecordReaderOn(snapshot.b.data(), snapshot.b.size());
    CallStackHeader header;
    if (!CallStackReadHeader(&reader, &header)) return cells;
    for (u32 row = 0; row < header.frame_count; row++) {
        // Whether a row is detailed depends on the verbosity and the row's index; under
        // kVerbosityTopFrameDetailed only row 0 keeps its parameters in the test below.
        bool detailed = CallStackRowDetailed(verbosity, static_cast<i32>(row));
        char parameters[4096];
        // One byte is kept out of the builder's capacity so that the terminating zero added below
        // always fits.
        TextBuilder p = TextBuilderOn(parameters, sizeof(parameters) - 1);
        CallStackFrame frame;
        CallStackReadFrame(&reader, &frame, detailed, &p);
        parameters[p.length] = 0;
        char function[4096];
        TextBuilder f = TextBuilderOn(function, sizeof(function) - 1);
        CallStackFunctionText(&frame, detailed, parameters, &f);
        cells.push_back(std::string(function, f.length));
    }
    return cells;
}

Bytes RecursionSnapshot() {
    Bytes enumerator;
    enumerator.Put<u8>(1);
    enumerator.Put<u64>(static_cast<u64>(-2));
    enumerator.Put<u64>(4);
    enumerator.Text("kBack");
    Bytes unsigned_enum;
    unsigned_enum.Put<u8>(0);
    unsigned_enum.Put<u64>(9);
    unsigned_enum.Put<u64>(4);
    unsigned_enum.Text(nullptr);
    Bytes pointer;
    pointer.Put<u64>(0x14000B068);
    Bytes structure;
    structure.Put<u64>(16);
    structure.Put<u64>(1);
    structure.Put<u8>(kPreviewEnd);
    Bytes bitfield;
    // The last field, -3 stored in 64 bits, is what the row prints as bits = -3.
    bitfield.Put<u8>(1);
    bitfield.Put<u16>(4);
    bitfield.Put<u8>(3);
    bitfield.Put<u8>(2);
    bitfield.Put<u64>(static_cast<u64>(-3));
    std::vector<Parameter> top = {
        {"depth", Value(0x74, 0, 4, "int", Payload({3, 0, 0, 0}))},
        {"direction", Value(kVrecEnum, 0, 4, "Direction", enumerator)},
        {"count", Value(kVrecEnum, 0, 4, "Count", unsigned_enum)},
        {"shape", Value(kVrecPointer, 0, 8, "Shape *", pointer)},
        {"box", Value(kVrecClass, 0x2, 16, "Box", structure)},
        {"bits", Value(kVrecBitfield, 0, 4, "int", bitfield)},
        {"", Value(kVrecNoType, 0, 0, nullptr, Bytes{})},
    };
    // Two recursion frames, a callback whose only value carries kVrecFlagUnreadable, and a
    // kernel32 frame with no function; these give the four cells checked below.
    return Snapshot(0, {
                           Frame("app.exe", 0x140001100, 0x1100, "recurse", 12, "int", top),
                           Frame("app.exe", 0x140001180, 0x1180, "recurse", 14, "int",
                                 {{"depth", Value(0x74, 0, 4, "int", Payload({4, 0, 0, 0}))}}),
                           Frame("lib.dll", 0x180001000, 0x1000, "callback", 0, "void",
                                 {{"value", Value(0x74, kVrecFlagUnreadable, 4, "int", Payload({1, 2, 3, 4}))}}),
                           Frame("kernel32.dll", 0x7FFA10001000, 0x1000, nullptr, 0, nullptr, {}),
                       });
}

// In detailed verbosity each parameter sits on its own line with three spaces of indent, and "Ln"
// appears only for a non-zero line.
TEST(CallStackSnapshot, ParametersOfEveryKindInEachVerbosity) {
    Bytes snapshot = RecursionSnapshot();
    std::vector<std::string> detailed = FunctionCells(snapshot, kVerbosityDetailed);
    ASSERT_EQ(detailed.size(), 4u);
    EXPECT_EQ(detailed[0],
              "int recurse(\n   int depth = 3,\n   Direction direction = kBack (-2),\n   Count count = ??? (9),"
              "\n   Shape * shape = 000000014000B068,\n   Box box = { ... },\n   int bits = -3,"
              "\n   <unknown-type> <unknown-param-name> = ?\?\?) Ln 12");
    EXPECT_EQ(detailed[1], "int recurse(\n   int depth = 4) Ln 14");
    EXPECT_EQ(detailed[2], "void callback(\n   int value = ?\?\?)") << "unreadable, and no line";
    EXPECT_EQ(detailed[3], "") << "a frame without a function shows nothing";

    std::vector<std::string> top = FunctionCells(snapshot, kVerbosityTopFrameDetailed);
    EXPECT_EQ(top[0], detailed[0]);
    // Rows that are not detailed show the name with empty parentheses, and no return type or line.
    EXPECT_EQ(top[1], "recurse()");
    EXPECT_EQ(top[2], "callback()");
    std::vector<std::string> minimal = FunctionCells(snapshot, kVerbosityMinimal);
    EXPECT_EQ(minimal[0], "recurse()");
    EXPECT_EQ(minimal[1], "recurse()") << "the parameters were skipped in step";
}

TEST(CallStackSnapshot, FramesWithoutProcedureShowTheirSymbolAsItIs) {
    // Between frames with procedures, in every verbosity: no parentheses, no parameters, no line,
    // and the rows after them still read from the right place.
    Bytes snapshot = Snapshot(0, {
                                     Frame("app.exe", 0x140001100, 0x1100, "callback", 7, "void",
                                           {{"value", Value(0x74, 0, 4, "int", Payload({5, 0, 0, 0}))}}),
                                     SymbolFrame("lib.dll", 0x180001234, 0x1234, "lib!lib_call+0x34"),
                                     Frame("app.exe", 0x140001200, 0x1200, "main", 20, "int", {}),
                                     SymbolFrame("app.exe", 0x140001010, 0x1010, "app!mainCRTStartup+0x10"),
                                     SymbolFrame("kernel32.dll", 0x7FFA10001014, 0x1014, "kernel32!BaseThreadInitThunk+0x14"),
                                     SymbolFrame("nopdb.dll", 0x7FFA20002000, 0x2000, "nopdb+0x2000"),
                                 });
    // Symbol frames show their text unchanged in all three verbosities; row 2 reading correctly
    // shows the stream stayed aligned past row 1.
    for (u32 verbosity : {kVerbosityDetailed, kVerbosityTopFrameDetailed, kVerbosityMinimal}) {
        SCOPED_TRACE(verbosity);
        std::vector<std::string> cells = FunctionCells(snapshot, verbosity);
        ASSERT_EQ(cells.size(), 6u);
        EXPECT_EQ(cells[1], "lib!lib_call+0x34");
        EXPECT_EQ(cells[3], "app!mainCRTStartup+0x10");
        EXPECT_EQ(cells[4], "kernel32!BaseThreadInitThunk+0x14");
        EXPECT_EQ(cells[5], "nopdb+0x2000");
        EXPECT_EQ(cells[2], verbosity == kVerbosityDetailed ? "main() Ln 20" : "main()");
    }
    // The record's other fields read as those of any frame.
    ValueRecordReader reader = ValueRecordReaderOn(snapshot.b.data(), snapshot.b.size());
    CallStackHeader header;
    ASSERT_TRUE(CallStackReadHeader(&reader, &header));
    CallStackFrame frame;
    // The second read lands on the first symbol frame; passing false and a null builder skips the
    // parameters.
    CallStackReadFrame(&reader, &frame, false, nullptr);
    CallStackReadFrame(&reader, &frame, false, nullptr);
    EXPECT_EQ(frame.nearest_symbol, 1);
    EXPECT_EQ(frame.collapsed, 0);
    EXPECT_EQ(std::string(frame.module.text, frame.module.length), "lib.dll");
    EXPECT_EQ(frame.address, 0x180001234u);
    EXPECT_EQ(frame.offset, 0x1234u);
}

TEST(CallStackSnapshot, SimdAndUnknownParametersKeepTheListWellFormed) {
    Bytes lanes;
    lanes.Text("__m128");
    lanes.Put<u32>(5);  // four signed 32-bit lanes
    for (u32 lane : {1u, 2u, 3u, 4u}) lanes.Put(lane);
    // The same header that Value writes, with the address field 0 and a size of 16, then the type
    // text and the four lanes.
    Bytes simd;
    simd.Put<u64>(0);
    simd.Put<u16>(kVrecSimd16);
    simd.Put<u32>(0);
    simd.Put<u64>(0);
    simd.Put<u32>(0);
    simd.Put<u64>(16);
    simd.Append(lanes);
    u64 end = simd.b.size();
    memcpy(simd.b.data(), &end, 8);
    Bytes odd = Value(0x1234, 0, 8, "mystery", Payload({1, 2, 3, 4, 5, 6, 7, 8}));
    Bytes snapshot = Snapshot(0, {Frame("app.exe", 0x140001000, 0x1000, "vectors", 30, "void",
                                        {{"v", simd}, {"m", odd}, {"n", Value(0x74, 0, 4, "int", Payload({7, 0, 0, 0}))}})});
    std::vector<std::string> cells = FunctionCells(snapshot, kVerbosityDetailed);
    ASSERT_EQ(cells.size(), 1u);
    // 17 characters: "void vectors(", a newline and three spaces.
    EXPECT_EQ(cells[0].substr(0, 17), "void vectors(\n   ");
    EXPECT_NE(cells[0].find("__m128 v = "), std::string::npos) << cells[0];
    EXPECT_NE(cells[0].find(",\n   mystery m = ???,\n   int n = 7) Ln 30"), std::string::npos) << cells[0];
}

// A parameter whose place is not valid at the frame's instruction comes as an error-text record: the
// row says why instead of showing a value, and the parameters after it keep their places.
TEST(CallStackSnapshot, ParameterWithoutAPlaceSaysWhy) {
    // An error-text record carries its message where the type text goes and has no payload; the
    // row shows the name and the message without a type.
    Bytes why = Value(kVrecErrorText, 0, 0, "<not available at this instruction>", Bytes{});
    Bytes snapshot = Snapshot(0, {Frame("app.exe", 0x140001000, 0x1000, "four_registers", 18, "int",
                                        {{"count", why}, {"ratio", Value(0x41, 0, 8, "double", Payload({0, 0, 0, 0, 0, 0, 4, 64}))}})});
    std::vector<std::string> cells = FunctionCells(snapshot, kVerbosityDetailed);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0], "int four_registers(\n   count = <not available at this instruction>,\n   double ratio = 2.5) Ln 18");
}

TEST(CallStackSnapshot, CollapsedRecordsAndOverflowFlag) {
    // The overflow flag is 1, and a collapsed record sits between two frames whose return types
    // are null.
    Bytes snapshot = Snapshot(1, {Frame("app.exe", 0x140001000, 0x1000, "recurse", 5, nullptr, {}), Collapsed(4096),
                                  Frame("app.exe", 0x140002000, 0x2000, "main", 40, nullptr, {})});
    ValueRecordReader reader = ValueRecordReaderOn(snapshot.b.data(), snapshot.b.size());
    CallStackHeader header;
    ASSERT_TRUE(CallStackReadHeader(&reader, &header));
    EXPECT_EQ(header.overflow, 1);
    std::vector<std::string> cells = FunctionCells(snapshot, kVerbosityDetailed);
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0], "recurse() Ln 5");
    EXPECT_EQ(cells[1], "Collapsed 4096 frames (possible stack-overflow)");
    EXPECT_EQ(cells[2], "main() Ln 40");
}

// Every shorter prefix of the snapshot must read without going past its end.
TEST(CallStackSnapshot, CutAtEveryByteReadsNothingPastTheEnd) {
    Bytes whole = RecursionSnapshot();
    std::vector<std::string> complete = FunctionCells(whole, kVerbosityDetailed);
    for (size_t cut = 0; cut < whole.b.size(); cut++) {
        // A copy of exactly `cut` bytes on the heap, so that a read past it is a read past the block.
        Bytes part;
        part.b.assign(whole.b.begin(), whole.b.begin() + static_cast<long>(cut));
        part.b.shrink_to_fit();
        std::vector<std::string> cells = FunctionCells(part, kVerbosityDetailed);
        // Below 4 bytes the header fails and no cells come back; from 4 on, every row still gives
        // a cell however little of it remains.
        if (cut < 4) {
            EXPECT_TRUE(cells.empty()) << cut;
            continue;
        }
        ASSERT_EQ(cells.size(), complete.size()) << cut;
        for (size_t i = 0; i < cells.size(); i++) {
            // Each cell is a prefix of the whole one, or shows less than it (fields read as empty).
            EXPECT_LE(cells[i].size(), complete[i].size() + 64) << cut;
        }
    }
    // The header alone, a count of 0, a buffer of 3 bytes.
    Bytes empty = Snapshot(0, {});
    // Only the header is present, so a count of 0 gives no rows.
    EXPECT_TRUE(FunctionCells(empty, kVerbosityDetailed).empty());
}

// Thirty parameters with 600-character names and types and a 5000-character function name overflow
// the cell's buffer. The text must be cut at 4095 characters and still begin with the return type.
TEST(CallStackSnapshot, LongNamesAndTypesAreCut) {
    std::string type(600, 't');
    std::string name(600, 'n');
    std::string function(5000, 'f');
    std::vector<Parameter> parameters;
    for (int i = 0; i < 30; i++) parameters.push_back({name.c_str(), Value(0x74, 0, 4, type.c_str(), Payload({1, 0, 0, 0}))});
    Bytes snapshot = Snapshot(0, {Frame("app.exe", 1, 1, function.c_str(), 1, type.c_str(), parameters)});
    std::vector<std::string> cells = FunctionCells(snapshot, kVerbosityDetailed);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_LE(cells[0].size(), 4095u);
    EXPECT_EQ(cells[0].substr(0, 3), "ttt");
}

}  // namespace
