#pragma once
// The check of a font file before the library's rasteriser reads it. The rasteriser trusts every offset and
// count in the file, so a file that is not a font, or a damaged one, makes it read past the data, loop or
// recurse without end. The check reads, within bounds, what the rasteriser will read for the glyphs asked
// for: the table directory, cmap, head, hhea, hmtx, maxp, loca and those glyphs' outlines.
#include <stddef.h>

#include "foundation/types.h"

// What makes a file unusable as a font; kFontFileOk when the rasteriser may read it.
enum FontFileProblem : u8 {
    kFontFileOk = 0,
    kFontFileEmpty,          // no bytes at all
    kFontFileNotAFont,       // not a TrueType, OpenType or collection header
    kFontFileBadDirectory,   // the table directory or a table lies outside the file
    kFontFileMissingTable,   // a table the rasteriser needs is missing or too short
    kFontFilePostScript,     // outlines in CFF (PostScript) form, which are not read here
    kFontFileBadCharMap,     // no usable character map, or one that points outside its table
    kFontFileBadMetrics,     // head, hhea, maxp or hmtx hold values the rasteriser cannot use
    kFontFileBadGlyph,       // an outline that lies outside the file or is malformed
    kFontFileTooLarge,       // glyphs too large for a texture at the size asked for
};

// The problem's text for the user ("is not a TrueType font", ...); "" for kFontFileOk.
const char* FontFileProblemText(FontFileProblem problem);

// Checks the font for the code points of ranges (pairs of first and last, ending with a zero) drawn at
// pixel_height with the given oversampling, as the font atlas builds it; reads only data[0..size). Returns
// kFontFileOk or the first problem found.
FontFileProblem FontFileCheck(const u8* data, size_t size, const u16* ranges, float pixel_height, u32 oversample_h,
                              u32 oversample_v);
