// The disassembly's rows and text: the row text from the engine's text, the bound on long texts,
// the row limit, and the exact lines for every combination of the address and code-byte columns.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "ui/code/disassembly.h"
#include "ui/text_view/text_view_model.h"

namespace {

// Each test gets a view whose rows are reserved. Add works as a disassembly pass does: it appends
// through DisassemblyAppendRow into view.collect and copies the newest collected row into
// view.rows.
class DisassemblyRowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(DisassemblyViewInit(&view));
        // No rows until the first disassembly asks for them.
        ASSERT_EQ(view.rows, nullptr);
        ASSERT_TRUE(DisassemblyViewReserveRows(&view));
    }
    void TearDown() override { DisassemblyViewDestroy(&view); }
    // Appends through the engine's callback into the collecting array and copies the rows in.
    void Add(u64 address, std::initializer_list<u8> code, const char* text) {
        u8 bytes[32];
        u32 n = 0;
        for (u8 b : code) bytes[n++] = b;
        DisassemblyAppendRow(address, bytes, n, text, &view.collect);
        // Copies the last collected row, so it relies on that append having been kept.
        view.rows[view.row_count++] = view.collect.rows[view.collect.count - 1];
    }
    std::string Text() const {
        const char* begin = TextViewTextBegin(&view.view);
        // A null text start, before any text has been built, gives an empty string.
        return begin ? std::string(begin, view.view.text_length) : std::string();
    }
    DisassemblyView view;
};

// The mnemonic is the text up to its first space and is padded to 16 columns. A mnemonic of 15
// characters or more gets a single space. A trailing space with no operands still pads to 16, and
// a text without a space stays as it is.
TEST_F(DisassemblyRowsTest, TheMnemonicIsPaddedTo16ColumnsBeforeTheOperands) {
    const struct {
        const char* engine;
        std::string row;
    } cases[] = {
        {"mov rax, rbx", "mov             rax, rbx"},
        {"ret", "ret"},
        {"??", "??"},
        {"rep stosb byte ptr [rdi], al", "rep             stosb byte ptr [rdi], al"},
        {"cvttsd2si eax, xmm0", "cvttsd2si       eax, xmm0"},
        {"vfmaddsub132ps1 x", "vfmaddsub132ps1 x"},  // 15 characters: one space
        {"vgf2p8affineinvqb xmm0, xmm1, 3", "vgf2p8affineinvqb xmm0, xmm1, 3"},  // longer: still one space
        {"nop ", "nop" + std::string(13, ' ')},
        {"", ""},
    };
    DisassemblyRowBuffer* buffer = &view.collect;
    for (const auto& c : cases) {
        DisassemblyAppendRow(0x1000, reinterpret_cast<const u8*>("\x90"), 1, c.engine, buffer);
        EXPECT_EQ(c.row, std::string(buffer->rows[buffer->count - 1].text)) << c.engine;
    }
}

// The 255-character text becomes "ja", 14 spaces, then the operands cut so that the row holds
// kDisassemblyRowTextSize - 1 characters and its zero.
TEST_F(DisassemblyRowsTest, AnEngineTextOf255CharactersNeverOverflowsTheRow) {
    std::string operands(252, 'x');
    std::string engine = "ja " + operands;  // 255 characters, the engine's longest
    ASSERT_EQ(255u, engine.size());
    DisassemblyRowBuffer* buffer = &view.collect;
    buffer->count = 0;
    // Row 1 is filled with 0x5A first so that any write past row 0 would show.
    memset(&buffer->rows[1], 0x5A, sizeof(DisassemblyRow));
    DisassemblyAppendRow(0x2000, reinterpret_cast<const u8*>("\x77\x00"), 2, engine.c_str(), buffer);
    const DisassemblyRow& row = buffer->rows[0];
    EXPECT_EQ(kDisassemblyRowTextSize - 1, strlen(row.text));
    EXPECT_EQ("ja" + std::string(14, ' ') + operands.substr(0, kDisassemblyRowTextSize - 1 - 16), std::string(row.text));
    // The next row is untouched.
    const u8* next = reinterpret_cast<const u8*>(&buffer->rows[1]);
    for (size_t i = 0; i < sizeof(DisassemblyRow); i++) ASSERT_EQ(0x5A, next[i]) << i;
    // A mnemonic that alone fills the row.
    std::string word(300, 'm');
    DisassemblyAppendRow(0x2002, reinterpret_cast<const u8*>("\x90"), 1, word.c_str(), buffer);
    EXPECT_EQ(kDisassemblyRowTextSize - 1, strlen(buffer->rows[1].text));
    // More than 15 code bytes keep 15.
    u8 code[20] = {0};
    DisassemblyAppendRow(0x2003, code, 20, "nop", buffer);
    EXPECT_EQ(15, buffer->rows[2].code_length);
}

