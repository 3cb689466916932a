// The view's text: splitting it into line slices, positions and offsets, words and expressions.
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "ui/text_view/text_view_model.h"

// Takes the text starting prefix_length bytes into buffer and cuts it into line slices that point
// into buffer, each slice keeping its own '\n'. Both counting passes stop before the last byte, so
// a final newline does not open an empty last line. For example, "a\nb\n" (length 4) gives 2
// lines, "a\n" and "b\n", each of length 2. The old text is cleared first.
void TextViewSetText(TextView* view, char* buffer, u32 prefix_length) {
    TextViewClearText(view);
    view->widest_line = 0.0f;
    // A null buffer leaves the view cleared, with no text pointer.
    if (!buffer) return;
    view->text = buffer;
    view->prefix_length = prefix_length;
    const char* start = buffer + prefix_length;
    u64 length = strlen(start);
    // Lengths and line numbers are 32-bit: a larger text is not shown at all rather than cut.
    if (length > static_cast<u64>(INT32_MAX)) {
        TextViewClearText(view);
        return;
    }
    view->text_length = static_cast<i32>(length);
    // An empty text keeps its pointer and length 0 but gets no line slices.
    if (length == 0) return;
    i32 count = 1;
    for (u64 i = 0; i + 1 < length; i++) {
        if (start[i] == '\n') count++;
    }
    // If allocation fails, the view is cleared rather than left with a line count that has no
    // slices.
    view->lines = static_cast<LineSlice*>(malloc(sizeof(LineSlice) * static_cast<u64>(count)));
    if (!view->lines) {
        TextViewClearText(view);
        return;
    }
    i32 line = 0;
    const char* line_start = start;
    // This pass uses the same stop condition as the count, so line never goes past count - 1 and
    // the last slice is always left for the step after the loop.
    for (u64 i = 0; i + 1 < length; i++) {
        if (start[i] != '\n') continue;
        view->lines[line].start = line_start;
        view->lines[line].length = static_cast<i32>(start + i + 1 - line_start);
        line++;
        line_start = start + i + 1;
    }
    // The last slice runs to the text's end, whether or not that end is a newline.
    view->lines[line].start = line_start;
    view->lines[line].length = static_cast<i32>(start + length - line_start);
    view->line_count = count;
}

// Null when no text is set; otherwise the first byte after the prefix.
const char* TextViewTextBegin(const TextView* view) {
    return view->text ? view->text + view->prefix_length : nullptr;
}

TextPosition TextViewSanitizeCoordinates(const TextView* view, TextPosition position) {
    if (view->line_count <= 0) return TextPosition{0, 0};
    TextPosition result;
    result.line = position.line < 0 ? 0 : (position.line >= view->line_count ? view->line_count - 1 : position.line);
    i32 length = view->lines[result.line].length;
    result.column = position.column < 0 ? 0 : (position.column > length ? length : position.column);
    return result;
}

// Slices lie back to back in one buffer, so the byte offset is the line start's distance from the
// text begin plus the column.
i64 TextViewOffsetOf(const TextView* view, TextPosition position) {
    if (view->line_count <= 0) return 0;
    TextPosition p = TextViewSanitizeCoordinates(view, position);
    return (view->lines[p.line].start - TextViewTextBegin(view)) + p.column;
}

// The inverse of TextViewOffsetOf: the offset is clamped to [0, text_length], and an offset of
// text_length lands on the last line with column equal to that line's length.
TextPosition TextViewPositionOfOffset(const TextView* view, i64 offset) {
    if (view->line_count <= 0) return TextPosition{0, 0};
    if (offset < 0) offset = 0;
    if (offset > view->text_length) offset = view->text_length;
    const char* begin = TextViewTextBegin(view);
    // The last line whose start is at or before the offset.
    i32 low = 0;
    i32 high = view->line_count - 1;
    while (low < high) {
        i32 middle = low + (high - low + 1) / 2;
        if (view->lines[middle].start - begin <= offset) low = middle;
        else high = middle - 1;
    }
    return TextPosition{low, static_cast<i32>(offset - (view->lines[low].start - begin))};
}

