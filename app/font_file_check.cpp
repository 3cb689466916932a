// The check of a font file before the rasteriser reads it: every read the rasteriser will make for the glyphs
// asked for is made here first, within bounds, in the same order and with the same choices (the first table
// of a tag, the last usable character map, its binary searches as written, the outlines as it parses them).
#include "app/font_file_check.h"

#include <math.h>
#include <string.h>

// Glyph rectangles larger than a texture's side are never packed; past this total the atlas texture would
// take hundreds of megabytes.
constexpr i64 kMaxGlyphSide = 4096;
constexpr u64 kMaxGlyphSurface = 16u << 20;
// Composite outlines nest a few levels in real fonts; the rasteriser follows them by recursion.
constexpr u32 kMaxComponentDepth = 16;
constexpr u32 kMaxComponentsPerGlyph = 1024;

const char* FontFileProblemText(FontFileProblem problem) {
    switch (problem) {
    case kFontFileOk: return "";
    case kFontFileEmpty: return "is empty";
    case kFontFileNotAFont: return "is not a TrueType font";
    case kFontFileBadDirectory: return "is damaged: its table directory points outside the file";
    case kFontFileMissingTable: return "is damaged: a table it needs is missing or too short";
    case kFontFilePostScript: return "holds PostScript (CFF) outlines, which cannot be drawn; choose a TrueType font";
    case kFontFileBadCharMap: return "is damaged or unusable: its character map";
    case kFontFileBadMetrics: return "is damaged: its metrics";
    case kFontFileBadGlyph: return "is damaged: a glyph outline";
    case kFontFileTooLarge: return "has glyphs too large to draw at this size";
    }
    return "cannot be read";
}

