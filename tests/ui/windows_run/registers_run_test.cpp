// The Registers window on real stops: known values in every group, the vector registers Wine
// provides, a single step that changes exactly RIP and RAX, and edits the target runs on with.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/breakpoints/stepping.h"
#include "ui/tool_windows/registers_window.h"
#include "windows_run_fixture.h"

namespace {

class RegistersRunTest : public WindowsRunTest {
protected:
    // Reads the current thread's registers into now and its previous registers into before; when
    // the engine has no previous set, before becomes a copy of now, so a comparison then flags
    // nothing. Returns false if there is no current thread or its registers cannot be read.
    bool Current(RegisterAreas* now, RegisterAreas* before, ThreadRecord** thread) {
        if (engine_get_current_thread(app->engine, thread) != 0) return false;
        if (engine_get_registers(app->engine, *thread, now) != 0) return false;
        if (engine_get_previous_registers(app->engine, *thread, before) != 0) *before = *now;
        return true;
    }
    // Fills at most 64 cells of one group and shrinks the vector to the count RegisterGroupCells
    // returns; the column count it reports is dropped.
    std::vector<RegisterCell> Cells(RegisterGroup group, const RegisterAreas* now, const RegisterAreas* before) {
        std::vector<RegisterCell> cells(64);
        u32 columns = 0;
        cells.resize(RegisterGroupCells(group, now, before, cells.data(), 64, &columns));
        return cells;
    }
    // Collects the text of every flagged cell, group by group and cell by cell, so the result's
    // order follows the groups' order; the step test relies on RIP coming before RAX.
    std::vector<std::string> Changed(const RegisterAreas* now, const RegisterAreas* before) {
        std::vector<std::string> changed;
        for (u32 g = 0; g < kRegisterGroupCount; g++)
            for (const RegisterCell& c : Cells(static_cast<RegisterGroup>(g), now, before))
                if (c.changed) changed.push_back(c.text);
        return changed;
    }
};

// Uses engine_registers.exe's first stop, with now passed as both current and previous, so no cell
// can be flagged changed and only the texts are checked; the indexes follow the cell layout
// RegisterGroupCells produces for each group.
TEST_F(RegistersRunTest, KnownValuesVectorsOfThisMachineAndNoChangeAtTheFirstStop) {
    ASSERT_TRUE(Launch("engine_registers.exe"));
    ASSERT_TRUE(ContinueToStop());
    RegisterAreas now = {}, before = {};
    ThreadRecord* thread = nullptr;
    ASSERT_TRUE(Current(&now, &before, &thread));
    // Comparing a register set with itself must flag no cell in any group.
    EXPECT_TRUE(Changed(&now, &now).empty());
    std::vector<RegisterCell> general = Cells(kRegisterGroupGeneral, &now, &now);
    ASSERT_EQ(general.size(), 16u);
    EXPECT_STREQ(general[0].text, "RAX: 1111111111111111");
    EXPECT_STREQ(general[2].text, "RCX: 2222222222222222");
    EXPECT_STREQ(general[7].text, " R9: 0909090909090909");
    std::vector<RegisterCell> mxcsr = Cells(kRegisterGroupMxcsr, &now, &now);
    EXPECT_STREQ(mxcsr[15].text, "0 ") << "FTZ";
    EXPECT_STREQ(mxcsr[16].text, "11") << "round toward zero: RC = 11";
    std::vector<RegisterCell> sse = Cells(kRegisterGroupSse, &now, &now);
    EXPECT_STREQ(sse[1].text, " XMM1: 1F1E1D1C1B1A1918-1716151413121110");
    std::vector<RegisterCell> avx = Cells(kRegisterGroupAvx, &now, &now);
    // Which AVX text is expected depends on whether the stopped thread's registers carry AVX state
    // on this machine.
    if (now.avx) {
        EXPECT_STREQ(avx[2].text, " YMM2: 3F3E3D3C3B3A3938-3736353433323130-2F2E2D2C2B2A2928-2726252423222120");
    } else {
        EXPECT_STREQ(avx[0].text, "AVX Feature Set not supported on this processor");
    }
    std::vector<RegisterCell> avx512 = Cells(kRegisterGroupAvx512, &now, &now);
    // Without the upper ZMM state the whole group is a single message cell; with it, nothing in
    // this group is checked.
    if (!now.avx512_upper_zmm) {
        ASSERT_EQ(avx512.size(), 1u);
        EXPECT_STREQ(avx512[0].text, "AVX-512 Feature Set not supported on this processor");
    }
}

TEST_F(RegistersRunTest, AStepChangesExactlyRipAndRaxAndEditsTakeEffect) {
    ASSERT_TRUE(Launch("win_edits.exe", "step"));
    ASSERT_TRUE(ContinueToStop());  // at step_probe's own breakpoint
    // The first step only passes the program's breakpoint instruction; the second runs movabs.
    for (int step = 0; step < 2; step++) {
        ASSERT_EQ(engine_step_into_by_instruction(app->engine), 0u);
        ASSERT_TRUE(AwaitRepublishedStop());
        // Beyond the republished stop event, the run itself must confirm it is stopped before the
        // next step.
        ASSERT_TRUE(run->wait_stopped() >= 0);
    }
    RegisterAreas now = {}, before = {};
    ThreadRecord* thread = nullptr;
    ASSERT_TRUE(Current(&now, &before, &thread));
    std::vector<std::string> changed = Changed(&now, &before);
    // On failure, prints both RIP values, both RAX values and the last stop reason in hex.
    ASSERT_EQ(changed.size(), 2u) << std::hex << now.context->Rip << " " << before.context->Rip << " " << now.context->Rax
                                  << " " << before.context->Rax << " reason " << last_stop_reason;
    EXPECT_EQ(changed[0].substr(0, 5), "RIP: ");
    EXPECT_EQ(changed[1], "RAX: 0000000000000077");

    // Edits: RAX as text, the carry flag toggled; the program reports what it ran on with.
    std::vector<RegisterCell> general = Cells(kRegisterGroupGeneral, &now, &before);
    // "4D2" is hex for 1234, the decimal value the program later prints as rax.
    EXPECT_EQ(RegisterWriteEdit(app->engine, thread, &now, &general[0].edit, "4D2"), 0u);
    EXPECT_EQ(now.context->Rax, 0x4D2u);
    // A text that is not hex returns 1 and leaves RAX at 0x4D2 from the previous edit.
    EXPECT_EQ(RegisterWriteEdit(app->engine, thread, &now, &general[0].edit, "xyz"), 1u) << "not hex: nothing written";
    EXPECT_EQ(now.context->Rax, 0x4D2u);
    std::vector<RegisterCell> eflags = Cells(kRegisterGroupEflags, &now, &before);
    // Carry is bit 0 of EFlags.
    u32 carry_before = now.context->EFlags & 1;
    // The cell at 7 + 6 is the one this test treats as the carry flag; a null text toggles it
    // rather than setting a value.
    EXPECT_EQ(RegisterWriteEdit(app->engine, thread, &now, &eflags[7 + 6].edit, nullptr), 0u);
    EXPECT_EQ(now.context->EFlags & 1, carry_before ^ 1);
    // The register write makes the engine republish the stop, which has to be consumed before
    // running on.
    ASSERT_TRUE(AwaitRepublishedStop());
    ASSERT_NE(RunToExit(), ~0u);
    EXPECT_EQ(Printed("rax"), 1234u);
    EXPECT_EQ(Printed("carry"), static_cast<u64>(carry_before ^ 1));
}

}  // namespace
