// The text view's model as tables: splitting, positions, moves and anchors, selection modes, words,
// the expression under a position, Select All and Copy.
#include <string>
#include <vector>

#include "text_view_fixture.h"

namespace {

struct SplitCase {
    const char* name;
    std::string bytes;
    u32 prefix;
    std::vector<std::string> lines;
};

// A split row per case: a line keeps its own line ending, a text without a final line feed ends in
// a shorter last slice, and an empty text or a lone byte-order mark gives no lines at all, not one
// empty line.
TEST(TextViewText, SplitsIntoLineSlicesThatKeepTheirLineEndings) {
    const SplitCase cases[] = {
        {"final line feed", "a\nb\n", 0, {"a\n", "b\n"}},
        {"no final line feed", "a\nb", 0, {"a\n", "b"}},
        {"empty", "", 0, {}},
        {"two empty lines", "\n\n", 0, {"\n", "\n"}},
        {"one line", "abc", 0, {"abc"}},
        {"carriage returns stay in the line", "a\r\nb\r\n", 0, {"a\r\n", "b\r\n"}},
        {"byte-order mark skipped", "\xEF\xBB\xBFx\ny", 3, {"x\n", "y"}},
        {"only a byte-order mark", "\xEF\xBB\xBF", 3, {}},
        {"single line feed", "\n", 0, {"\n"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedTextView text(c.bytes, c.prefix);
        // ASSERT rather than EXPECT, so that the loop below never reads lines[i] past line_count
        // when the count is wrong.
        ASSERT_EQ(static_cast<i32>(c.lines.size()), text.view.line_count);
        // The prefix is not text: the byte-order-mark row has 7 bytes, less the 3 of its prefix,
        // leaving text_length 4 for "x\ny".
        EXPECT_EQ(static_cast<i32>(c.bytes.size() - c.prefix), text.view.text_length);
        EXPECT_EQ(c.prefix, text.view.prefix_length);
        for (size_t i = 0; i < c.lines.size(); i++) {
            const LineSlice& slice = text.view.lines[i];
            // No slice is ever empty, because the line feed counts as a byte of its line; "\n\n"
            // gives two slices of length 1.
            EXPECT_GT(slice.length, 0);
            EXPECT_EQ(c.lines[i], std::string(slice.start, slice.length));
        }
        if (!c.lines.empty()) EXPECT_EQ(TextViewTextBegin(&text.view), text.view.lines[0].start);
    }
}

TEST(TextViewText, SettingATextKeepsCursorAndSelectionAndForgetsTheWidestLine) {
    ScopedTextView text("one\ntwo\nthree\n");
    text.view.cursor = Pos(2, 3);
    TextViewSetSelection(&text.view, Pos(0, 1), Pos(1, 2), kSelectionNormal);
    // A non-zero width, so the 0 read afterwards shows that the cached width was reset.
    text.view.widest_line = 120.0f;
    SetViewText(&text.view, "x\n");
    EXPECT_POS(Pos(2, 3), text.view.cursor);
    EXPECT_POS(Pos(0, 1), text.view.selection_start);
    EXPECT_EQ(0.0f, text.view.widest_line);
    EXPECT_POS(Pos(0, 2), TextViewGetCursor(&text.view));
}

// Positions count from the first byte after the prefix. A reversed range is not swapped and yields
// "". Out-of-range ends clamp: (9,9) goes to the text's end and (-5,-5) to (0,0).
TEST(TextViewText, GetTextWalksAcrossLinesAndNeverTouchesThePrefix) {
    // The literal is split because a hex escape would otherwise run on into the letters a and b.
    ScopedTextView text("\xEF\xBB\xBF" "ab\ncd\nef", 3);
    EXPECT_EQ("b\ncd\ne", TextViewGetText(&text.view, Pos(0, 1), Pos(2, 1)));
    EXPECT_EQ("ab\ncd\nef", TextViewGetText(&text.view, Pos(0, 0), Pos(9, 9)));
    EXPECT_EQ("", TextViewGetText(&text.view, Pos(2, 1), Pos(0, 1)));
    EXPECT_EQ("ab\n", TextViewGetText(&text.view, Pos(-5, -5), Pos(1, 0)));
}

// A column equal to the line's length, which lies just past its line feed, is allowed. So "abc\n"
// accepts column 4, and the last line "f" caps at 1, which is why (9,9) becomes (2,1).
TEST(TextViewText, SanitizingClampsTheLineAndThenTheColumnToThatLine) {
    ScopedTextView text("abc\nde\nf");
    const struct { TextPosition in, out; } cases[] = {
        {Pos(0, 0), Pos(0, 0)},   {Pos(0, 4), Pos(0, 4)},  {Pos(0, 5), Pos(0, 4)}, {Pos(1, 9), Pos(1, 3)},
        {Pos(-3, 2), Pos(0, 2)},  {Pos(9, 9), Pos(2, 1)},  {Pos(1, -1), Pos(1, 0)},
    };
    for (const auto& c : cases) EXPECT_POS(c.out, TextViewSanitizeCoordinates(&text.view, c.in));
    ScopedTextView empty("");
    // An empty text has no line to clamp to, and every position falls to (0,0).
    EXPECT_POS(Pos(0, 0), TextViewSanitizeCoordinates(&empty.view, Pos(4, 4)));
}

TEST(TextViewText, OffsetsAndPositionsMapBothWays) {
    ScopedTextView text("ab\n\ncdef\ng");
    for (i64 offset = 0; offset <= text.view.text_length; offset++) {
        TextPosition p = TextViewPositionOfOffset(&text.view, offset);
        EXPECT_EQ(offset, TextViewOffsetOf(&text.view, p)) << PositionText(p);
    }
    EXPECT_POS(Pos(2, 0), TextViewPositionOfOffset(&text.view, 4));
    EXPECT_POS(Pos(3, 0), TextViewPositionOfOffset(&text.view, 9));
}

TEST(TextViewCursor, SetCursorOutsideARenderRecordsAVisibilityRequest) {
    ScopedTextView text("abc\ndef\n");
    TextViewSetCursor(&text.view, Pos(0, 0));
    EXPECT_EQ(0, text.view.ensure_visible_pending);  // already there: nothing happens
    TextViewSetCursor(&text.view, Pos(7, 1));
    EXPECT_POS(Pos(1, 1), text.view.cursor);
    EXPECT_EQ(1, text.view.ensure_visible_pending);
    EXPECT_EQ(0, text.view.ensure_visible_centred);
}

// One step of a keyboard sequence and the state it must leave.
struct MoveStep {
    const char* action;  // "up", "down", "left", "right", "home", "end", "top", "bottom"
    // The count of lines or bytes to move; the home, end, top and bottom actions ignore it.
    i32 amount;
    bool shift;
    // Word-wise movement; Apply passes it only to the left and right moves.
    bool word;
    TextPosition cursor;
    TextPosition selection_start;
    TextPosition selection_end;
};

// Apply returns void because FAIL() returns from the function it is in. An unknown action
// therefore fails the test and skips the move.
void Apply(TextView* view, const MoveStep& step) {
    std::string a = step.action;
    if (a == "up") TextViewMoveUp(view, step.amount, step.shift);
    else if (a == "down") TextViewMoveDown(view, step.amount, step.shift);
    else if (a == "left") TextViewMoveLeft(view, step.amount, step.shift, step.word);
    else if (a == "right") TextViewMoveRight(view, step.amount, step.shift, step.word);
    else if (a == "home") TextViewMoveHome(view, step.shift);
    else if (a == "end") TextViewMoveEnd(view, step.shift);
    else if (a == "top") TextViewMoveTop(view, step.shift);
    else if (a == "bottom") TextViewMoveBottom(view, step.shift);
    else FAIL() << "unknown action " << a;
}

// Expectations are checked after every step, so a wrong state is reported at the step that made
// it, with its index in the trace.
void RunSequence(const std::string& text_bytes, TextPosition start, const std::vector<MoveStep>& steps) {
    ScopedTextView text(text_bytes);
    text.view.cursor = start;
    // Both anchors are set to the start, so that the first Shift move extends from start and not
    // from whatever the fixture left.
    text.view.interactive_start = text.view.interactive_end = start;
    for (size_t i = 0; i < steps.size(); i++) {
        SCOPED_TRACE("step " + std::to_string(i) + " " + steps[i].action);
        Apply(&text.view, steps[i]);
        EXPECT_POS(steps[i].cursor, text.view.cursor);
        EXPECT_POS(steps[i].selection_start, text.view.selection_start);
        EXPECT_POS(steps[i].selection_end, text.view.selection_end);
    }
}

// With their line feeds, the lines are 11, 6, 11 and 3 bytes long. The tab, underscore, digit and
// single-letter word give word moves edges to stop at.
const char* const kFourLines = "alpha beta\ngamma\n\tdelta_1 x\nend";

// The left move of 3 from (1,4) reaches (1,1), past the anchor (1,2). The ends then swap, so
// selection_start is always the earlier one.
TEST(TextViewMoves, ShiftExtendsFromTheAnchorsAndReversingShrinksTheSelection) {
    RunSequence(kFourLines, Pos(1, 2), {
        {"right", 2, true, false, Pos(1, 4), Pos(1, 2), Pos(1, 4)},
        {"down", 1, true, false, Pos(2, 4), Pos(1, 2), Pos(2, 4)},
        {"up", 1, true, false, Pos(1, 4), Pos(1, 2), Pos(1, 4)},
        {"left", 3, true, false, Pos(1, 1), Pos(1, 1), Pos(1, 2)},  // crosses the anchor
        {"up", 1, true, false, Pos(0, 1), Pos(0, 1), Pos(1, 2)},
        {"right", 1, false, false, Pos(0, 2), Pos(0, 2), Pos(0, 2)},  // without Shift both anchors follow
    });
}

TEST(TextViewMoves, LeftAndRightWrapAcrossLinesAndLineEndsIncludeTheLineFeed) {
    RunSequence(kFourLines, Pos(1, 0), {
        {"left", 1, false, false, Pos(0, 11), Pos(0, 11), Pos(0, 11)},
        {"right", 1, false, false, Pos(1, 0), Pos(1, 0), Pos(1, 0)},
        {"end", 0, false, false, Pos(1, 6), Pos(1, 6), Pos(1, 6)},
        {"home", 0, true, false, Pos(1, 0), Pos(1, 0), Pos(1, 6)},
        {"end", 0, true, false, Pos(1, 6), Pos(1, 6), Pos(1, 6)},
        {"down", 9, false, false, Pos(3, 6), Pos(3, 3), Pos(3, 3)},  // the column stays; the selection sanitises
        {"right", 5, false, false, Pos(3, 3), Pos(3, 3), Pos(3, 3)},  // the end of the text holds
        {"up", 9, false, false, Pos(0, 3), Pos(0, 3), Pos(0, 3)},
        {"left", 99, false, false, Pos(0, 0), Pos(0, 0), Pos(0, 0)},
    });
}

TEST(TextViewMoves, WordMovesStopAtWordEdgesAndShiftSelectsInWordMode) {
    // Right: to the word's end, then over the separator one byte at a time.
    RunSequence(kFourLines, Pos(0, 0), {
        {"right", 1, false, true, Pos(0, 5), Pos(0, 5), Pos(0, 5)},
        {"right", 1, false, true, Pos(0, 10), Pos(0, 10), Pos(0, 10)},
        {"left", 1, false, true, Pos(0, 6), Pos(0, 6), Pos(0, 6)},
        // From a word's start a word move left goes onto the separator before it, then into the word
        // before that: it never stays in place.
        {"left", 1, false, true, Pos(0, 5), Pos(0, 5), Pos(0, 5)},
        {"left", 1, false, true, Pos(0, 0), Pos(0, 0), Pos(0, 0)},
    });
    // Shift with Ctrl selects in word mode: always the one word at the selection's start.
    RunSequence(kFourLines, Pos(2, 1), {
        {"right", 1, true, true, Pos(2, 8), Pos(2, 1), Pos(2, 8)},
        {"right", 1, true, true, Pos(2, 10), Pos(2, 1), Pos(2, 8)},
    });
}

// Bottom goes to column 0 of the last line, not to its end. With Shift, each move selects from the
// cursor it left, so after Top the selection's end is (3,0), where Bottom had put the cursor.
TEST(TextViewMoves, TopAndBottomSelectBackToTheOldCursorWithShift) {
    RunSequence(kFourLines, Pos(1, 3), {
        {"bottom", 0, true, false, Pos(3, 0), Pos(1, 3), Pos(3, 0)},
        {"top", 0, true, false, Pos(0, 0), Pos(0, 0), Pos(3, 0)},
        {"bottom", 0, false, false, Pos(3, 0), Pos(3, 0), Pos(3, 0)},
    });
}

// With no selection, Copy copies the cursor's line. On an empty text that line is empty, so the
// result is "".
TEST(TextViewMoves, MovesOnAnEmptyTextChangeNothing) {
    ScopedTextView text("");
    TextViewMoveLeft(&text.view, 1, false, false);
    TextViewMoveRight(&text.view, 1, true, true);
    TextViewMoveDown(&text.view, 3, false);
    TextViewMoveUp(&text.view, 3, false);
    EXPECT_POS(Pos(0, 0), text.view.cursor);
    EXPECT_FALSE(TextViewHasSelection(&text.view));
    EXPECT_EQ("", TextViewCopyText(&text.view));
}

// The text "ab\ncd\n" has two lines of 3 bytes each, so (40,9) sanitises to (1,3), the end of the
// text. Right then holds there, Left goes to (1,2), and End stays at (1,3).
TEST(TextViewMoves, ACursorLeftOutsideTheTextIsSanitisedBeforeHorizontalMoves) {
    ScopedTextView text("ab\ncd\n");
    text.view.cursor = Pos(40, 9);  // as Go To Line leaves it
    TextViewMoveRight(&text.view, 1, false, false);
    EXPECT_POS(Pos(1, 3), text.view.cursor);
    text.view.cursor = Pos(40, 9);
    TextViewMoveLeft(&text.view, 1, false, false);
    EXPECT_POS(Pos(1, 2), text.view.cursor);
    text.view.cursor = Pos(40, 9);
    TextViewMoveEnd(&text.view, false);
    EXPECT_POS(Pos(1, 3), text.view.cursor);
}

// Zero, negative and short heights, and a zero line height, all give 1 line. The moves below show
// that a 30-pixel view still moves one line each way.
TEST(TextViewMoves, APageAlwaysMovesAtLeastOneLine) {
    EXPECT_EQ(26, TextViewPageMoveLines(20.0f + 30 * 16.0f, 16.0f));
    // Too short for a page: Page Down still goes down and Page Up up.
    const f32 short_heights[] = {0.0f, 20.0f, 60.0f, 84.0f, -100.0f};
    for (f32 height : short_heights) EXPECT_EQ(1, TextViewPageMoveLines(height, 16.0f)) << height;
    EXPECT_EQ(1, TextViewPageMoveLines(500.0f, 0.0f));
    ScopedTextView text("a\nb\nc\nd\n");
    text.view.cursor = Pos(1, 0);
    TextViewMoveDown(&text.view, TextViewPageMoveLines(30.0f, 16.0f), false);
    EXPECT_EQ(2, text.view.cursor.line);
    TextViewMoveUp(&text.view, TextViewPageMoveLines(30.0f, 16.0f), false);
    EXPECT_EQ(1, text.view.cursor.line);
}

TEST(TextViewSelection, ModesOrderTheEndsAndWordModeNeverWidens) {
    ScopedTextView text("int alpha = beta;\n  second line\nlast");
    const struct {
        TextPosition a, b;
        u32 mode;
        TextPosition start, end;
    } cases[] = {
        {Pos(0, 6), Pos(0, 2), kSelectionNormal, Pos(0, 2), Pos(0, 6)},
        {Pos(0, 6), Pos(1, 9), kSelectionWord, Pos(0, 4), Pos(0, 9)},   // the end does not widen the word
        {Pos(0, 3), Pos(0, 3), kSelectionWord, Pos(0, 4), Pos(0, 9)},   // a space before a word selects it
        {Pos(0, 7), Pos(1, 3), kSelectionLine, Pos(0, 0), Pos(1, 14)},  // whole lines, line feed included
        {Pos(2, 2), Pos(0, 5), kSelectionLine, Pos(0, 0), Pos(2, 4)},
        {Pos(5, 5), Pos(9, 9), kSelectionNormal, Pos(2, 4), Pos(2, 4)},
    };
    for (const auto& c : cases) {
        TextViewSetSelection(&text.view, c.a, c.b, c.mode);
        EXPECT_POS(c.start, text.view.selection_start);
        EXPECT_POS(c.end, text.view.selection_end);
    }
    EXPECT_EQ(kSelectionNormal, text.view.selection_mode);  // the mode is not stored
}

TEST(TextViewWords, WordStartAndEndFollowIdentifierBytes) {
    ScopedTextView text("(foo_1 bar)\nx\n");
    const struct { TextPosition at, start, end; } cases[] = {
        {Pos(0, 3), Pos(0, 1), Pos(0, 6)},
        {Pos(0, 1), Pos(0, 1), Pos(0, 6)},
        {Pos(0, 0), Pos(0, 1), Pos(0, 0)},    // '(' at column 0: the word after it
        {Pos(0, 6), Pos(0, 7), Pos(0, 6)},    // the space: the column after it
        {Pos(0, 10), Pos(0, 11), Pos(0, 10)},
        {Pos(0, 12), Pos(0, 12), Pos(0, 12)}, // past the line: unchanged
        {Pos(1, 0), Pos(1, 0), Pos(1, 1)},
        {Pos(7, 0), Pos(7, 0), Pos(7, 0)},    // a line outside the text: unchanged
    };
    for (const auto& c : cases) {
        EXPECT_POS(c.start, TextViewFindWordStart(&text.view, c.at)) << PositionText(c.at);
        EXPECT_POS(c.end, TextViewFindWordEnd(&text.view, c.at)) << PositionText(c.at);
    }
    // The ends of each accepted range: digits, both letter cases, and the underscore.
    const char identifier[] = "09AZaz_";
    for (const char* p = identifier; *p; p++) EXPECT_TRUE(TextViewIsIdentifierChar(static_cast<u8>(*p)));
    // Each of these ASCII bytes stands just outside an accepted range: '@' before 'A', '[' after
    // 'Z', '`' before 'a', and '{' after 'z'. The last two bytes are above 0x7F, so no non-ASCII
    // byte counts as an identifier byte.
    const char other[] = " .-$@[`{\xC3\x80";
    for (const char* p = other; *p; p++) EXPECT_FALSE(TextViewIsIdentifierChar(static_cast<u8>(*p)));
}

// The walk goes back from the position over identifiers, '.', '->' and balanced brackets, but
// forward only to the end of the identifier under it. A walk that cannot finish cleanly, such as
// one over unbalanced brackets, a leading digit, or a ':' inside brackets, yields "" rather than a
// partial expression.
TEST(TextViewExpression, TheExpressionUnderAPositionFollowsMembersIndexesAndArrows) {
    const struct {
        const char* line;
        i32 column;
        const char* expected;
    } cases[] = {
        {"x = a.b[i].c;", 11, "a.b[i].c"},
        {"x = a.b[i].c;", 4, "a"},
        {"x = a.b[i].c;", 6, "a.b"},          // only up to the identifier's end
        {"x = a.b[i].c;", 8, "i"},            // '[' at depth 0 stops
        {"p->q->r = 1;", 6, "p->q->r"},
        {"p-q", 2, "q"},                      // a '-' alone stops
        {"p>q", 2, "q"},
        {"a[b[c]].d", 8, "a[b[c]].d"},
        {"m[i + 1 * (j - 2)].v", 19, "m[i + 1 * (j - 2)].v"},
        {"m[i ? 1 : 2].v", 13, ""},           // ':' inside brackets stops the walk short of its '['
        {"x[i].y", 5, "x[i].y"},
        {"z]i].y", 5, ""},                    // brackets that do not balance
        {"3abc.d", 5, ""},                    // a leading digit
        {"a.3b", 2, "a.3b"},
        {"f(x)", 1, ""},                      // on '('
        {"f(x)", 2, "x"},
        {"  ", 0, ""},
        {"x->y", 2, ""},                      // on '>'
    };
    for (const auto& c : cases) {
        ScopedTextView text(c.line);
        EXPECT_EQ(c.expected, TextViewExpressionAt(&text.view, Pos(0, c.column))) << c.line << " @" << c.column;
    }
    ScopedTextView text("a\n");
    EXPECT_EQ("", TextViewExpressionAt(&text.view, Pos(3, 0)));
    EXPECT_EQ("", TextViewExpressionAt(&text.view, Pos(0, 1)));  // on the line feed
}

// Each "member." adds 7 bytes, so the loop stops at 602 bytes, and "last" brings the chain to 606.
// The position is on the final 't', and the result keeps the first kTextExpressionMax bytes, not
// the last.
TEST(TextViewExpression, AnExpressionIsCutAt511Bytes) {
    std::string chain;
    while (chain.size() < 600) chain += "member.";
    chain += "last";
    ScopedTextView text(chain + " = 1;\n");
    std::string expression = TextViewExpressionAt(&text.view, Pos(0, static_cast<i32>(chain.size()) - 1));
    ASSERT_EQ(static_cast<size_t>(kTextExpressionMax), expression.size());
    EXPECT_EQ(chain.substr(0, kTextExpressionMax), expression);
}

TEST(TextViewCopyText, SelectAllSelectsEverythingAndCopyCopiesIt) {
    // The texts cover a text without a final line feed, CRLF endings with a final one, and a
    // single byte. In each, Copy must return the bytes verbatim.
    const std::string texts[] = {"one\ntwo\nthree", "one\r\ntwo\r\n", "x"};
    for (const std::string& t : texts) {
        ScopedTextView text(t);
        // The fields are set directly and read back directly, so even the one-line "x" keeps
        // (1,1). Select All must not move the cursor or the interactive anchor.
        text.view.cursor = Pos(1, 1);
        text.view.interactive_start = text.view.interactive_end = Pos(1, 1);
        TextViewSelectAll(&text.view);
        EXPECT_TRUE(TextViewHasSelection(&text.view));
        EXPECT_EQ(t, TextViewCopyText(&text.view));
        EXPECT_POS(Pos(1, 1), text.view.cursor);
        EXPECT_POS(Pos(1, 1), text.view.interactive_start);
    }
}

// With no selection, both "\n" and "\r\n" are dropped from the copied line. An empty line copies
// as "", and a line past the text clamps to the last one.
TEST(TextViewCopyText, WithoutASelectionTheCursorLineIsCopiedWithoutItsLineEnding) {
    const struct {
        const char* text;
        TextPosition cursor;
        const char* copied;
    } cases[] = {
        {"abc\nxyz", Pos(0, 2), "abc"},
        {"abc\nxyz", Pos(1, 0), "xyz"},       // a last line without a line feed, whole
        {"abc\r\nxyz\r\n", Pos(0, 0), "abc"},  // a Windows line ending loses both bytes
        {"abc\r\nxyz\r\n", Pos(1, 1), "xyz"},
        {"a\n\n", Pos(1, 0), ""},
        {"abc\nxyz", Pos(9, 0), "xyz"},       // the line is clamped to the text
    };
    for (const auto& c : cases) {
        ScopedTextView text(c.text);
        text.view.cursor = c.cursor;
        EXPECT_EQ(c.copied, TextViewCopyText(&text.view)) << c.text;
    }
    // A selection copies its bytes as they are, so the CRLF inside it survives, unlike a
    // whole-line copy.
    ScopedTextView text("ab\r\ncd\r\n");
    TextViewSetSelection(&text.view, Pos(0, 1), Pos(1, 1), kSelectionNormal);
    EXPECT_EQ("b\r\nc", TextViewCopyText(&text.view));
}

}  // namespace