namespace {

// A range of the file; every read is checked against it.
struct Span {
    const u8* data;  // the whole file
    u64 begin;
    u64 end;
};

bool span_has(const Span& s, u64 offset, u64 length) {
    return offset >= s.begin && offset <= s.end && length <= s.end - offset;
}

u16 be16(const u8* p) { return (u16)((p[0] << 8) | p[1]); }
u32 be32(const u8* p) { return ((u32)p[0] << 24) | ((u32)p[1] << 16) | ((u32)p[2] << 8) | p[3]; }

bool read16(const Span& s, u64 offset, u16* out) {
    if (!span_has(s, offset, 2)) return false;
    *out = be16(s.data + offset);
    return true;
}

bool read32(const Span& s, u64 offset, u32* out) {
    if (!span_has(s, offset, 4)) return false;
    *out = be32(s.data + offset);
    return true;
}

struct FontTables {
    Span file;
    Span cmap, head, hhea, hmtx, maxp, loca, glyf;
    u64 index_map;  // the character map subtable the rasteriser uses (inside cmap)
    u32 glyph_count;
    u16 long_metrics;  // hhea's numberOfHMetrics
    u16 loca_format;
    i32 line_height;  // ascent - descent, in font units
};

bool tag_is(const u8* p, const char* tag) { return memcmp(p, tag, 4) == 0; }

// The font's first table with the tag, as the rasteriser finds it; false when there is none.
bool find_table(const Span& file, u64 font_start, const char* tag, Span* out) {
    u16 count = be16(file.data + font_start + 4);
    for (u32 i = 0; i < count; i++) {
        const u8* record = file.data + font_start + 12 + 16 * (u64)i;
        if (tag_is(record, tag)) {
            u64 offset = be32(record + 8);
            *out = Span{file.data, offset, offset + be32(record + 12)};
            return true;
        }
    }
    return false;
}

// The offset of the first font: 0 for a single font, the first entry of a collection's header.
FontFileProblem font_start(const Span& file, u64* out) {
    if (!span_has(file, 0, 4)) return kFontFileNotAFont;
    const u8* p = file.data;
    static const u8 kVersion1[4] = {0, 1, 0, 0};
    static const u8 kType1[4] = {'1', 0, 0, 0};
    if (memcmp(p, kVersion1, 4) == 0 || memcmp(p, kType1, 4) == 0 || tag_is(p, "typ1") || tag_is(p, "OTTO") ||
        tag_is(p, "true")) {
        *out = 0;
        return kFontFileOk;
    }
    u32 version, fonts, first;
    if (!tag_is(p, "ttcf") || !read32(file, 4, &version) || (version != 0x00010000 && version != 0x00020000))
        return kFontFileNotAFont;
    if (!read32(file, 8, &fonts) || (i32)fonts < 1 || !read32(file, 12, &first)) return kFontFileNotAFont;
    *out = first;
    return kFontFileOk;
}

FontFileProblem read_directory(const Span& file, u64 start, FontTables* t) {
    u16 count;
    if (!read16(file, start + 4, &count) || !span_has(file, start, 12 + 16 * (u64)count)) return kFontFileBadDirectory;
    for (u32 i = 0; i < count; i++) {
        const u8* record = file.data + start + 12 + 16 * (u64)i;
        if (!span_has(file, be32(record + 8), be32(record + 12))) return kFontFileBadDirectory;
    }
    t->file = file;
    struct {
        const char* tag;
        Span* span;
        u64 min_length;
    } needed[] = {{"cmap", &t->cmap, 4}, {"head", &t->head, 54}, {"hhea", &t->hhea, 36},
                  {"hmtx", &t->hmtx, 0}, {"maxp", &t->maxp, 6}};
    for (const auto& n : needed)
        if (!find_table(file, start, n.tag, n.span) || n.span->end - n.span->begin < n.min_length)
            return kFontFileMissingTable;
    // Outlines in a glyf table need its loca; without glyf the rasteriser reads CFF outlines.
    if (!find_table(file, start, "glyf", &t->glyf)) {
        Span cff;
        return find_table(file, start, "CFF ", &cff) ? kFontFilePostScript : kFontFileMissingTable;
    }
    if (!find_table(file, start, "loca", &t->loca)) return kFontFileMissingTable;
    return kFontFileOk;
}

FontFileProblem read_metrics(FontTables* t) {
    const u8* d = t->file.data;
    t->loca_format = be16(d + t->head.begin + 50);
    t->glyph_count = be16(d + t->maxp.begin + 4);
    t->long_metrics = be16(d + t->hhea.begin + 34);
    t->line_height = (i16)be16(d + t->hhea.begin + 4) - (i16)be16(d + t->hhea.begin + 6);
    // The pixel scale divides by the line height; the metrics of glyph g >= numberOfHMetrics are read after
    // the last long entry.
    if (t->loca_format > 1 || t->line_height <= 0 || t->long_metrics == 0) return kFontFileBadMetrics;
    return kFontFileOk;
}

// The subtable the rasteriser maps characters with: the last Unicode one of the cmap's records.
FontFileProblem choose_char_map(FontTables* t) {
    u16 count;
    if (!read16(t->cmap, t->cmap.begin + 2, &count) || !span_has(t->cmap, t->cmap.begin + 4, 8 * (u64)count))
        return kFontFileBadCharMap;
    t->index_map = 0;
    const u8* d = t->file.data;
    for (u32 i = 0; i < count; i++) {
        const u8* record = d + t->cmap.begin + 4 + 8 * (u64)i;
        u16 platform = be16(record), encoding = be16(record + 2);
        if ((platform == 3 && (encoding == 1 || encoding == 10)) || platform == 0)
            t->index_map = t->cmap.begin + be32(record + 4);
    }
    u16 format;
    if (t->index_map == 0 || !read16(t->cmap, t->index_map, &format)) return kFontFileBadCharMap;
    return kFontFileOk;
}

// The glyph of a code point as the rasteriser looks it up; false when a read falls outside the cmap table.
bool glyph_of(const FontTables* t, u32 cp, i64* glyph) {
    const Span& s = t->cmap;
    const u64 im = t->index_map;
    u16 format, a, b;
    *glyph = 0;
    if (!read16(s, im, &format)) return false;
    if (format == 0) {
        if (!read16(s, im + 2, &a)) return false;
        if ((i32)cp < (i32)a - 6) {
            if (!span_has(s, im + 6 + cp, 1)) return false;
            *glyph = s.data[im + 6 + cp];
        }
        return true;
    }
    if (format == 6) {
        if (!read16(s, im + 6, &a) || !read16(s, im + 8, &b)) return false;
        if (cp >= a && cp < (u32)a + b) {
            u16 g;
            if (!read16(s, im + 10 + (u64)(cp - a) * 2, &g)) return false;
            *glyph = g;
        }
        return true;
    }
    if (format == 4) {
        u16 seg_x2, range_x2, selector, shift_x2, end;
        if (!read16(s, im + 6, &seg_x2) || !read16(s, im + 8, &range_x2) || !read16(s, im + 10, &selector) ||
            !read16(s, im + 12, &shift_x2))
            return false;
        u32 segments = seg_x2 >> 1, range = range_x2 >> 1, shift = shift_x2 >> 1;
        if (cp > 0xFFFF) return true;
        // The rasteriser's binary search, with its offsets kept as the unsigned 32-bit values it computes.
        const u32 end_count = (u32)im + 14;
        u32 search = end_count;
        if (!read16(s, (u32)(search + shift * 2), &end)) return false;
        if (cp >= end) search += shift * 2;
        search -= 2;
        while (selector) {
            range >>= 1;
            if (!read16(s, (u32)(search + range * 2), &end)) return false;
            if (cp > end) search += range * 2;
            --selector;
        }
        search += 2;
        u16 item = (u16)((search - end_count) >> 1);
        u16 start, offset, delta;
        const u32 base = (u32)im + 14;
        if (!read16(s, (u32)(base + segments * 2 + 2 + 2 * item), &start)) return false;
        if (cp < start) return true;
        if (!read16(s, (u32)(base + segments * 6 + 2 + 2 * item), &offset)) return false;
        if (offset == 0) {
            if (!read16(s, (u32)(base + segments * 4 + 2 + 2 * item), &delta)) return false;
            *glyph = (u16)(cp + (i16)delta);
            return true;
        }
        u16 g;
        if (!read16(s, (u32)(offset + (cp - start) * 2 + base + segments * 6 + 2 + 2 * item), &g)) return false;
        *glyph = g;
        return true;
    }
    if (format == 12 || format == 13) {
        u32 groups;
        if (!read32(s, im + 12, &groups)) return false;
        i32 low = 0, high = (i32)groups;
        while (low < high) {
            i32 mid = low + ((high - low) >> 1);
            u32 first, last, start_glyph;
            u64 group = im + 16 + (u64)mid * 12;
            if (!read32(s, group, &first) || !read32(s, group + 4, &last) || !read32(s, group + 8, &start_glyph))
                return false;
            if (cp < first) {
                high = mid;
            } else if (cp > last) {
                low = mid + 1;
            } else {
                // The rasteriser returns an int: a huge start glyph turns negative.
                *glyph = (i32)(format == 12 ? start_glyph + cp - first : start_glyph);
                return true;
            }
        }
        return true;
    }
    return true;  // other formats map nothing
}

// The glyph's outline in glyf, as loca gives it; an empty range for an empty glyph.
bool glyph_range(const FontTables* t, u32 glyph, u64* begin, u64* end) {
    u64 b, e;
    if (t->loca_format == 0) {
        u16 x, y;
        if (!read16(t->loca, t->loca.begin + (u64)glyph * 2, &x) || !read16(t->loca, t->loca.begin + (u64)glyph * 2 + 2, &y))
            return false;
        b = (u64)x * 2;
        e = (u64)y * 2;
    } else {
        u32 x, y;
        if (!read32(t->loca, t->loca.begin + (u64)glyph * 4, &x) || !read32(t->loca, t->loca.begin + (u64)glyph * 4 + 4, &y))
            return false;
        b = x;
        e = y;
    }
    *begin = t->glyf.begin + b;
    *end = t->glyf.begin + e;
    return b <= e && span_has(t->glyf, *begin, e - b);
}

// A simple outline: strictly increasing contour ends, flags and coordinates inside the glyph's bytes, and no
// single off-curve point as the last contour (the rasteriser would read one point past its array).
bool check_simple_outline(const Span& g, i16 contours) {
    const u64 ends = g.begin + 10;
    u16 previous = 0, last = 0, instructions;
    for (i32 i = 0; i < contours; i++) {
        if (!read16(g, ends + 2 * (u64)i, &last) || (i > 0 && last <= previous)) return false;
        previous = last;
    }
    if (!read16(g, ends + 2 * (u64)contours, &instructions)) return false;
    u64 p = ends + 2 * (u64)contours + 2 + instructions;
    const u32 points = (u32)last + 1;
    u16 second_last = contours > 1 ? be16(g.data + ends + 2 * (u64)(contours - 2)) : 0xFFFF;
    const u32 last_contour_start = contours > 1 ? (u32)second_last + 1 : 0;
    // The flags with their repeats, then the byte counts of x and y they imply.
    u64 x_bytes = 0, y_bytes = 0;
    u8 flags = 0, repeat = 0;
    for (u32 i = 0; i < points; i++) {
        if (repeat == 0) {
            if (!span_has(g, p, 1)) return false;
            flags = g.data[p++];
            if (flags & 8) {
                if (!span_has(g, p, 1)) return false;
                repeat = g.data[p++];
            }
        } else {
            --repeat;
        }
        x_bytes += (flags & 2) ? 1 : (flags & 16) ? 0 : 2;
        y_bytes += (flags & 4) ? 1 : (flags & 32) ? 0 : 2;
        if (i == points - 1 && last_contour_start == i && !(flags & 1)) return false;
    }
    return span_has(g, p, x_bytes + y_bytes);
}

struct GlyphWalk {
    u32 components;  // component references followed for the glyph asked for
};

bool check_outline(const FontTables* t, u32 glyph, u32 depth, GlyphWalk* walk) {
    // A glyph the rasteriser cannot find has no outline: nothing is read.
    if (glyph >= t->glyph_count) return true;
    u64 begin, end;
    if (!glyph_range(t, glyph, &begin, &end)) return false;
    if (begin == end) return true;
    const Span g{t->file.data, begin, end};
    u16 raw;
    if (!read16(g, begin, &raw) || !span_has(g, begin, 10)) return false;
    const i16 contours = (i16)raw;
    if (contours > 0) return check_simple_outline(g, contours);
    if (contours != -1) return true;  // read as no outline
    if (depth >= kMaxComponentDepth) return false;
    // Components as the rasteriser parses them: its argument and scale fields by the flags, and nothing for
    // point-matched arguments.
    u64 p = begin + 10;
    for (;;) {
        u16 flags, component;
        if (!read16(g, p, &flags) || !read16(g, p + 2, &component)) return false;
        p += 4;
        if (flags & 2) p += (flags & 1) ? 4 : 2;
        if (flags & (1 << 3)) p += 2;
        else if (flags & (1 << 6)) p += 4;
        else if (flags & (1 << 7)) p += 8;
        if (!span_has(g, begin, p - begin)) return false;
        if (++walk->components > kMaxComponentsPerGlyph) return false;
        if (!check_outline(t, component, depth + 1, walk)) return false;
        if (!(flags & (1 << 5))) return true;
    }
}

// The metrics the rasteriser reads for a glyph: its own long entry, or the last one's advance and its side
// bearing after the long entries.
bool check_horizontal_metrics(const FontTables* t, u32 glyph) {
    const Span& h = t->hmtx;
    if (glyph < t->long_metrics) return span_has(h, h.begin + 4 * (u64)glyph, 4);
    return span_has(h, h.begin + 4 * (u64)(t->long_metrics - 1), 2) &&
           span_has(h, h.begin + 4 * (u64)t->long_metrics + 2 * (u64)(glyph - t->long_metrics), 2);
}

// The glyph's rectangle in the atlas at the scale, from the box in its header (the outline was checked).
FontFileProblem glyph_box_surface(const FontTables* t, u32 glyph, float scale_x, float scale_y, u64* surface) {
    u64 begin, end;
    *surface = 0;
    if (!glyph_range(t, glyph, &begin, &end)) return kFontFileBadGlyph;
    if (begin == end) return kFontFileOk;
    const u8* h = t->file.data + begin;
    i16 x0 = (i16)be16(h + 2), y0 = (i16)be16(h + 4), x1 = (i16)be16(h + 6), y1 = (i16)be16(h + 8);
    // An upside-down box gives a rectangle of negative size, which the packer takes as a huge one.
    if (x0 > x1 || y0 > y1) return kFontFileBadGlyph;
    i64 w = (i64)ceil(x1 * scale_x) - (i64)floor(x0 * scale_x);
    i64 hgt = (i64)ceil(-y0 * scale_y) - (i64)floor(-y1 * scale_y);
    if (w > kMaxGlyphSide || hgt > kMaxGlyphSide) return kFontFileTooLarge;
    *surface = (u64)(w + 2) * (u64)(hgt + 2);
    return kFontFileOk;
}

}  // namespace

