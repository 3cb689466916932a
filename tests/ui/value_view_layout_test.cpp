// The value views' texts and orders as plain functions: dump lines of every kind with their padding
// and ASCII part, matrix order, the pop-out windows' ids and titles, disassembly lines, and the
// header and cells of a table of column expressions.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "tests/ui/stream_builder.h"
#include "ui/watch/value_views.h"
#include "ui/watch/watch_result_store.h"

namespace {

// Gathers the pieces DumpLinePieces sends for one line.
struct Line {
    std::string text;     // pieces joined: elements apart by '|', others as they come
    std::string changed;  // the changed pieces
};

// A '|' goes before an element piece only when the line has text that does not end in a space. So
// the first element after the address gap, and the ASCII part after its spacing, are joined
// without a bar. Changed pieces are also recorded, each followed by ';'.
void Collect(void* user, u8 kind, const char* text, u64 length, u8 changed) {
    Line* line = static_cast<Line*>(user);
    if (kind == kDumpPieceElement && !line->text.empty() && line->text.back() != ' ') line->text += '|';
    line->text.append(text, length);
    if (changed) line->changed += std::string(text, length) + ";";
}

// Uses base address 0x1000. A null previous means there is nothing to compare against, so no piece
// is marked changed.
Line DumpLine(u32 kind, u32 columns, const std::vector<u8>& bytes, u64 line, const std::vector<u8>* previous = nullptr) {
    Line out;
    DumpLinePieces(kind, 0x1000, columns, bytes.data(), previous ? previous->data() : nullptr, bytes.size(), line, Collect,
                   &out);
    return out;
}

std::vector<u8> Counting(u32 n, u8 first = 0) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; i++) v[i] = static_cast<u8>(first + i);
    return v;
}

TEST(DumpLines, LayoutOfEveryKind) {
    std::vector<u8> twenty = Counting(20, 0x41);
    EXPECT_EQ(DumpLineCount(3, 20, 4), 2u) << "20 bytes as double-words in 4 columns";
    EXPECT_EQ(DumpLine(3, 4, twenty, 0).text, "0000000000001000   44434241|48474645|4c4b4a49|504f4e4d");
    EXPECT_EQ(DumpLine(3, 4, twenty, 1).text, "0000000000001010   54535251");
    EXPECT_EQ(DumpLine(3, 4, twenty, 2).text, "");
    std::vector<u8> one = {0x01};
    EXPECT_EQ(DumpLine(9, 1, one, 0).text, "0000000000001000   10000000|01") << "dyb: bit 0 first, then the byte";
    // A short last line is padded so that its ASCII part lines up; bytes below 32 and from 0x80 are dots.
    std::vector<u8> bytes = {0x41, 0x00, 0x7E, 0x80, 0x42};
    // The three missing elements are padded with spaces so the ASCII part lines up with full
    // lines. 0x00 and 0x80 print as dots.
    EXPECT_EQ(DumpLine(1, 8, bytes, 0).text, "0000000000001000   41|00|7e|80|42      " "   A.~.B");
    std::vector<u8> words = Counting(6, 0x61);
    EXPECT_EQ(DumpLine(8, 4, words, 0).text, "0000000000001000   6261|6463|6665    " "   abcdef");
    EXPECT_EQ(DumpLine(7, 4, words, 0).text, "0000000000001000   6261|6463|6665    ");
    EXPECT_EQ(DumpLine(2, 2, Counting(4, 0x30), 0).text, "0000000000001000   33323130        " "   0123");
    // This kind prints each byte as bits, low bit first, then the whole group as one hex value
    // after the padding.
    EXPECT_EQ(DumpLine(10, 2, {0x03, 0, 0, 0}, 0).text,
              "0000000000001000   11000000|00000000|00000000|00000000                                00000003");
    std::vector<u8> quad(8);
    u64 q = 0x1122334455667788ull;
    memcpy(quad.data(), &q, 8);
    EXPECT_EQ(DumpLine(6, 1, quad, 0).text, "0000000000001000   1122334455667788");
    std::vector<u8> floats(4);
    float f = 1.5f;
    memcpy(floats.data(), &f, 4);
    // Floats print in exponent form with eleven decimals, right-aligned.
    EXPECT_EQ(DumpLine(5, 1, floats, 0).text, "0000000000001000     1.50000000000e+00");
    EXPECT_EQ(DumpLineCount(11, 20, 4), 0u) << "an unknown kind has no lines";
}

// Pieces are compared with the same bytes of previous. In the byte view, bytes 3 and 8 are marked
// both as hex elements and as their ASCII dots. In the double-word view, both elements hold a
// changed byte, so both are marked. Comparing a buffer with itself marks nothing.
TEST(DumpLines, ElementsThatChangedSinceThePreviousStop) {
    std::vector<u8> now = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<u8> before = {1, 2, 9, 4, 5, 6, 7, 9};
    Line line = DumpLine(1, 8, now, 0, &before);
    EXPECT_EQ(line.changed, "03;08;.;.;");
    line = DumpLine(3, 2, now, 0, &before);
    EXPECT_EQ(line.changed, "04030201;08070605;");
    EXPECT_EQ(DumpLine(3, 2, now, 0, &now).changed, "");
}

