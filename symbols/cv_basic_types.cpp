/*
 * Answers questions about CodeView basic type indices from fixed data. Two name columns share one
 * ascending table that is searched by bisection. A bit test decides the pointer set, and switches
 * give sign, integral-ness and size. Both name lookups fall back to the shared "TBI" string for
 * unlisted indices and for rows whose column is null, so callers always get a non-null name. The
 * size function runs the pointer test before its switch, so every pointer-set index reports 8
 * bytes.
 */
#include "symbols/cv_basic_types.h"

#include <string.h>

namespace {

// One named basic index; a null name means "TBI" in that table.
struct BasicNameRow {
    // The bisection key; rows must stay strictly ascending by it, or lookups miss rows.
    u16 index;
    // The name cv_basic_type_name returns.
    const char* formatter;
    // The name cv_basic_type_display_name returns; it may differ from the formatter column or be
    // null where the formatter has a name.
    const char* display;
};

// Ascending by index, so a lookup can bisect.
const BasicNameRow kBasicNames[] = {
    {0x0000, "notype", "notype"},
    {0x0001, "abs", nullptr},
    {0x0002, "segment", nullptr},
    {0x0003, "void", "void"},
    {0x0007, "not translated by cvpack", nullptr},
    {0x0008, "HRESULT", "HRESULT"},
    {0x0010, "signed char", "signed char"},
    {0x0011, "short", "short"},
    {0x0012, "long", "long"},
    {0x0013, "s64", "s64"},
    {0x0014, "octet", "octect"},
    {0x0020, "unsigned char", "unsigned char"},
    {0x0021, "unsigned short", "unsigned short"},
    {0x0022, "unsigned long", "unsigned long"},
    {0x0023, "u64", "u64"},
    {0x0024, "unsigned octet", "unsigned octect"},
    {0x0030, "b8", "b8"},
    {0x0031, "b16", "b16"},
    {0x0032, "b32", "b32"},
    {0x0033, "b64", "b64"},
    {0x0040, "float", "float"},
    {0x0041, "double", "double"},
    {0x0042, "f80", nullptr},
    {0x0068, "s8", "s8"},
    {0x0069, "u8", "u8"},
    {0x0070, "char", "char"},
    {0x0071, "wchar_t", "wchar_t"},
    {0x0072, "s16", "s16"},
    {0x0073, "u16", "u16"},
    {0x0074, "int", "int"},
    {0x0075, "unsigned int", "unsigned int"},
    {0x0076, "s64", "s64"},
    {0x0077, "u64", "u64"},
    {0x0078, "s128", "s128"},
    {0x0079, "u128", "u128"},
    {0x007A, "char16", "char16"},
    {0x007B, "char32", "char32"},
    {0x007C, "char8_t", nullptr},
    {0x0103, "void *", nullptr},
    {0x0114, "octet near*", nullptr},
    {0x0124, "unsigned octet near*", nullptr},
    {0x0214, "octet far*", nullptr},
    {0x0224, "unsigned octet far*", nullptr},
    {0x0314, "octet huge*", nullptr},
    {0x0324, "unsigned octet huge*", nullptr},
    {0x0414, "32poct", nullptr},
    {0x0424, "32puoct", nullptr},
    {0x0514, "32pfoct", nullptr},
    {0x0524, "32pfuoct", nullptr},
    {0x0603, "void *", "void *"},
    {0x0608, "HRESULT *", "HRESULT *"},
    {0x0610, "char *", "char *"},
    {0x0611, "short *", "short *"},
    {0x0612, "long *", "long *"},
    {0x0613, "s64 *", "s64 *"},
    {0x0614, nullptr, "octect near*"},
    {0x0620, "unsigned char *", "unsigned char *"},
    {0x0621, "unsigned short *", "unsigned short *"},
    {0x0622, "unsigned long *", "unsigned long *"},
    {0x0623, "u64 *", "u64 *"},
    {0x0624, nullptr, "unsigned octect near*"},
    {0x0630, "b8 *", "b8 *"},
    {0x0631, "b16 *", "b16 *"},
    {0x0632, "b32 *", "b32 *"},
    {0x0633, "b64 *", "b64 *"},
    {0x0640, "float *", "float *"},
    {0x0641, "double *", "double *"},
    {0x0642, "f80 *", nullptr},
    {0x0668, "s8 *", "s8 *"},
    {0x0669, "u8 *", "u8 *"},
    {0x0670, "char *", "char *"},
    {0x0671, "wchar_t *", "wchar_t *"},
    {0x0672, "s16 *", "s16 *"},
    {0x0673, "u16 *", "u16 *"},
    {0x0674, "int *", "int *"},
    {0x0675, "unsigned int *", "unsigned int *"},
    {0x0676, "s64 *", "s64 *"},
    {0x0677, "u64 *", "u64 *"},
    {0x0678, "s128 *", "s128 *"},
    {0x0679, "u128 *", "u128 *"},
    {0x067A, "char16 *", "char16 *"},
    {0x067B, "char32 *", "char32 *"},
};

// Has static storage, so the pointer returned for unlisted indices stays valid for the whole run.
const char kNotListed[] = "TBI";

// Half-open bisection over [lo, hi). Looking up 0x0004 narrows until lo equals hi between the rows
// 0x0003 and 0x0007, and null is returned. An index above 0xFFFF never equals a u16 key and also
// ends in null.
const BasicNameRow* find_name_row(u32 type_index) {
    u32 lo = 0;
    u32 hi = sizeof(kBasicNames) / sizeof(kBasicNames[0]);
    while (lo < hi) {
        u32 mid = (lo + hi) / 2;
        if (kBasicNames[mid].index == type_index) return &kBasicNames[mid];
        if (kBasicNames[mid].index < type_index) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

} // namespace

// 0x0103 is the one index outside mode 6 that counts as a pointer.
bool cv_basic_is_pointer(u32 type_index) {
    if (type_index == 0x0103) return true;
    // The mask alone would pass an index such as 0x10674, whose bits 8-15 are 0x06, and the second
    // test rejects it. For 0x0674 both tests pass and the low byte 0x74 lies in 0x70-0x7B, so it
    // is a pointer; 0x0474 fails the mask.
    if ((type_index & 0xFF00) != 0x0600 || type_index >= 0x1000) return false;
    u32 low = type_index & 0xFF;
    return low == 0x03 || low == 0x08 || (low >= 0x10 && low <= 0x13) || (low >= 0x20 && low <= 0x23) ||
           (low >= 0x30 && low <= 0x33) || (low >= 0x40 && low <= 0x42) || low == 0x68 || low == 0x69 ||
           (low >= 0x70 && low <= 0x7B);
}

// Nothing is checked: 0x0674 gives 0x74 and 0x0103 gives 0x03.
u32 cv_basic_pointee(u32 type_index) { return type_index & 0xFF; }

// Compares the whole index, so pointer indices such as 0x0674 are never signed; only the low-byte
// codes listed here are.
bool cv_basic_is_signed(u32 type_index) {
    switch (type_index) {
    case 0x10: case 0x11: case 0x12: case 0x13: case 0x30: case 0x68: case 0x70:
    case 0x71: case 0x72: case 0x74: case 0x76: case 0x7A: case 0x7B:
        return true;
    default:
        return false;
    }
}

// Also compares the whole index: 0x74 is integral, 0x0674 is not, and floating codes such as 0x40
// are absent.
bool cv_basic_is_integral(u32 type_index) {
    switch (type_index) {
    case 0x08: case 0x10: case 0x11: case 0x12: case 0x13: case 0x20: case 0x21: case 0x22: case 0x23:
    case 0x68: case 0x69: case 0x70: case 0x71: case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: case 0x77:
        return true;
    default:
        return false;
    }
}

// 0x0674 is in the pointer set and gives 8; 0x74 reaches the switch and gives 4; 0x0003 hits
// default and gives 0.
u64 cv_basic_size(u32 type_index) {
    if (cv_basic_is_pointer(type_index)) return 8;
    switch (type_index) {
    case 0x10: case 0x20: case 0x30: case 0x68: case 0x69: case 0x70: case 0x7C:
        return 1;
    case 0x11: case 0x21: case 0x31: case 0x71: case 0x72: case 0x73: case 0x7A:
        return 2;
    case 0x08: case 0x12: case 0x22: case 0x32: case 0x40: case 0x74: case 0x75: case 0x7B:
        return 4;
    case 0x13: case 0x23: case 0x33: case 0x41: case 0x76: case 0x77:
    // These indices have modes 1 to 3, are outside the pointer set, and so reach the switch to
    // take 8 here.
    case 0x0114: case 0x0124: case 0x0214: case 0x0224: case 0x0314: case 0x0324:
        return 8;
    case 0x42:
        return 10;
    case 0x14: case 0x24: case 0x78: case 0x79:
        return 16;
    default:
        return 0;
    }
}

// A listed row with a null formatter, such as 0x0614, still yields "TBI".
const char* cv_basic_type_name(u32 type_index) {
    const BasicNameRow* row = find_name_row(type_index);
    return row && row->formatter ? row->formatter : kNotListed;
}

// The length comes from strlen, so "TBI" gives 3. 0x0001, for example, has a formatter name but a
// null display name, so it shows "TBI".
CvBasicDisplayName cv_basic_type_display_name(u32 type_index) {
    const BasicNameRow* row = find_name_row(type_index);
    const char* text = row && row->display ? row->display : kNotListed;
    return {text, strlen(text)};
}
