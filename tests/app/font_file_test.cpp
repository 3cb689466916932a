// Font files that are not fonts, or damaged ones, must never reach the rasteriser: the font rebuild draws the
// first substitute that loads in their place, else the built-in font, with an Output line; the check itself
// reads nothing outside the file.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/app_frame.h"
#include "app/font_file_check.h"
#include "app/font_substitutes.h"
#include "app/settings_handler.h"
#include "tests/app/app_fixture.h"
#include "tests/app/test_folder.h"

namespace {

using Bytes = std::vector<u8>;

// Writes big-endian and grows the vector to fit; only the low 16 bits of v are kept.
void Put16(Bytes& b, size_t at, u32 v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = (u8)(v >> 8);
    b[at + 1] = (u8)v;
}

// The high half goes first, so Put32 is big-endian too.
void Put32(Bytes& b, size_t at, u32 v) {
    Put16(b, at, v >> 16);
    Put16(b, at + 2, v & 0xFFFF);
}

void Append16(Bytes& b, u32 v) { Put16(b, b.size(), v); }

// The tables of a small TrueType font: 'A' is a composite of glyph 1, 'B' is glyph 1, a square.
struct FontParts {
    // 0x00010000 marks TrueType outlines; the CFF row replaces it with 'OTTO'.
    u32 version = 0x00010000;
    std::vector<std::pair<std::string, Bytes>> tables;
    // Returns the existing table or appends an empty one, so the tables keep the order they were
    // first asked for, which is the directory order in Assemble.
    Bytes& table(const char* tag) {
        for (auto& t : tables)
            if (t.first == tag) return t.second;
        tables.push_back({tag, {}});
        return tables.back().second;
    }
    void remove(const char* tag) {
        for (size_t i = 0; i < tables.size(); i++)
            if (tables[i].first == tag) tables.erase(tables.begin() + (long)i);
    }
};

// The square's outline: one contour of four on-curve points, the coordinates as 16-bit deltas.
Bytes SquareGlyph() {
    // Header: 1 contour, box x 100..500 and y 0..700, last point 3 (so four points), no
    // instructions. Flags of 0x01 are on the curve and leave the short-vector bits clear, so each
    // coordinate is a 16-bit delta. The x deltas 100, +400, 0, -400 give x 100, 500, 500, 100, and
    // the y deltas give 0, 0, 700, 700. That is 34 bytes, padded to 36 because short loca offsets
    // store half the byte offset.
    Bytes g;
    for (u32 v : {1u, 100u, 0u, 500u, 700u, 3u, 0u}) Append16(g, v);  // contours, box, end point, no instructions
    for (int i = 0; i < 4; i++) g.push_back(0x01);
    for (u32 dx : {100u, 400u, 0u, (u32)(u16)-400}) Append16(g, dx);
    for (u32 dy : {0u, 0u, 700u, 0u}) Append16(g, dy);
    g.resize(36);
    return g;
}

// A contour count of -1 marks a composite. Flags 0x0003 say the two arguments are 16-bit words and
// are x and y offsets, here 0 and 0. The glyph is 18 bytes.
Bytes CompositeGlyph(u32 component) {
    Bytes g;
    for (u32 v : {(u32)(u16)-1, 100u, 0u, 500u, 700u}) Append16(g, v);
    for (u32 v : {0x0003u, component, 0u, 0u}) Append16(g, v);  // word arguments as x and y offsets
    return g;
}

FontParts SmallFont() {
    FontParts f;
    Bytes& head = f.table("head");
    // head is 54 bytes, with units per em at 18 and the loca format at 50.
    head.assign(54, 0);
    Put32(head, 0, 0x00010000);
    Put16(head, 18, 1000);  // units per em
    Put16(head, 50, 0);     // short loca offsets
    // hhea: ascender 800 at 4, descender -200 at 6, and 3 long metrics at 34.
    Bytes& hhea = f.table("hhea");
    hhea.assign(36, 0);
    Put32(hhea, 0, 0x00010000);
    Put16(hhea, 4, 800);
    Put16(hhea, 6, (u16)-200);
    Put16(hhea, 34, 3);
    // maxp version 0.5 is the 6-byte form, giving 3 glyphs.
    Bytes& maxp = f.table("maxp");
    Put32(maxp, 0, 0x00005000);
    Put16(maxp, 4, 3);
    // Three long metrics, one per glyph: advance 600, left side bearing 0.
    Bytes& hmtx = f.table("hmtx");
    for (int i = 0; i < 3; i++) {
        Append16(hmtx, 600);
        Append16(hmtx, 0);
    }
    Bytes square = SquareGlyph(), composite = CompositeGlyph(1);
    Bytes& glyf = f.table("glyf");
    glyf.insert(glyf.end(), square.begin(), square.end());
    glyf.insert(glyf.end(), composite.begin(), composite.end());
    Bytes& loca = f.table("loca");
    // Short offsets are halved, so 0, 0, 18, 27 give bytes 0, 0, 36, 54. Glyph 0 is empty, glyph 1
    // is the square at 0..35 and glyph 2 is the composite at 36..53.
    for (u32 v : {0u, 0u, 18u, 27u}) Append16(loca, v);
    // One Unicode subtable of format 4: 'A' -> 2, 'B' -> 1, and the closing segment.
    Bytes& cmap = f.table("cmap");
    // Version 0, one subtable, platform 3 with encoding 1. The subtable's 32-bit offset of 12 is
    // written as two 16-bit halves.
    for (u32 v : {0u, 1u, 3u, 1u}) Append16(cmap, v);
    Append16(cmap, 0);
    Append16(cmap, 12);
    // Format 4, length 40, language 0, segCountX2 6 for 3 segments, search fields 4, 1, 2, then
    // end codes, a pad, start codes, deltas and zero range offsets: 20 values, or 40 bytes. The
    // deltas map 0x41 to 2, 0x42 to 1 and 0xFFFF to (0xFFFF + 1) mod 0x10000 = 0.
    for (u32 v : {4u, 40u, 0u, 6u, 4u, 1u, 2u, 0x41u, 0x42u, 0xFFFFu, 0u, 0x41u, 0x42u, 0xFFFFu,
                  (u32)(u16)(2 - 0x41), (u32)(u16)(1 - 0x42), 1u, 0u, 0u, 0u})
        Append16(cmap, v);
    return f;
}

// The directory takes 12 + 16 * tables bytes, and the table data follows it in order. Each table's
// offset is the file size at the time it is appended, and padding keeps each table on a 4-byte
// boundary.
Bytes Assemble(const FontParts& f) {
    Bytes b;
    Put32(b, 0, f.version);
    Put16(b, 4, (u32)f.tables.size());
    size_t offset = 12 + 16 * f.tables.size();
    b.resize(offset);
    for (size_t i = 0; i < f.tables.size(); i++) {
        size_t record = 12 + 16 * i;
        memcpy(&b[record], f.tables[i].first.data(), 4);
        Put32(b, record + 8, (u32)b.size());
        Put32(b, record + 12, (u32)f.tables[i].second.size());
        b.insert(b.end(), f.tables[i].second.begin(), f.tables[i].second.end());
        while (b.size() % 4) b.push_back(0);
    }
    return b;
}

// The range list is 0x20..0xFF ended by a 0. Size 14 with oversampling 2 by 1 is the same as the
// atlas uses in the guarded test.
FontFileProblem Check(const Bytes& b, float size = 14.0f) {
    static const u16 kLatin1[] = {0x0020, 0x00FF, 0};
    return FontFileCheck(b.data(), b.size(), kLatin1, size, 2, 1);
}

// Where the table is in the assembled font.
size_t TableOffset(const Bytes& font, const char* tag) {
    // The table count is the big-endian u16 at byte 4, and each 16-byte record's offset is at +8.
    // The result is 0 when the tag is absent.
    u32 count = (u32)((font[4] << 8) | font[5]);
    for (u32 i = 0; i < count; i++) {
        const u8* record = &font[12 + 16 * i];
        if (memcmp(record, tag, 4) == 0) return (size_t)((record[8] << 24) | (record[9] << 16) | (record[10] << 8) | record[11]);
    }
    return 0;
}

// A font collection's header: version 1, the number of fonts and the first font's offset.
Bytes CollectionHeader(u32 fonts, u32 first) {
    // Collections start with the 'ttcf' tag. A header used alone is a 16-byte file, so a first
    // font at 0x01000000 lies outside it and a count of 0 names no font.
    Bytes b;
    Put32(b, 0, ('t' << 24) | ('t' << 16) | ('c' << 8) | 'f');
    Put32(b, 4, 0x00010000);
    Put32(b, 8, fonts);
    Put32(b, 12, first);
    return b;
}

// DejaVu Sans Mono, which scripts/setup.sh installs.
Bytes ReadTestFont() {
    // The result is empty when the file cannot be opened, and it is trimmed to the bytes actually
    // read.
    Bytes font;
    HANDLE file = CreateFileA("Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSansMono.ttf", GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return font;
    font.resize(GetFileSize(file, nullptr));
    DWORD read = 0;
    ReadFile(file, font.data(), (DWORD)font.size(), &read, nullptr);
    CloseHandle(file);
    font.resize(read);
    return font;
}

struct BadFont {
    const char* what;
    std::function<Bytes()> make;
    FontFileProblem expected;
};

// The change is applied to a fresh valid font, so each row damages one thing only.
Bytes With(std::function<void(FontParts&)> change) {
    FontParts f = SmallFont();
    change(f);
    return Assemble(f);
}

// The font has seven tables, so its directory ends at 12 + 7 * 16 = 124. The 12-byte header alone,
// a 40-byte cut and half the file all promise table bytes that are not there, which gives
// kFontFileBadDirectory. A head shorter than 54 bytes counts as missing, like a removed hhea or
// loca.
std::vector<BadFont> BadFonts() {
    // Metric rows: head's 50 set to 7 is neither short nor long loca. A descender of 800 against
    // the ascender of 800 leaves a line height of 0. An ascender of 1 with descender 0 leaves
    // 700-unit glyphs on a 1-unit line. hhea's 34 of 0 leaves no long metrics, and 6 hmtx bytes
    // are fewer than 3 * 4. In loca, entry 2 (byte 4) set to 0x4000 points 0x8000 bytes in, far
    // past glyf's 54, and 17 after 18 runs backwards.
    Bytes good = Assemble(SmallFont());
    // cmap offsets count from the table's start: the record's platform is at 4 and its subtable
    // offset at 8. The subtable starts at 12, so rangeShift is at 12 + 12, the end codes at 26 to
    // 30, the start codes at 34 to 38 and the deltas at 40 to 44. Setting 'B's delta at 12 + 30 to
    // 9 - 0x41 maps 'B' to glyph 10 when there are only 3 glyphs. Platform 1 leaves no Windows
    // Unicode map.
    return {
        {"empty", [] { return Bytes(); }, kFontFileEmpty},
        {"a PNG image", [] { return Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13}; }, kFontFileNotAFont},
        {"three bytes", [] { return Bytes{0, 1, 0}; }, kFontFileNotAFont},
        {"the header alone", [good] { return Bytes(good.begin(), good.begin() + 12); }, kFontFileBadDirectory},
        {"cut in its directory", [good] { return Bytes(good.begin(), good.begin() + 40); }, kFontFileBadDirectory},
        {"cut in half", [good] { return Bytes(good.begin(), good.begin() + good.size() / 2); }, kFontFileBadDirectory},
        {"no hhea", [] { return With([](FontParts& f) { f.remove("hhea"); }); }, kFontFileMissingTable},
        {"a short head", [] { return With([](FontParts& f) { f.table("head").resize(40); }); }, kFontFileMissingTable},
        {"no loca", [] { return With([](FontParts& f) { f.remove("loca"); }); }, kFontFileMissingTable},
        {"CFF outlines",
         [] {
             // 'OTTO' with a CFF table and no glyf or loca is named PostScript rather than a
             // missing table.
             return With([](FontParts& f) {
                 f.version = ('O' << 24) | ('T' << 16) | ('T' << 8) | 'O';
                 f.remove("glyf");
                 f.remove("loca");
                 f.table("CFF ") = Bytes{1, 0, 4, 1};
             });
         },
         kFontFilePostScript},
        {"a character map outside its table",
         [] { return With([](FontParts& f) { Put32(f.table("cmap"), 8, 0x7FFFFFF0); }); }, kFontFileBadCharMap},
        {"no Unicode character map", [] { return With([](FontParts& f) { Put16(f.table("cmap"), 4, 1); }); },
         kFontFileBadCharMap},
        {"a binary search that jumps out of the map",
         [] { return With([](FontParts& f) { Put16(f.table("cmap"), 12 + 12, 0xFFFE); }); }, kFontFileBadCharMap},
        {"a character mapped past the last glyph",
         [] { return With([](FontParts& f) { Put16(f.table("cmap"), 12 + 30, (u16)(9 - 0x41)); }); },
         kFontFileBadCharMap},
        {"a group whose glyph number turns negative",
         [] {
             // Only the header and the one record are kept, and the record's encoding becomes 10.
             // A format 12 subtable follows: 28 bytes with one group mapping 0x41 to start glyph
             // 0xFFFFFFF0, which is -16 when read as signed.
             return With([](FontParts& f) {
                 Bytes& cmap = f.table("cmap");
                 cmap.resize(12);
                 Put16(cmap, 6, 10);  // Unicode, full repertoire
                 for (u32 v : {12u, 0u}) Append16(cmap, v);
                 for (u32 v : {28u, 0u, 1u, 0x41u, 0x41u, 0xFFFFFFF0u}) Put32(cmap, cmap.size(), v);
             });
         },
         kFontFileBadCharMap},
        {"no character of Latin-1",
         [] {
             return With([](FontParts& f) {
                 // The two segments' ends and starts moved past Latin-1.
                 for (u32 at : {26u, 34u}) Put16(f.table("cmap"), at, 0x3000);
                 // Both segments now cover only 0x3000 and 0x3001, outside 0x20..0xFF.
                 for (u32 at : {28u, 36u}) Put16(f.table("cmap"), at, 0x3001);
             });
         },
         kFontFileBadCharMap},
        {"an unknown loca format", [] { return With([](FontParts& f) { Put16(f.table("head"), 50, 7); }); },
         kFontFileBadMetrics},
        {"a line height of zero", [] { return With([](FontParts& f) { Put16(f.table("hhea"), 6, 800); }); },
         kFontFileBadMetrics},
        {"no long metrics", [] { return With([](FontParts& f) { Put16(f.table("hhea"), 34, 0); }); },
         kFontFileBadMetrics},
        {"metrics shorter than the glyphs", [] { return With([](FontParts& f) { f.table("hmtx").resize(6); }); },
         kFontFileBadMetrics},
        {"glyph offsets past glyf", [] { return With([](FontParts& f) { Put16(f.table("loca"), 4, 0x4000); }); },
         kFontFileBadGlyph},
        {"glyph offsets backwards", [] { return With([](FontParts& f) { Put16(f.table("loca"), 4, 17); Put16(f.table("loca"), 2, 18); }); },
         kFontFileBadGlyph},
        {"points past the outline",
         [] { return With([](FontParts& f) { Put16(f.table("glyf"), 10, 60); }); }, kFontFileBadGlyph},
        {"instructions past the outline",
         [] { return With([](FontParts& f) { Put16(f.table("glyf"), 12, 0x7000); }); }, kFontFileBadGlyph},
        {"contour ends going backwards",
         [] {
             // glyf offsets: the square's contour count is at 0, xMin at 2, first contour end at
             // 10 and instruction length at 12. The composite starts at 36, with its flags at 46
             // and its component glyph at 48. Here there are two contours whose ends, 3 then 1, go
             // backwards; the other glyf rows set the end to 60, the instructions to 0x7000, xMin
             // to 600 (past xMax 500), the component to glyph 2 itself, and the flags to 0x0023,
             // which asks for another component after the last.
             return With([](FontParts& f) {
                 Bytes& g = f.table("glyf");
                 Put16(g, 0, 2);
                 Put16(g, 10, 3);
                 Put16(g, 12, 1);
             });
         },
         kFontFileBadGlyph},
        {"a last contour of one point off the curve",
         [] {
             // The 36-byte outline replaces the square in place. Its deltas put the third point at
             // y 700 and leave the lone fourth point off the curve.
             return With([](FontParts& f) {
                 Bytes& g = f.table("glyf");
                 // Two contours (points 0-2 and point 3); no instructions; point 3 off the curve.
                 Bytes outline;
                 for (u32 v : {2u, 100u, 0u, 500u, 700u, 2u, 3u, 0u}) Append16(outline, v);
                 for (u8 flag : {1, 1, 1, 0}) outline.push_back(flag);
                 for (u32 v : {100u, 400u, 0u, 0u, 0u, 0u, 700u, 0u}) Append16(outline, v);
                 outline.resize(36);
                 std::copy(outline.begin(), outline.end(), g.begin());
             });
         },
         kFontFileBadGlyph},
        {"a composite made of itself", [] { return With([](FontParts& f) { Put16(f.table("glyf"), 36 + 12, 2); }); },
         kFontFileBadGlyph},
        {"components running past the outline",
         [] { return With([](FontParts& f) { Put16(f.table("glyf"), 36 + 10, 0x0023); }); }, kFontFileBadGlyph},
        {"an upside-down box", [] { return With([](FontParts& f) { Put16(f.table("glyf"), 2, 600); }); },
         kFontFileBadGlyph},
        {"glyphs far larger than the line",
         [] { return With([](FontParts& f) { Put16(f.table("hhea"), 4, 1); Put16(f.table("hhea"), 6, 0); }); },
         kFontFileTooLarge},
        {"a collection whose font lies outside", [] { return CollectionHeader(1, 0x01000000); }, kFontFileBadDirectory},
        {"a collection of no font", [] { return CollectionHeader(0, 16); }, kFontFileNotAFont},
    };
}

// The square and the composite must pass as a plain font and also as the only font of a
// collection.
TEST(FontFileCheck, ASmallFontAndACollectionOfItPass) {
    Bytes font = Assemble(SmallFont());
    EXPECT_EQ(Check(font), kFontFileOk);
    // The same font as the only one of a collection: the table offsets count from the collection's start.
    Bytes ttc = CollectionHeader(1, 16);
    Bytes shifted = font;
    u32 count = (u32)((font[4] << 8) | font[5]);
    // Each record's offset at +8 grows by the 16-byte collection header: the first table moves
    // from 124 to 140.
    for (u32 i = 0; i < count; i++) Put32(shifted, 12 + 16 * i + 8, (u32)TableOffset(font, (const char*)&font[12 + 16 * i]) + 16);
    ttc.insert(ttc.end(), shifted.begin(), shifted.end());
    EXPECT_EQ(Check(ttc), kFontFileOk);
}

TEST(FontFileCheck, EachKindOfBadFontIsNamed) {
    for (const BadFont& bad : BadFonts()) EXPECT_EQ(Check(bad.make()), bad.expected) << bad.what;
}

// Size 216 must pass too. Every prefix cut at a step of 997 bytes, starting with the empty one,
// must be refused.
TEST(FontFileCheck, TheTestFontPassesAndNoShorterPieceOfItDoes) {
    Bytes font = ReadTestFont();
    ASSERT_FALSE(font.empty()) << "fonts-dejavu-core is installed by scripts/setup.sh";
    EXPECT_EQ(Check(font), kFontFileOk);
    EXPECT_EQ(Check(font, 72.0f * 3), kFontFileOk);
    for (size_t cut = 0; cut < font.size(); cut += 997) EXPECT_NE(Check(Bytes(font.begin(), font.begin() + (long)cut)), kFontFileOk) << cut;
}

// A file's bytes at the end of committed memory, with gigabytes of reserved, inaccessible address space after
// and before them: any read outside the file faults at once.
struct GuardedBytes {
    // 8 GiB is reserved with no access, and hold commits whole pages ending at base + kGuard so
    // the bytes end exactly at that boundary. For example, 5000 bytes commit 8192, and the data
    // starts 5000 bytes below the boundary.
    static constexpr u64 kGuard = 4ull << 30;
    u8* base = nullptr;
    u8* committed = nullptr;
    size_t committed_size = 0;
    GuardedBytes() { base = (u8*)VirtualAlloc(nullptr, 2 * kGuard, MEM_RESERVE, PAGE_NOACCESS); }
    ~GuardedBytes() {
        if (base) VirtualFree(base, 0, MEM_RELEASE);
    }
    u8* hold(const Bytes& bytes) {
        // The last file's pages are decommitted first, so only one file's pages are committed at a
        // time.
        if (committed) VirtualFree(committed, committed_size, MEM_DECOMMIT);
        committed_size = (bytes.size() + 4095) & ~(size_t)4095;
        // An empty file still commits one page, so VirtualAlloc gets a size that is not zero.
        if (committed_size == 0) committed_size = 4096;
        committed = (u8*)VirtualAlloc(base + kGuard - committed_size, committed_size, MEM_COMMIT, PAGE_READWRITE);
        if (!committed) return nullptr;
        u8* at = base + kGuard - bytes.size();
        memcpy(at, bytes.data(), bytes.size());
        return at;
    }
};

// Damaged copies of a real font, each checked from guarded memory; those that pass are built into an atlas
// from the same memory. Neither the check nor the rasteriser may fault.
TEST(FontFileCheck, DamagedFontsAreRefusedOrBuiltWithoutAFault) {
    Bytes font = ReadTestFont();
    ASSERT_FALSE(font.empty());
    GuardedBytes guarded;
    ASSERT_NE(guarded.base, nullptr);
    HeadlessImGui gui;
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const char* tags[] = {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf"};
    // A fixed seed gives the same 400 damaged fonts on every run.
    std::mt19937 random(20261213);
    const u8 extremes[] = {0x00, 0xFF, 0x7F, 0x80, 0x01, 0xFE};
    u32 passed = 0, refused = 0;
    for (int round = 0; round < 400; round++) {
        Bytes damaged = font;
        // Kind 0 cuts the file short. Kind 1 hits the first 12 + 16 * 20 = 332 bytes. Kinds 2 to 8
        // hit cmap, head, hhea, hmtx, maxp, loca or glyf in that order, within 2048 bytes of the
        // table's start, or 60000 for glyf.
        u32 kind = random() % 9;
        if (kind == 0) {
            damaged.resize(random() % font.size());
        } else {
            // A few bytes of the directory or of a table the rasteriser reads, near its start.
            size_t begin = kind == 1 ? 0 : TableOffset(font, tags[kind - 2]);
            size_t span = kind == 1 ? 12 + 16 * 20 : kind == 8 ? 60000 : 2048;
            for (u32 n = 1 + random() % 4; n > 0; n--) {
                size_t at = begin + random() % span;
                // Offsets past a short file are skipped. Half of the bytes are random and half are
                // edge values.
                if (at < damaged.size()) damaged[at] = random() % 2 ? (u8)random() : extremes[random() % 6];
            }
        }
        u8* data = guarded.hold(damaged);
        ASSERT_NE(data, nullptr);
        static const u16 kLatin1[] = {0x0020, 0x00FF, 0};
        if (FontFileCheck(data, damaged.size(), kLatin1, 14.0f, 2, 1) != kFontFileOk) {
            refused++;
            continue;
        }
        passed++;
        atlas->Clear();
        ImFontConfig config;
        config.OversampleH = 2;
        config.OversampleV = 1;
        config.FontDataOwnedByAtlas = true;  // read in place, not copied
        ASSERT_NE(atlas->AddFontFromMemoryTTF(data, (int)damaged.size(), 14.0f, &config), nullptr);
        // The rasteriser reads the font here straight from the guarded memory.
        atlas->Build();
        atlas->ConfigData[0].FontDataOwnedByAtlas = false;  // the memory is the test's
        atlas->Clear();
    }
    printf("%u damaged fonts refused, %u built\n", refused, passed);
    // Both counts must pass 20, so the mix of damage reaches both the refusal path and the build
    // path.
    EXPECT_GT(passed, 20u);
    EXPECT_GT(refused, 20u);
}

// Through the program's font rebuild: each bad file falls back to the built-in font with its Output line when
// no substitute is set (the fixture's shell has none), and the atlas builds.
using FontRebuild = AppTest;

// Each row overwrites the same path, and the empty row leaves an empty file. The expected line
// joins the path with FontFileProblemText of the row's problem.
TEST_F(FontRebuild, ABadFontFileFallsBackToTheBuiltInFontWithALine) {
    TestFolder folder;
    for (const BadFont& bad : BadFonts()) {
        std::string path = folder.file("bad.ttf");
        Bytes bytes = bad.make();
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        FontSettingSetPath(&settings->text_font, path.c_str());
        settings->text_font.size = 14;
        hooks.output.clear();
        AppRebuildFonts(app, &g_AppShell, 1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        EXPECT_NE(pixels, nullptr) << bad.what;
        EXPECT_EQ(settings->text_font.font, g_AppShell.default_font) << bad.what;
        ASSERT_EQ(hooks.output.size(), 1u) << bad.what;
        std::string expected = "ERROR: The text font file \"" + path + "\" " + FontFileProblemText(bad.expected) +
                               ". Using default font.\n";
        EXPECT_NE(hooks.output[0].find(expected), std::string::npos) << hooks.output[0];
    }
}

// The good font goes under a UTF-8 name for the text font; the UI font names a missing file. Only
// the missing one gives a line.
TEST_F(FontRebuild, AGoodFontIsUsedAndAMissingOneSaidOnce) {
    TestFolder folder;
    Bytes font = Assemble(SmallFont());
    // A name outside ASCII: the file is read through the wide file functions.
    std::string path = folder.path + "\\Schrift \xC3\xA9\xE5\xAD\x97.ttf";
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide, MAX_PATH);
    // The UTF-8 name is converted to UTF-16 by MultiByteToWideChar, and the file is written
    // through CreateFileW.
    HANDLE file = CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written;
    WriteFile(file, font.data(), (DWORD)font.size(), &written, nullptr);
    CloseHandle(file);
    FontSettingSetPath(&settings->text_font, path.c_str());
    settings->text_font.size = 14;
    std::string missing = folder.file("gone.ttf");
    FontSettingSetPath(&settings->ui_font, missing.c_str());
    settings->ui_font.size = 14;
    AppRebuildFonts(app, &g_AppShell, 1.0f);
    ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
    ASSERT_NE(settings->text_font.font, nullptr);
    EXPECT_NE(settings->text_font.font, g_AppShell.default_font);
    EXPECT_NE(settings->text_font.font->FindGlyphNoFallback('A'), nullptr);
    EXPECT_EQ(settings->ui_font.font, g_AppShell.default_font);
    ASSERT_EQ(hooks.output.size(), 1u);
    EXPECT_NE(hooks.output[0].find("ERROR: Unable to open UI font file \"" + missing + "\". Using default font.\n"),
              std::string::npos);
}

// Both settings name the default font, which is not installed. After two rebuilds there is still
// one line, and it has no ERROR.
TEST_F(FontRebuild, TheMissingDefaultFontIsSaidOncePlainly) {
    SettingsSetDefaultFont(&settings->ui_font);
    SettingsSetDefaultFont(&settings->text_font);
    ASSERT_NE(settings->ui_font.path[0], 0) << "the fonts folder is known";
    for (int rebuild = 0; rebuild < 2; rebuild++) AppRebuildFonts(app, &g_AppShell, 1.0f);
    ASSERT_EQ(hooks.output.size(), 1u);
    EXPECT_EQ(hooks.output[0].find("ERROR"), std::string::npos) << hooks.output[0];
    EXPECT_NE(hooks.output[0].find(std::string("The default font \"") + settings->ui_font.path + "\" is not installed"),
              std::string::npos)
        << hooks.output[0];
}

// The shell's substitutes, tried in order in place of a font that does not load.
void SetSubstitutes(const std::vector<std::string>& paths) {
    // The count is reset first. Each path is copied with snprintf, cut to kSettingsPathSize.
    g_AppShell.font_substitute_count = 0;
    for (const std::string& path : paths) {
        snprintf(g_AppShell.font_substitutes[g_AppShell.font_substitute_count++], kSettingsPathSize, "%s",
                 path.c_str());
    }
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The cases go in order: a choice that loads keeps no substitute; a missing choice skips a missing
// and a bad substitute to reach other; a bad choice takes the first substitute, good; when none
// loads, the built-in font is used.
TEST_F(FontRebuild, AFontThatDoesNotLoadIsDrawnFromTheFirstSubstituteThatLoads) {
    TestFolder folder;
    const std::string good = folder.file("good.ttf"), other = folder.file("other.ttf");
    const std::string bad = folder.file("bad.ttf"), missing = folder.file("missing.ttf");
    WriteBytes(good, Assemble(SmallFont()));
    WriteBytes(other, Assemble(SmallFont()));
    WriteBytes(bad, Bytes{0, 1, 0});
    struct Case {
        const char* what;
        std::string chosen;
        std::vector<std::string> substitutes;
        std::string drawn;  // the substitute drawn; "" = the chosen file, "built-in" = the library's font
        std::string line;   // the Output line's text after the stamp; "" = none
    } cases[] = {
        {"a chosen font that loads is kept", good, {other}, "", ""},
        {"a missing choice: the missing and the bad substitutes are passed over", missing, {missing, bad, other},
         other, "ERROR: Unable to open text font file \"" + missing + "\". Using \"" + other + "\" instead.\n"},
        {"a bad choice", bad, {good, other}, good,
         "ERROR: The text font file \"" + bad + "\" is not a TrueType font. Using \"" + good + "\" instead.\n"},
        {"no substitute loads", missing, {missing, bad}, "built-in",
         "ERROR: Unable to open text font file \"" + missing + "\". Using default font.\n"},
    };
    for (const Case& c : cases) {
        SetSubstitutes(c.substitutes);
        FontSettingSetPath(&settings->text_font, c.chosen.c_str());
        FontSettingSetPath(&settings->ui_font, good.c_str());
        settings->text_font.size = 17;
        hooks.output.clear();
        AppRebuildFonts(app, &g_AppShell, 1.0f);
        ASSERT_TRUE(ImGui::GetIO().Fonts->Build()) << c.what;
        const FontSetting& text = settings->text_font;
        ASSERT_NE(text.font, nullptr) << c.what;
        // The chosen path is never the default font here, so default_missing stays 0.
        EXPECT_EQ(text.default_missing, 0) << c.what;
        if (c.drawn == "built-in") {
            EXPECT_EQ(text.font, g_AppShell.default_font) << c.what;
            EXPECT_EQ(text.substitute, nullptr) << c.what;
        } else {
            EXPECT_NE(text.font, g_AppShell.default_font) << c.what;
            EXPECT_EQ(text.font->FontSize, 17.0f) << c.what;
            EXPECT_NE(text.font->FindGlyphNoFallback('A'), nullptr) << c.what;
            EXPECT_EQ(std::string(text.substitute ? text.substitute : ""), c.drawn) << c.what;
        }
        // The UI font always loads good.ttf, so it never gets a substitute.
        EXPECT_EQ(settings->ui_font.substitute, nullptr) << c.what;
        if (c.line.empty()) {
            EXPECT_TRUE(hooks.output.empty()) << c.what << ": " << (hooks.output.empty() ? "" : hooks.output[0]);
        } else {
            ASSERT_EQ(hooks.output.size(), 1u) << c.what;
            EXPECT_NE(hooks.output[0].find(c.line), std::string::npos) << c.what << ": " << hooks.output[0];
        }
    }
}

// The list starts with the missing default path itself, then a missing file, then good. Both fonts
// must end on good with default_missing set, and two rebuilds give one line without ERROR.
TEST_F(FontRebuild, TheMissingDefaultFontIsReplacedWithoutAnErrorAndSaidOnce) {
    TestFolder folder;
    const std::string good = folder.file("mono.ttf");
    WriteBytes(good, Assemble(SmallFont()));
    SettingsSetDefaultFont(&settings->ui_font);
    SettingsSetDefaultFont(&settings->text_font);
    ASSERT_NE(settings->ui_font.path[0], 0) << "the fonts folder is known";
    // The system's default comes first in the list: it is the path that failed, and is not read twice.
    SetSubstitutes({settings->text_font.path, folder.file("missing.ttf"), good});
    for (int rebuild = 0; rebuild < 2; rebuild++) AppRebuildFonts(app, &g_AppShell, 1.0f);
    for (const FontSetting* font : {&settings->text_font, &settings->ui_font}) {
        EXPECT_EQ(font->default_missing, 1);
        EXPECT_EQ(std::string(font->substitute ? font->substitute : ""), good);
        EXPECT_NE(font->font, g_AppShell.default_font);
    }
    ASSERT_EQ(hooks.output.size(), 1u);
    EXPECT_EQ(hooks.output[0].find("ERROR"), std::string::npos) << hooks.output[0];
    std::string said = std::string("The default font \"") + settings->text_font.path + "\" is not installed: \"" + good +
                       "\" is used in its place.\n";
    EXPECT_NE(hooks.output[0].find(said), std::string::npos) << hooks.output[0];
}

// FontSubstitutePaths fills the shell's list as start-up would.
TEST_F(FontRebuild, OnAFreshStartTheProgramsOwnListGivesAMonospaceFont) {
    // What start-up does on a machine without the default font (Wine): the first substitute that loads is a
    // real font of the machine (the set-up installs DejaVu Sans Mono), and it is monospace.
    g_AppShell.font_substitute_count = FontSubstitutePaths(g_AppShell.font_substitutes, kFontSubstitutesMax);
    SettingsSetDefaultFont(&settings->ui_font);
    SettingsSetDefaultFont(&settings->text_font);
    AppRebuildFonts(app, &g_AppShell, 1.0f);
    ASSERT_TRUE(ImGui::GetIO().Fonts->Build());
    ImFont* font = settings->text_font.font;
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font, g_AppShell.default_font) << (hooks.output.empty() ? "" : hooks.output[0]);
    ASSERT_NE(font->FindGlyphNoFallback('i'), nullptr);
    ASSERT_NE(font->FindGlyphNoFallback('W'), nullptr);
    // Equal advances for 'i' and 'W' show the font is monospace, and an advance above 6 pixels
    // shows the glyph is real.
    EXPECT_EQ(font->FindGlyphNoFallback('i')->AdvanceX, font->FindGlyphNoFallback('W')->AdvanceX);
    EXPECT_GT(font->FindGlyphNoFallback('W')->AdvanceX, 6.0f) << "a glyph of a 14-pixel font";
    for (const std::string& line : hooks.output) EXPECT_EQ(line.find("ERROR"), std::string::npos) << line;
}

}  // namespace
