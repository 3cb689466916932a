// Def-range records: each kind's fields, the code it covers with its gaps, and damaged records
// (short, running past their bytes, gap lists that do not fill the record) read as errors.
#include <gtest/gtest.h>

#include <algorithm>

#include "foundation/result_codes.h"
#include "pdb_builder.h"
#include "symbols/codeview.h"
#include "symbols/defrange.h"

namespace {

struct Gap {
    u16 offset;
    u16 length;
};

// A record of the kind: its fixed fields, then (for all but the full-scope kind) the range
// {offset, section, length} and the gaps. The length field says what was written unless `length`
// says otherwise.
Bytes record(u16 kind, const Bytes& fields, u32 start, u16 section, u16 length, const std::vector<Gap>& gaps,
             int length_field = -1) {
    Bytes b;
    put_u16(b, 0);
    put_u16(b, kind);
    b.insert(b.end(), fields.begin(), fields.end());
    if (kind != S_DEFRANGE_FRAMEPOINTER_REL_FULL_SCOPE) {
        put_u32(b, start);
        put_u16(b, section);
        put_u16(b, length);
        for (const Gap& g : gaps) {
            put_u16(b, g.offset);
            put_u16(b, g.length);
        }
    }
    set_u16(b, 0, static_cast<u16>(length_field >= 0 ? length_field : static_cast<int>(b.size()) - 2));
    return b;
}

Bytes fields_u16_u16(u16 a, u16 b) {
    Bytes f;
    put_u16(f, a);
    put_u16(f, b);
    return f;
}
Bytes fields_i32(i32 v) {
    Bytes f;
    put_u32(f, static_cast<u32>(v));
    return f;
}

TEST(DefRange, EachKindsFields) {
    DefRange r;
    Bytes reg = record(S_DEFRANGE_REGISTER, fields_u16_u16(kCvRegisterRbx, 0), 0x100, 1, 0x20, {});
    ASSERT_EQ(defrange_read(reg.data(), static_cast<u32>(reg.size()), &r), kResultOk);
    EXPECT_EQ(r.where, static_cast<u32>(kDefRangeInRegister));
    EXPECT_EQ(r.cv_register, kCvRegisterRbx);
    EXPECT_EQ(r.start, 0x100u);
    EXPECT_EQ(r.section, 1);
    EXPECT_EQ(r.length, 0x20);
    EXPECT_EQ(r.gap_count, 0u);
    EXPECT_FALSE(r.full_scope);

    Bytes frame = record(S_DEFRANGE_FRAMEPOINTER_REL, fields_i32(-24), 0x10, 2, 4, {{1, 1}});
    ASSERT_EQ(defrange_read(frame.data(), static_cast<u32>(frame.size()), &r), kResultOk);
    EXPECT_EQ(r.where, static_cast<u32>(kDefRangeFrameRelative));
    EXPECT_EQ(r.offset, -24);
    EXPECT_EQ(r.gap_count, 1u);

    // A part: register, "may have no name", then the byte offset in its low 12 bits.
    Bytes part_fields = fields_u16_u16(kCvRegisterRsi, 1);
    put_u32(part_fields, 0xFFFFF000u | 4);
    Bytes part = record(S_DEFRANGE_SUBFIELD_REGISTER, part_fields, 0x200, 1, 8, {});
    ASSERT_EQ(defrange_read(part.data(), static_cast<u32>(part.size()), &r), kResultOk);
    EXPECT_EQ(r.where, static_cast<u32>(kDefRangePartInRegister));
    EXPECT_EQ(r.cv_register, kCvRegisterRsi);
    EXPECT_EQ(r.part_offset, 4u);
    EXPECT_EQ(r.start, 0x200u);

    Bytes full = record(S_DEFRANGE_FRAMEPOINTER_REL_FULL_SCOPE, fields_i32(40), 0, 0, 0, {});
    ASSERT_EQ(full.size(), 8u);
    ASSERT_EQ(defrange_read(full.data(), static_cast<u32>(full.size()), &r), kResultOk);
    EXPECT_EQ(r.where, static_cast<u32>(kDefRangeFrameRelative));
    EXPECT_EQ(r.offset, 40);
    EXPECT_TRUE(r.full_scope);

    // Register, flags (the offset in the value in bits 4-15), then the offset from the register.
    Bytes rel_fields = fields_u16_u16(kCvRegisterRsp, 8 << 4);
    put_u32(rel_fields, 0x30);
    Bytes rel = record(S_DEFRANGE_REGISTER_REL, rel_fields, 0x300, 1, 16, {{2, 2}, {8, 1}});
    ASSERT_EQ(defrange_read(rel.data(), static_cast<u32>(rel.size()), &r), kResultOk);
    EXPECT_EQ(r.where, static_cast<u32>(kDefRangeRegisterRelative));
    EXPECT_EQ(r.cv_register, kCvRegisterRsp);
    EXPECT_EQ(r.offset, 0x30);
    EXPECT_EQ(r.part_offset, 8u);
    EXPECT_EQ(r.gap_count, 2u);
}

// Which addresses a range with two gaps covers: its start, not its end, never a gap, never another
// section.
TEST(DefRange, CoverageHonoursGaps) {
    Bytes b = record(S_DEFRANGE_REGISTER, fields_u16_u16(kCvRegisterRdi, 0), 0x1000, 1, 0x20, {{4, 2}, {0x10, 0x30}});
    DefRange r;
    ASSERT_EQ(defrange_read(b.data(), static_cast<u32>(b.size()), &r), kResultOk);
    struct Case {
        u16 section;
        u32 offset;
        bool covered;
    } cases[] = {
        {1, 0xFFF, false},  {1, 0x1000, true},  {1, 0x1003, true},  {1, 0x1004, false}, {1, 0x1005, false},
        {1, 0x1006, true},  {1, 0x100F, true},  {1, 0x1010, false}, {1, 0x101F, false}, {1, 0x1020, false},
        {2, 0x1000, false}, {0, 0x1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(defrange_covers(&r, c.section, c.offset), c.covered) << c.section << ":" << std::hex << c.offset;

    // An empty range covers nothing; a full-scope record everything.
    Bytes empty = record(S_DEFRANGE_REGISTER, fields_u16_u16(kCvRegisterRdi, 0), 0x1000, 1, 0, {});
    ASSERT_EQ(defrange_read(empty.data(), static_cast<u32>(empty.size()), &r), kResultOk);
    EXPECT_FALSE(defrange_covers(&r, 1, 0x1000));
    Bytes full = record(S_DEFRANGE_FRAMEPOINTER_REL_FULL_SCOPE, fields_i32(8), 0, 0, 0, {});
    ASSERT_EQ(defrange_read(full.data(), static_cast<u32>(full.size()), &r), kResultOk);
    EXPECT_TRUE(defrange_covers(&r, 1, 0x1234));
}

// Damaged records are errors, read within the bytes given (the test's buffers are exactly as long
// as the bytes handed over, so a read past them shows under a memory checker and in the results).
TEST(DefRange, DamagedRecordsAreErrors) {
    Bytes good_fields = fields_u16_u16(kCvRegisterRbx, 0);
    Bytes rel_fields = fields_u16_u16(kCvRegisterRsp, 0);
    put_u32(rel_fields, 8);
    struct Case {
        const char* what;
        Bytes bytes;
        u32 available; // 0: the bytes' size
        u32 result;
    } cases[] = {
        {"whole", record(S_DEFRANGE_REGISTER, good_fields, 0x10, 1, 4, {{1, 1}}), 0, kResultOk},
        {"gap list cut in the middle of an entry", record(S_DEFRANGE_REGISTER, good_fields, 0x10, 1, 4, {{1, 1}}, 16),
         0, kResultMalformedPdb},
        {"length says more gaps than the bytes hold", record(S_DEFRANGE_REGISTER, good_fields, 0x10, 1, 4, {{1, 1}}, 22),
         0, kResultMalformedPdb},
        {"length far past the bytes", record(S_DEFRANGE_REGISTER, good_fields, 0x10, 1, 4, {}, 0xFFFF), 0,
         kResultMalformedPdb},
        {"too short for its range", record(S_DEFRANGE_REGISTER, good_fields, 0x10, 1, 4, {}, 10), 0,
         kResultMalformedPdb},
        {"register-relative without its range", record(S_DEFRANGE_REGISTER_REL, rel_fields, 0x10, 1, 4, {}, 14), 0,
         kResultMalformedPdb},
        {"part without its offset", record(S_DEFRANGE_SUBFIELD_REGISTER, good_fields, 0x10, 1, 4, {}, 6), 0,
         kResultMalformedPdb},
        {"full scope without its offset", record(S_DEFRANGE_FRAMEPOINTER_REL_FULL_SCOPE, Bytes{1, 2}, 0, 0, 0, {}), 0,
         kResultMalformedPdb},
        {"fewer bytes than a header", record(S_DEFRANGE_REGISTER, good_fields, 0x10, 1, 4, {}), 3,
         kResultMalformedPdb},
        {"program-evaluated location", record(S_DEFRANGE, Bytes{0, 0, 0, 0}, 0x10, 1, 4, {}), 0, kResultBadArgument},
        {"not a def range", record(S_LOCAL, good_fields, 0x10, 1, 4, {}), 0, kResultMalformedPdb},
    };
    for (const Case& c : cases) {
        u32 available = c.available ? c.available : static_cast<u32>(c.bytes.size());
        // Only the bytes handed over exist: a copy of exactly that many.
        Bytes exact(c.bytes.begin(), c.bytes.begin() + std::min<size_t>(available, c.bytes.size()));
        DefRange r;
        EXPECT_EQ(defrange_read(exact.data(), available, &r), c.result) << c.what;
        if (c.result != kResultOk) {
            EXPECT_FALSE(defrange_covers(&r, 1, 0x10)) << c.what << ": a failed read covers nothing";
        }
    }
    DefRange r;
    EXPECT_EQ(defrange_read(nullptr, 16, &r), kResultMalformedPdb);
}

} // namespace