TEST_F(DisassemblyRowsTest, RowsPastTheLimitAreDropped) {
    DisassemblyRowBuffer* buffer = &view.collect;
    // One below the limit, the first append fills the last slot and the second is dropped, leaving
    // count at the limit.
    buffer->count = kDisassemblyMaxRows - 1;
    DisassemblyAppendRow(0x10, reinterpret_cast<const u8*>("\x90"), 1, "nop", buffer);
    DisassemblyAppendRow(0x11, reinterpret_cast<const u8*>("\x90"), 1, "nop", buffer);
    EXPECT_EQ(kDisassemblyMaxRows, buffer->count);
    EXPECT_EQ(0x10u, buffer->rows[kDisassemblyMaxRows - 1].address);
}

TEST_F(DisassemblyRowsTest, LinesForEachCombinationOfAddressAndCodeBytes) {
    Add(0x00007FF6A0001000ull, {0x48, 0x89, 0xD8}, "mov rax, rbx");
    Add(0x00007FF6A0001003ull, {0xC3}, "ret");
    Add(0x00007FF6A0001004ull, {0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 0xAB}, "movabs rax, 0xab07060504030201");
    const std::string text0 = "mov             rax, rbx";
    const std::string text1 = "ret";
    const std::string text2 = "movabs          rax, 0xab07060504030201";
    // The code-byte column has 15 cells of three characters, two lowercase hex digits and a space,
    // 45 in all; three bytes leave 12 empty cells.
    const std::string code0 = "48 89 d8 " + std::string(12 * 3, ' ');
    const std::string code1 = "c3 " + std::string(14 * 3, ' ');  // one cell, then 14 empty ones
    const std::string code2 = "48 b8 01 02 03 04 05 06 07 ab " + std::string(5 * 3, ' ');
    const struct {
        u8 address;
        u8 code;
        std::string expected;
    } cases[] = {
        {1, 0, "00007FF6A0001000  " + text0 + "\n00007FF6A0001003  " + text1 + "\n00007FF6A0001004  " + text2},
        {0, 0, text0 + "\n" + text1 + "\n" + text2},
        {1, 1, "00007FF6A0001000  " + code0 + text0 + "\n00007FF6A0001003  " + code1 + text1 +
                   "\n00007FF6A0001004  " + code2 + text2},
        {0, 1, code0 + text0 + "\n" + code1 + text1 + "\n" + code2 + text2},
    };
    for (const auto& c : cases) {
        view.ShowAddress = c.address;
        view.ShowCodeBytes = c.code;
        DisassemblyRebuildText(&view);
        EXPECT_EQ(c.expected, Text()) << int(c.address) << int(c.code);
        EXPECT_EQ(3, view.view.line_count);
        EXPECT_EQ(0u, view.view.prefix_length);
    }
    // The text column starts at the same place on every line.
    view.ShowAddress = 1;
    view.ShowCodeBytes = 1;
    DisassemblyRebuildText(&view);
    // 18 address characters plus 45 code-byte characters put the instruction text at column 63,
    // which must hold a character and not padding.
    for (i32 i = 0; i < view.view.line_count; i++) EXPECT_NE(' ', view.view.lines[i].start[18 + 45]);
}

TEST_F(DisassemblyRowsTest, WithoutRowsTheTextStays) {
    Add(0x1000, {0x90}, "nop");
    DisassemblyRebuildText(&view);
    ASSERT_EQ("0000000000001000  nop", Text());
    // With no rows, the rebuild keeps the earlier text even though the address column has been
    // turned off.
    view.row_count = 0;
    view.ShowAddress = 0;
    DisassemblyRebuildText(&view);
    EXPECT_EQ("0000000000001000  nop", Text());
}

TEST_F(DisassemblyRowsTest, SelectingAnAddressNeedsAnExactRow) {
    Add(0x1000, {0x90}, "nop");
    Add(0x1001, {0x48, 0x89, 0xD8}, "mov rax, rbx");
    Add(0x1004, {0xC3}, "ret");
    // 0x1002 lies inside the mov at 0x1001 but starts no row, so nothing is pending (-1); an exact
    // start selects its row and centres it.
    DisassemblySelectAddress(&view, 0x1002);
    EXPECT_EQ(-1, view.pending_row);
    DisassemblySelectAddress(&view, 0x1004);
    EXPECT_EQ(2, view.pending_row);
    EXPECT_EQ(1, view.pending_row_centred);
    DisassemblySelectAddress(&view, 0x1000);
    EXPECT_EQ(0, view.pending_row);
}

}  // namespace