FontFileProblem FontFileCheck(const u8* data, size_t size, const u16* ranges, float pixel_height, u32 oversample_h,
                              u32 oversample_v) {
    if (!data || size == 0) return kFontFileEmpty;
    // The rasteriser keeps offsets in ints.
    if (size > 0x7FFFFFFF) return kFontFileTooLarge;
    const Span file{data, 0, size};
    u64 start;
    FontFileProblem problem = font_start(file, &start);
    if (problem) return problem;
    if (!span_has(file, start, 12)) return kFontFileBadDirectory;
    FontTables t = {};
    if ((problem = read_directory(file, start, &t)) || (problem = read_metrics(&t)) ||
        (problem = choose_char_map(&t)))
        return problem;

    const float scale = pixel_height / (float)t.line_height;
    const float scale_x = scale * (float)oversample_h, scale_y = scale * (float)oversample_v;
    u64 surface = 0;
    u32 mapped = 0;
    for (const u16* r = ranges; r && r[0] && r[1]; r += 2) {
        for (u32 cp = r[0]; cp <= r[1]; cp++) {
            i64 glyph;
            if (!glyph_of(&t, cp, &glyph)) return kFontFileBadCharMap;
            if (glyph == 0) continue;
            // The rasteriser looks a glyph up without checking its number against the font's.
            if (glyph < 0 || glyph >= t.glyph_count) return kFontFileBadCharMap;
            mapped++;
            if (!check_horizontal_metrics(&t, (u32)glyph)) return kFontFileBadMetrics;
            GlyphWalk walk = {};
            if (!check_outline(&t, (u32)glyph, 0, &walk)) return kFontFileBadGlyph;
            u64 glyph_surface;
            if ((problem = glyph_box_surface(&t, (u32)glyph, scale_x, scale_y, &glyph_surface))) return problem;
            surface += glyph_surface;
            if (surface > kMaxGlyphSurface) return kFontFileTooLarge;
        }
    }
    // A font without one of the characters asked for leaves the library a font without glyphs.
    return mapped ? kFontFileOk : kFontFileBadCharMap;
}
