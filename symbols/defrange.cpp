#include "symbols/defrange.h"

#include "foundation/result_codes.h"
#include "symbols/codeview.h"

namespace {

// Where each kind's fixed fields end and its address range starts (0: no range).
struct Layout {
    u16 kind;
    u32 range_at;
    u32 fixed_size;
};

constexpr u32 kRangeBytes = 8;  // u32 offset, u16 section, u16 length
constexpr u32 kGapBytes = 4;    // u16 offset from the range's start, u16 length

const Layout kLayouts[] = {
    {S_DEFRANGE_REGISTER, 8, 16},
    {S_DEFRANGE_FRAMEPOINTER_REL, 8, 16},
    {S_DEFRANGE_SUBFIELD_REGISTER, 12, 20},
    {S_DEFRANGE_FRAMEPOINTER_REL_FULL_SCOPE, 0, 8},
    {S_DEFRANGE_REGISTER_REL, 12, 20},
};

// The register-relative kind keeps the offset inside the value in bits 4-15 of its flags.
constexpr u32 kRegisterRelPartShift = 4;
// The part-in-register kind keeps it in the low 12 bits of a 32-bit field.
constexpr u32 kPartOffsetMask = 0xFFF;

}  // namespace

bool defrange_is_kind(u16 kind) { return kind >= S_DEFRANGE && kind <= S_DEFRANGE_REGISTER_REL; }

u32 defrange_read(const u8* record, u32 available, DefRange* out) {
    *out = DefRange{};
    if (!record || available < 4) return kResultMalformedPdb;
    u32 size = cv_record_size(record);
    if (size > available) return kResultMalformedPdb;
    u16 kind = cv_record_kind(record);
    const Layout* layout = nullptr;
    for (const Layout& l : kLayouts) {
        if (l.kind == kind) layout = &l;
    }
    if (!layout) return defrange_is_kind(kind) ? kResultBadArgument : kResultMalformedPdb;
    if (size < layout->fixed_size) return kResultMalformedPdb;

    switch (kind) {
    case S_DEFRANGE_REGISTER:
        out->where = kDefRangeInRegister;
        out->cv_register = cv_read_u16(record + 4);
        break;
    case S_DEFRANGE_FRAMEPOINTER_REL:
    case S_DEFRANGE_FRAMEPOINTER_REL_FULL_SCOPE:
        out->where = kDefRangeFrameRelative;
        out->offset = static_cast<i32>(cv_read_u32(record + 4));
        break;
    case S_DEFRANGE_SUBFIELD_REGISTER:
        out->where = kDefRangePartInRegister;
        out->cv_register = cv_read_u16(record + 4);
        out->part_offset = cv_read_u32(record + 8) & kPartOffsetMask;
        break;
    default:  // S_DEFRANGE_REGISTER_REL
        out->where = kDefRangeRegisterRelative;
        out->cv_register = cv_read_u16(record + 4);
        out->part_offset = cv_read_u16(record + 6) >> kRegisterRelPartShift;
        out->offset = static_cast<i32>(cv_read_u32(record + 8));
        break;
    }
    if (layout->range_at == 0) {
        // Nothing follows the offset but padding.
        out->full_scope = 1;
        return kResultOk;
    }
    const u8* range = record + layout->range_at;
    out->start = cv_read_u32(range);
    out->section = cv_read_u16(range + 4);
    out->length = cv_read_u16(range + 6);
    u32 tail = size - (layout->range_at + kRangeBytes);
    if (tail % kGapBytes != 0) {
        *out = DefRange{}; // a damaged record covers nothing
        return kResultMalformedPdb;
    }
    out->gap_count = tail / kGapBytes;
    out->gaps = out->gap_count ? range + kRangeBytes : nullptr;
    return kResultOk;
}

bool defrange_covers(const DefRange* range, u16 section, u32 offset) {
    if (range->full_scope) return true;
    if (section == 0 || range->section != section || offset < range->start) return false;
    u32 into = offset - range->start;
    if (into >= range->length) return false;
    for (u32 i = 0; i < range->gap_count; i++) {
        u32 gap_start = cv_read_u16(range->gaps + i * kGapBytes);
        u32 gap_length = cv_read_u16(range->gaps + i * kGapBytes + 2);
        if (into >= gap_start && into - gap_start < gap_length) return false;
    }
    return true;
}