TEST(ValueViews, MatrixOrderIdsAndTitles) {
    // The results agree with 1*4+2 = 6 for one order and 2*3+1 = 7 for the other, taking row 1,
    // column 2 of a 3-by-4 matrix.
    EXPECT_EQ(MatrixElementIndex(1, 2, 3, 4, 0), 6u);
    EXPECT_EQ(MatrixElementIndex(1, 2, 3, 4, 1), 7u);
    EXPECT_EQ(MatrixElementIndex(0, 0, 4, 4, 1), 0u);
    struct {
        const char* expression;
        u32 index;
        u32 id;
    } ids[] = {{"x", 0, 0xe162c485}, {"x", 1, 0xe062c2f2}, {"arr", 2, 0x53d658ee}, {"buf, db", 0, 0x5a94098c}};
    // The id depends on both the expression and the index, so one expression gets a separate id
    // per index.
    for (const auto& c : ids) EXPECT_EQ(WatchValueViewId(c.expression, c.index), c.id) << c.expression;
    char title[64];
    // The title is the expression, then "###", then the id as eight lower-case hex digits.
    WatchValueViewTitle(title, sizeof(title), "x", 0xe162c485);
    EXPECT_STREQ(title, "x###e162c485");
}

TEST(ValueViews, DisassemblyLines) {
    u8 code[] = {0x48, 0x89, 0x5c, 0x24, 0x08};
    char text[512];
    TextBuilder out = TextBuilderOn(text, sizeof(text));
    // With both trailing arguments 1, the line has the 16-digit address, the code bytes padded to
    // a fixed column, and the mnemonic padded to 16 characters before the operands. With both 0,
    // only the padded instruction text and the newline remain.
    FormatDisassemblyLine(&out, 0x140001000, code, 5, "mov qword ptr [rsp+0x08], rbx", 1, 1);
    EXPECT_EQ(std::string(text, out.length),
              "0000000140001000  48 89 5c 24 08                               mov             qword ptr [rsp+0x08], rbx\n");
    out = TextBuilderOn(text, sizeof(text));
    FormatDisassemblyLine(&out, 0x140001000, code, 1, "ret", 0, 0);
    EXPECT_EQ(std::string(text, out.length), "ret             \n");
}

// A 0x2009 payload: two columns, three rows, the second column repeated.
StreamBuilder ColumnPayload() {
    // Header layout: column count as u8, row count as u32, then for each column a u16 label
    // length, the label bytes and a u32 column kind.
    StreamBuilder s;
    vrec_put_u8(&s.w, 2);
    vrec_put_u32(&s.w, 3);
    vrec_put_u16(&s.w, 5);
    vrec_put_bytes(&s.w, "value", 6);
    vrec_put_u32(&s.w, kColumnPerRow);
    vrec_put_u16(&s.w, 0);
    vrec_put_u32(&s.w, kColumnRepeated);
    for (int row = 0; row < 3; row++) {
        // Row 0 carries a cell for each column, while later rows carry only the per-row column.
        // The repeated column's one cell shows up on every row in the walk.
        for (int column = 0; column < (row == 0 ? 2 : 1); column++) {
            // Each cell is a stream of its own.
            VrecWriter cell;
            // Each cell is written by its own writer over the space left in s, and its end
            // position is copied back so the next cell follows.
            vrec_writer_init(&cell, s.w.position, static_cast<u64>(s.w.end - s.w.position), nullptr, nullptr, nullptr,
                             0);
            VrecRecord r = vrec_begin_record(&cell, 0x74, 0, 0, 0, 4);
            vrec_put_text(&cell, "int");
            vrec_put_u32(&cell, static_cast<u32>(row * 10 + column));
            vrec_end_record(&cell, r);
            s.w.position = cell.position;
        }
    }
    return s;
}

TEST(ValueViews, ColumnTableCells) {
    StreamBuilder s = ColumnPayload();
    ValueRecordReader payload = ValueRecordReaderOn(s.data(), s.size());
    ColumnTableHeader header;
    ASSERT_TRUE(ColumnTableReadHeader(&payload, &header));
    EXPECT_EQ(header.columns, 2u);
    EXPECT_EQ(header.rows, 3);
    EXPECT_EQ(std::string(header.labels[0].text, header.labels[0].length), "value");
    EXPECT_EQ(header.labels[1].length, 0u);
    struct Cells {
        std::string seen;
        static void Cell(void* user, i32 row, u32 column, ValueRecordReader* cell) {
            Cells* c = static_cast<Cells*>(user);
            ValueRecordHeader h{};
            if (!cell || !ValueRecordReadHeader(cell, &h)) return;
            ValueRecordReadText(cell);
            c->seen += std::to_string(row) + "," + std::to_string(column) + "=" + std::to_string(ValueRecordReadU32(cell)) + " ";
        }
    } cells;
    ColumnTableWalkCells(&payload, &header, Cells::Cell, &cells);
    // Column 1 reports 1 on every row: the value written once for the repeated column.
    EXPECT_EQ(cells.seen, "0,0=0 0,1=1 1,0=10 1,1=1 2,0=20 2,1=1 ");
    // Cut anywhere, the header or the walk stops without reading past the end.
    for (u64 cut = 0; cut < s.size(); cut++) {
        ValueRecordReader part = ValueRecordReaderOn(s.data(), cut);
        ColumnTableHeader h;
        if (!ColumnTableReadHeader(&part, &h)) continue;
        Cells some;
        ColumnTableWalkCells(&part, &h, Cells::Cell, &some);
        // A walk over a cut payload may deliver fewer cells but never more than the whole one.
        EXPECT_LE(some.seen.size(), cells.seen.size());
    }
}

}  // namespace
