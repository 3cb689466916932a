// The Registers window's cells over hand-made contexts: texts of every group, the changed marks,
// the flags' digits, missing feature areas and the edit texts; and the window drawn in a narrow area.
#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/ui/imgui_harness.h"
#include "ui/tool_windows/registers_window.h"

namespace {

// A context with its extended areas in one buffer, as the engine's slots hold them.
struct Registers {
    // 8192 zeroed bytes hold the context and every extended area, so any register a test does not
    // set reads as 0.
    std::unique_ptr<u8[]> buffer{new u8[8192]()};
    RegisterAreas areas{};
    Registers(bool avx, bool avx512) {
        // Starts 64 bytes in, then rounds up to the next multiple of 16: an address ending in 0x48
        // moves 8 bytes on, to one ending in 0x50.
        u8* base = buffer.get() + 64;  // 16-byte aligned inside the block
        base += (16 - (reinterpret_cast<uintptr_t>(base) & 15)) & 15;
        areas.context = reinterpret_cast<CONTEXT*>(base);
        // The SSE area points into the context's own save area, so bytes written through xmm()
        // land in the CONTEXT itself.
        areas.sse = &areas.context->FltSave.XmmRegisters[0];
        // The extended areas follow the context back to back: 256 bytes of YMM upper halves (16 ×
        // 16), 512 of ZMM upper halves (16 × 32), 1024 for ZMM16–31 (16 × 64), then the masks;
        // areas whose feature is off stay null.
        u8* after = base + sizeof(CONTEXT);
        if (avx) areas.avx = after;
        if (avx512) {
            areas.avx512_upper_zmm = after + 256;
            areas.avx512_zmm16_31 = after + 256 + 512;
            areas.opmask = after + 256 + 512 + 1024;
        }
    }
    CONTEXT* c() { return areas.context; }
    // Register i sits 16 bytes past register i-1 in both the SSE area and the YMM upper-half area.
    u8* xmm(u32 i) { return static_cast<u8*>(areas.sse) + 16 * i; }
    u8* ymm_upper(u32 i) { return static_cast<u8*>(areas.avx) + 16 * i; }
    // Copies the raw bytes only; this object's area pointers still point into its own buffer.
    void CopyFrom(const Registers& other) {
        memcpy(buffer.get(), other.buffer.get(), 8192);
    }
};

// Room for 64 cells, the same limit passed to RegisterGroupCells.
struct Cells {
    std::vector<RegisterCell> cells = std::vector<RegisterCell>(64);
    u32 count = 0;
    u32 columns = 0;
    const RegisterCell& operator[](u32 i) const { return cells[i]; }
    // Texts of the cells marked changed, in cell order.
    std::vector<std::string> Changed() const {
        std::vector<std::string> out;
        for (u32 i = 0; i < count; i++)
            if (cells[i].changed) out.push_back(cells[i].text);
        return out;
    }
};

Cells Group(RegisterGroup group, Registers& now, Registers* before = nullptr) {
    Cells cells;
    // With no previous set, the current areas are passed as both, so nothing can compare as
    // changed.
    cells.count = RegisterGroupCells(group, &now.areas, before ? &before->areas : &now.areas, cells.cells.data(), 64,
                                     &cells.columns);
    return cells;
}

TEST(RegisterCells, FirstStopShowsNothingChanged) {
    Registers r(true, false);
    r.c()->Rax = 0x1111111111111111;
    r.c()->Rip = 0x140001000;
    for (u32 g = 0; g < kRegisterGroupCount; g++) EXPECT_TRUE(Group(static_cast<RegisterGroup>(g), r).Changed().empty()) << g;
    Cells rip = Group(kRegisterGroupRip, r);
    ASSERT_EQ(rip.count, 1u);
    EXPECT_STREQ(rip[0].text, "RIP: 0000000140001000");
}

TEST(RegisterCells, AStepThatChangesRaxAndRipMarksExactlyThose) {
    Registers before(true, false), after(true, false);
    before.c()->Rax = 5;
    before.c()->Rip = 0x140001000;
    before.c()->EFlags = 0x246;
    after.CopyFrom(before);
    after.c()->Rax = 0x77;
    after.c()->Rip = 0x14000100A;
    std::vector<std::string> changed;
    for (u32 g = 0; g < kRegisterGroupCount; g++) {
        // Changed texts are gathered group by group in group order, which puts RIP's cell before
        // RAX's.
        for (const std::string& text : Group(static_cast<RegisterGroup>(g), after, &before).Changed()) changed.push_back(text);
    }
    EXPECT_EQ(changed, (std::vector<std::string>{"RIP: 000000014000100A", "RAX: 0000000000000077"}));
    Cells general = Group(kRegisterGroupGeneral, after, &before);
    // Sixteen general registers in four columns; the first three characters name the register, and
    // R8 and R9 are padded to three with a leading space.
    EXPECT_EQ(general.columns, 4u);
    ASSERT_EQ(general.count, 16u);
    const char* order[] = {"RAX", "RBX", "RCX", "RDX", "RSI", "RDI", " R8", " R9",
                           "R10", "R11", "R12", "R13", "R14", "R15", "RSP", "RBP"};
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(std::string(general[i].text, 3), order[i]) << i;
}

TEST(RegisterCells, FlagsDigitsTooltipsAndRoundingControl) {
    Registers before(false, false), after(false, false);
    before.c()->EFlags = 0x800 | 0x40 | 0x1;  // OF ZF CF
    before.c()->MxCsr = 0x1F80 | 0x4000;      // masks, RC = 10
    after.CopyFrom(before);
    // EFLAGS gives seven name cells and then seven digit cells in seven columns, so digit i sits
    // in cell 7 + i.
    Cells eflags = Group(kRegisterGroupEflags, after, &before);
    ASSERT_EQ(eflags.count, 14u);
    EXPECT_EQ(eflags.columns, 7u);
    const char* names[] = {"OF", "DF", "SF", "ZF", "AF", "PF", "CF"};
    // Each one-bit digit is followed by a space.
    const char* values[] = {"1 ", "0 ", "0 ", "1 ", "0 ", "0 ", "1 "};
    for (u32 i = 0; i < 7; i++) {
        EXPECT_STREQ(eflags[i].text, names[i]);
        EXPECT_STREQ(eflags[7 + i].text, values[i]) << names[i];
    }
    EXPECT_STREQ(eflags[4].tooltip, "Auxillary Carry Flag");
    Cells mxcsr = Group(kRegisterGroupMxcsr, after, &before);
    // MXCSR gives 15 name cells and then 15 value cells, so RC's name at 1 pairs with its value at
    // 16; the value 0x4000 sets bit 14 but not bit 13, giving "10".
    ASSERT_EQ(mxcsr.count, 30u);
    EXPECT_STREQ(mxcsr[1].text, "RC");
    EXPECT_STREQ(mxcsr[16].text, "10") << "RC: bit 14 then bit 13";
    for (u32 i = 15; i < 30; i++) {
        if (i != 16) EXPECT_EQ(mxcsr[i].text[1], ' ') << "every other value has a trailing space";
    }
    // Bit 13 alone changes: RC is marked.
    after.c()->MxCsr ^= 0x2000;
    mxcsr = Group(kRegisterGroupMxcsr, after, &before);
    // Flipping bit 13 turns RC from "10" into "11", the only cell that differs from the previous
    // set.
    EXPECT_EQ(mxcsr.Changed(), std::vector<std::string>{"11"});
    // The edit covers both RC bits, 13 and 14 (0x6000).
    EXPECT_EQ(mxcsr[16].edit.kind, kRegisterEditBits);
    EXPECT_EQ(mxcsr[16].edit.mask, 0x6000u);
    EXPECT_EQ(mxcsr[16].edit.piece_count, 2) << "MXCSR lives twice in the context";
}

TEST(RegisterCells, VectorsFromTheirAreasAndMissingFeatures) {
    Registers r(true, false);
    // XMM3 gets the bytes 00 to 0F and its upper half 10 to 1F, so every hex group shows which
    // area it came from.
    u64 xmm_low = 0x0706050403020100, xmm_high = 0x0F0E0D0C0B0A0908;
    u64 up_low = 0x1716151413121110, up_high = 0x1F1E1D1C1B1A1918;
    memcpy(r.xmm(3), &xmm_low, 8);
    memcpy(r.xmm(3) + 8, &xmm_high, 8);
    memcpy(r.ymm_upper(3), &up_low, 8);
    memcpy(r.ymm_upper(3) + 8, &up_high, 8);
    Cells sse = Group(kRegisterGroupSse, r);
    EXPECT_EQ(sse.columns, 2u);
    // A 128-bit register prints as its high 64 bits, then its low 64 bits, 16 hex digits each.
    EXPECT_STREQ(sse[3].text, " XMM3: 0F0E0D0C0B0A0908-0706050403020100");
    Cells avx = Group(kRegisterGroupAvx, r);
    ASSERT_EQ(avx.count, 16u);
    // YMM puts the upper-half area's two groups before the XMM's two.
    EXPECT_STREQ(avx[3].text, " YMM3: 1F1E1D1C1B1A1918-1716151413121110-0F0E0D0C0B0A0908-0706050403020100");
    char edit[160];
    // The edit text is compared with the cell's text past its 7-character " YMM3: " label.
    RegisterEditText(&r.areas, &avx[3].edit, edit, sizeof(edit));
    EXPECT_EQ(std::string(avx[3].text + 7), edit) << "an edit starts from the value shown";
    Cells avx512 = Group(kRegisterGroupAvx512, r);
    // Without AVX-512 areas the group is one message cell with no edit.
    ASSERT_EQ(avx512.count, 1u);
    EXPECT_STREQ(avx512[0].text, "AVX-512 Feature Set not supported on this processor");
    EXPECT_EQ(avx512[0].edit.kind, kRegisterEditNone);

    Registers plain(false, false);
    EXPECT_STREQ(Group(kRegisterGroupAvx, plain)[0].text, "AVX Feature Set not supported on this processor");
    // With the SSE pointer cleared the SSE group falls back to its message cell as well.
    plain.areas.sse = nullptr;
    EXPECT_STREQ(Group(kRegisterGroupSse, plain)[0].text, "SSE Feature Set not supported on this processor");
    // A previous set without the AVX area compares the upper halves against the current ones.
    Registers previous(false, false);
    previous.CopyFrom(r);
    EXPECT_TRUE(Group(kRegisterGroupAvx, r, &previous).Changed().empty());
    // Flipping one bit of the previous XMM3 marks exactly one YMM cell changed.
    previous.xmm(3)[0] ^= 1;
    EXPECT_EQ(Group(kRegisterGroupAvx, r, &previous).Changed().size(), 1u);
}

TEST(RegisterCells, Avx512ComposesThreeAreasAndTheMasks) {
    Registers r(true, true);
    // ZMM1 is built from three areas: bytes 0–15 from XMM1, 16–31 from its YMM upper half, and
    // 32–63 from the ZMM upper area at 32 bytes per register.
    r.xmm(1)[0] = 0x01;
    r.ymm_upper(1)[0] = 0x02;
    static_cast<u8*>(r.areas.avx512_upper_zmm)[32 * 1] = 0x03;
    static_cast<u8*>(r.areas.avx512_zmm16_31)[64 * 2 + 63] = 0xAB;  // ZMM18's top byte
    // Only the low 16 bits are shown: 0x12345 gives 0x2345, which is 9029.
    u64 k5 = 0x12345;
    memcpy(static_cast<u8*>(r.areas.opmask) + 8 * 5, &k5, 8);
    Cells cells = Group(kRegisterGroupAvx512, r);
    // 32 ZMM cells followed by 8 mask cells, so K5 is cell 37.
    ASSERT_EQ(cells.count, 40u);
    // The 64 bytes print as eight 64-bit groups, most significant first, which puts 03, 02 and 01
    // at the ends of the fifth, sixth and eighth groups.
    EXPECT_STREQ(cells[1].text, " ZMM1: 0000000000000000-0000000000000000-0000000000000000-0000000000000003-"
                                "0000000000000000-0000000000000002-0000000000000000-0000000000000001");
    // The first group, right after the label, holds ZMM18's top 64 bits, led by its top byte AB.
    EXPECT_EQ(std::string(cells[18].text).substr(7, 16), "AB00000000000000");
    EXPECT_STREQ(cells[32 + 5].text, "   K5: 9029") << "the low 16 bits";
    // ZMM0–15 edit across three areas, ZMM16–31 within their one area.
    EXPECT_EQ(cells[1].edit.piece_count, 3);
    EXPECT_EQ(cells[18].edit.piece_count, 1);
}

// In an area narrower than four general-purpose cells, the columns keep the width of their widest cell
// and the window scrolls sideways, so that no value is cut off.
TEST(RegistersWindowDraw, NarrowAreaScrollsInsteadOfClippingTheColumns) {
    ImGuiHarness gui;
    Registers r(true, false);
    r.c()->Rax = 0x123456789ABCDEF0;
    RegistersWindowState state = {};
    state.ShowWnd = 1;
    // RIP draws without columns, which is why only three column sets are expected below.
    state.ShowRIP = state.ShowGeneralPurposeRegs = state.ShowEFLAGS = state.ShowSegmentRegs = 1;
    auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        // 360 pixels wide, narrower than four general-purpose cells.
        ImGui::SetNextWindowSize(ImVec2(360.0f, 400.0f));
        // The horizontal-scrollbar flag lets content wider than the window scroll instead of being
        // cut.
        ImGui::Begin("Registers", nullptr, ImGuiWindowFlags_HorizontalScrollbar);
        DrawRegistersWindow(&state, &r.areas, &r.areas, nullptr);
        ImGui::End();
    };
    // The library derives scroll limits and column offsets from earlier frames, so several frames
    // are drawn before anything is checked.
    gui.Frames(4, draw);
    ImGuiWindow* window = ImGuiHarness::Window("Registers");
    ASSERT_NE(window, nullptr);
    EXPECT_GT(window->ScrollMax.x, 0.0f) << "the window scrolls sideways";
    // Each group's columns, as the library keeps them for the window in drawing order, against the
    // group's widest cell.
    const char* widest[] = {"RAX: 123456789ABCDEF0", "OF", " CS: 0000"};
    ASSERT_EQ(window->ColumnsStorage.Size, 3) << "the general-purpose, EFLAGS and segment groups";
    for (int g = 0; g < 3; g++) {
        const ImGuiOldColumns& columns = window->ColumnsStorage[g];
        const float cell = ImGui::CalcTextSize(widest[g]).x;
        for (int i = 0; i < columns.Count; i++) {
            // Column offsets are normalized, so each width is the offset difference scaled by the
            // span between OffMinX and OffMaxX.
            float width = (columns.Columns[i + 1].OffsetNorm - columns.Columns[i].OffsetNorm) *
                          (columns.OffMaxX - columns.OffMinX);
            EXPECT_GE(width, cell) << widest[g] << ": column " << i << " of " << columns.Count;
        }
    }
}

}  // namespace