// Both ends are clamped. An empty string comes back when to is at or before from.
std::string TextViewGetText(const TextView* view, TextPosition from, TextPosition to) {
    if (view->line_count <= 0) return std::string();
    i64 first = TextViewOffsetOf(view, from);
    i64 last = TextViewOffsetOf(view, to);
    if (last <= first) return std::string();
    return std::string(TextViewTextBegin(view) + first, static_cast<size_t>(last - first));
}

// ASCII only: bytes of 128 and above never count as identifier characters.
bool TextViewIsIdentifierChar(u8 byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           byte == '_';
}

static bool LineExists(const TextView* view, i32 line) { return line >= 0 && line < view->line_count; }

// Walks right while bytes are identifier characters. A missing line or a negative column returns
// the position unchanged, and so does a column at or past the line end.
TextPosition TextViewFindWordEnd(const TextView* view, TextPosition position) {
    if (!LineExists(view, position.line) || position.column < 0) return position;
    const LineSlice& line = view->lines[position.line];
    TextPosition result = position;
    while (result.column < line.length && TextViewIsIdentifierChar(static_cast<u8>(line.start[result.column]))) {
        result.column++;
    }
    return result;
}

TextPosition TextViewFindWordStart(const TextView* view, TextPosition position) {
    if (!LineExists(view, position.line) || position.column < 0) return position;
    const LineSlice& line = view->lines[position.line];
    if (position.column >= line.length) return position;
    i32 column = position.column;
    while (column > 0 && TextViewIsIdentifierChar(static_cast<u8>(line.start[column]))) column--;
    // The walk stops on the byte before the word, or at column 0, which may be the word's own first byte.
    if (!TextViewIsIdentifierChar(static_cast<u8>(line.start[column]))) column++;
    return TextPosition{position.line, column};
}

// Bytes that may stand inside the brackets of an index expression.
static bool IsIndexOperatorChar(u8 byte) { return byte != 0 && strchr(" !%&()*+-/<=>^~|", byte) != nullptr; }

// Finds the expression ending with the identifier under the cursor. It walks left over
// identifiers, dots, "->" and balanced bracketed indices, then walks right to the end of the
// identifier. On "x = p->a[i + 1].b" with the cursor on b, the result is "p->a[i + 1].b".
std::string TextViewExpressionAt(const TextView* view, TextPosition position) {
    if (!LineExists(view, position.line) || position.column < 0) return std::string();
    const LineSlice& line = view->lines[position.line];
    const u8* bytes = reinterpret_cast<const u8*>(line.start);
    if (position.column >= line.length || !TextViewIsIdentifierChar(bytes[position.column])) return std::string();
    i32 depth = 0;
    i32 i = position.column - 1;
    while (i >= 0) {
        u8 byte = bytes[i];
        if (TextViewIsIdentifierChar(byte) || byte == '.') {
            i--;
        } else if (byte == ']') {
            depth++;
            i--;
        } else if (byte == '[') {
            // An unmatched '[' ends the expression, so the cursor in "a[i" gives "i".
            if (depth == 0) break;
            depth--;
            i--;
        } else if (depth == 0) {
            // Outside brackets, only "->" is stepped over as a pair; any other byte ends the walk.
            if (byte == '>' && i > 0 && bytes[i - 1] == '-') i -= 2;
            else break;
        } else if (IsIndexOperatorChar(byte)) {
            i--;
        } else {
            break;
        }
    }
    // A ']' left unmatched when the line start is reached yields no expression.
    if (depth != 0) return std::string();
    i32 start = i + 1;
    i32 end = position.column;
    while (end < line.length && TextViewIsIdentifierChar(bytes[end])) end++;
    i32 length = end - start;
    // The cap trims the right end, so the expression's start is kept.
    if (length > kTextExpressionMax) length = kTextExpressionMax;
    // A run that starts with a digit is a number, not an expression.
    if (length <= 0 || (bytes[start] >= '0' && bytes[start] <= '9')) return std::string();
    return std::string(line.start + start, static_cast<size_t>(length));
}
