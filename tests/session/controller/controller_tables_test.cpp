// The controller's tables: the status texts of every run and stop reason, the exception messages,
// the environment text of a configuration, and the location marks the views ask about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/run/debug_thread.h"
#include "session/controller/debug_controller.h"
#include "session/controller/debug_exception_text.h"
#include "session/controller/debug_reason_text.h"
#include "session_fixture.h"

// One row of a reason table: a reason code and the exact text the reason-text call must return for
// it.
struct ReasonText {
    i32 code;
    const char* text;
};

// Every run reason, the status texts' spelling included.
TEST(RunReasonText, EveryCodeOfTheWholeRange) {
    // Codes 1 through 49 in order, with no gaps; rows 4 and 44 expect an empty text, so a code
    // inside the range can still have no status text.
    static const ReasonText kExpected[] = {
        {1, "Program is running to cursor because menu item was selected"},
        {2, "Program is running to cursor because Ctrl+F10 was hit"},
        {3, "Programm is running to cursor because the 'run-to-cursor' commmand was received"},
        {4, ""},
        {5, "Program is running to cursor because Ctrl+F10 was hit"},
        {6, "Program is running because Control|Start Debugging was clicked"},
        {7, "Program is running because Start Debugging was clicked"},
        {8, "Program is running because F5 was hit"},
        {9, "Program is running to entry point because Control|Step Into (Line) was clicked"},
        {10, "Program is running to entry point because Step Into was clicked"},
        {11, "Program is running to entry point because F11 was hit"},
        {12, "Program is running to entry point because Control|Step Over (Line) was clicked"},
        {13, "Program is running to entry point because Step Over was clicked"},
        {14, "Program is running to entry point because F10 was hit"},
        {15, "Program is running because the 'start-debugging' command was received"},
        {16, "Program is running because Session|Restart was clicked"},
        {17, "Program is running because Ctrl+Shift+F5 was hit"},
        {18, "Program is running because Restart was hit"},
        {19, "Program is running because the 'restart-debugging' command was received"},
        {20, "Program is running because Control|Step Into (Line) was clicked"},
        {21, "Program is running because Step Into was clicked"},
        {22, "Program is running because F11 (step into line) was hit"},
        {23, "Program is running the 'step-into-line' command was received"},
        {24, "Program is running because Control|Step Into (Instruction) was clicked"},
        {25, "Program is running because Step Into was clicked"},
        {26, "Program is running because F11 (step into instruction in disassembly window) was hit"},
        {27, "Program is running the 'step-into-instruction' command was received"},
        {28, "Program is running because Control|Step Out was clicked"},
        {29, "Program is running because Step Out was clicked"},
        {30, "Program is running because Shift+F11 (step out) was hit"},
        {31, "Program is running because Control|Step Over (Line) was clicked"},
        {32, "Program is running because the 'step-out' command was received"},
        {33, "Program is running because Step Over was clicked"},
        {34, "Program is running because F10 (step over line) was hit"},
        {35, "Program is running because the 'step-over-line' command was received"},
        {36, "Program is running because Control|Step Over (Instruction) was clicked"},
        {37, "Program is running because Step Over was clicked"},
        {38, "Program is running because F10 (step over instruction in disassembly window) was hit"},
        {39, "Program is running because the 'step-over-instruction' command was received"},
        {40, "Program is running because Control|Continue was clicked"},
        {41, "Program is running because Continue was clicked"},
        {42, "Program is running because F5 was hit"},
        {43, "Program is running because the 'continue-execution' command was received"},
        {44, ""},
        {45, "Program is running because it has been attached to"},
        {46, "Program is running (waiting for process to halt from Control|Break)"},
        {47, "Program is running (waiting for process to halt from Ctrl+Shift+X)"},
        {48, "Program is running (waiting for process to halt from Break)"},
        {49, "Program is running (waiting for process to halt from 'break-execution')"},
    };
    // Each row's code is streamed into the failure message, so a mismatch names the reason code
    // rather than a loop position.
    for (const ReasonText& row : kExpected) EXPECT_STREQ(DebugRunReasonText(row.code), row.text) << row.code;
    // Codes outside 1..49 must give an empty string and not null: below the range (-1, 0), codes
    // the stop table uses (50, 57), and far above it up to the largest i32.
    for (i32 code : {-1, 0, 50, 57, 1000, 0x7FFFFFFF}) EXPECT_STREQ(DebugRunReasonText(code), "") << code;
}

// Unlike the run table, the stop table is sparse, so the test walks every code and expects an
// empty text for each code that has no row.
TEST(StopReasonText, EveryCodeOfTheWholeRange) {
    // Codes 1 and 2 share one text, as do 59 and 60, so each shared text is named once here.
    const char* run_to = "Program stopped because a run-to-cursor operation completed";
    const char* set_next = "Program stopped because a set-next-statement operation completed";
    // Codes 46 and 47 also appear in the run table, with different texts, so run and stop codes
    // are looked up in separate tables.
    std::vector<ReasonText> expected = {
        {1, run_to},
        {2, run_to},
        {46, "Program stopped because user clicked Control|Break"},
        {47, "Program stopped because user hit Ctrl+Shift+X"},
        {50, "Program stopped because a user breakpoint was hit"},
        {51, "Program stopped because a processor breakpoint was hit"},
        {52, "Program stopped because a step-over operation completed"},
        {53, "Program stopped because a step-in operation completed"},
        {54, "Program stopped because a step-out operation completed"},
        {55, "Program stopped because an automatic step-out operation completed (Source Mode enabled)"},
        {56, "Program stopped because of a non-user breakpoint instruction"},
        {57, "Program stopped at entry point"},
        {58, ""},
        {59, set_next},
        {60, set_next},
    };
    // The walk runs one step past the lowest and highest listed codes, -1 and 61, so both edges of
    // the table are checked.
    for (i32 code = -1; code <= 61; code++) {
        // The default for a code with no row: for example, code 3 matches no row and must read "".
        const char* want = "";
        for (const ReasonText& row : expected) {
            // Codes in the table are unique, so at most one row sets the wanted text.
            if (row.code == code) want = row.text;
        }
        // Run mode 0 is passed for every code; code 57 with mode 0 reads as the entry point here,
        // matching the {0, entry} case of the one-shot test below.
        EXPECT_STREQ(DebugStopReasonText(code, 0), want) << code;
    }
    // A nonzero run mode gives no text to an unknown stop code.
    EXPECT_STREQ(DebugStopReasonText(1000, 1), "");
}

// The stop at a start's or a run-to's one-shot breakpoint reads by the run that planted it: every way of
// asking for a run to a location (the menu, the keys, the pipe and command-line command) reads as one.
TEST(StopReasonText, OneShotStopByRunMode) {
    // This wording differs from the table test's run-to text: the one-shot stop at code 57 has its
    // own run-to-cursor sentence.
    const char* run_to = "Program stopped because a run-to-cursor completed";
    const char* entry = "Program stopped at entry point";
    // Modes 1, 2, 3 and 5 are the codes whose run texts above speak of running to cursor; every
    // other mode listed reads as the entry point.
    const struct {
        u32 run_mode;
        const char* text;
    } cases[] = {{0, entry}, {1, run_to}, {2, run_to}, {3, run_to}, {5, run_to}, {8, entry}, {11, entry},
                 {14, entry}, {15, entry}, {16, entry}};
    // Only the run mode varies; the stop code stays 57 throughout.
    for (const auto& row : cases) EXPECT_STREQ(DebugStopReasonText(57, row.run_mode), row.text) << row.run_mode;
}

// Formats into a stack buffer of kExceptionMessageSize bytes, then builds a std::string that reads
// up to the first NUL, so the formatter must end the text inside the buffer.
static std::string ExceptionText(u32 code, u64 address, u8 first_chance, u64 parameter0, u64 parameter1) {
    char text[kExceptionMessageSize];
    DebugFormatExceptionMessage(text, sizeof(text), code, address, first_chance, parameter0, parameter1);
    return text;
}

// Access violations and page-in errors: the chance, the access by the first parameter, the address
// from the second.
TEST(ExceptionMessage, AccessFaultsByChanceAndAccess) {
    const struct {
        u32 code;
        u8 first_chance;
        u64 parameter0;
        const char* text;
    } cases[] = {
        {0xC0000005, 1, 0,
         "Exception thrown at 0x00007FF612340010: 0xC0000005: Access violation reading location 0x0000000000000020."},
        {0xC0000005, 0, 0,
         "Exception unhandled at 0x00007FF612340010: 0xC0000005: Access violation reading location "
         "0x0000000000000020."},
        {0xC0000005, 1, 1,
         "Exception thrown at 0x00007FF612340010: 0xC0000005: Access violation writing location 0x0000000000000020."},
        {0xC0000005, 0, 1,
         "Exception unhandled at 0x00007FF612340010: 0xC0000005: Access violation writing location "
         "0x0000000000000020."},
        {0xC0000005, 1, 8,
         "Exception thrown at 0x00007FF612340010: 0xC0000005: User-mode data execution prevention (DEP) violation at "
         "0x0000000000000020."},
        {0xC0000005, 0, 8,
         "Exception unhandled at 0x00007FF612340010: 0xC0000005: User-mode data execution prevention (DEP) violation "
         "at 0x0000000000000020."},
        {0xC0000006, 1, 0,
         "Exception thrown at 0x00007FF612340010: 0xC0000006: Page-in error reading location 0x0000000000000020."},
        {0xC0000006, 0, 1,
         "Exception unhandled at 0x00007FF612340010: 0xC0000006: Page-in error writing location 0x0000000000000020."},
        {0xC0000006, 1, 8,
         "Exception thrown at 0x00007FF612340010: 0xC0000006: User-mode data execution prevention (DEP) violation at "
         "0x0000000000000020."},
        // Any access other than 0 reads as a write, as the system's parameter does not say more.
        {0xC0000005, 1, 3,
         "Exception thrown at 0x00007FF612340010: 0xC0000005: Access violation writing location 0x0000000000000020."},
    };
    // The faulting address and the second parameter 0x20 are the same in every row and print as 16
    // hex digits; for example, code 0xC0000005 with chance 0 and parameter 1 gives "unhandled" and
    // "writing".
    for (const auto& row : cases) {
        EXPECT_EQ(ExceptionText(row.code, 0x7FF612340010ull, row.first_chance, row.parameter0, 0x20), row.text)
            << std::hex << row.code << " " << row.parameter0;
    }
}

// Named codes read "Exception <chance> at <address>: <code>: <name>" with no location and no
// closing period, unlike the access faults; codes without a name read "Unknown exception type".
TEST(ExceptionMessage, NamedUnknownAndFastFail) {
    const struct {
        u32 code;
        const char* name;
    } names[] = {
        {0x80000002, "Datatype Misalignment"},          {0xC000001D, "Illegal Instruction"},
        {0xC000008C, "Array Bounds Exceeded"},          {0xC000008D, "Floating-point Denormal Operand"},
        {0xC000008E, "Floating-point Divide by Zero"},  {0xC000008F, "Floating-point Inexact Result"},
        {0xC0000090, "Floating-point Invalid Operation"}, {0xC0000091, "Floating-point Overflow"},
        {0xC0000092, "Floating-point Stack Check"},     {0xC0000093, "Floating-point Underflow"},
        {0xC0000094, "Integer Divide by Zero"},         {0xC0000095, "Integer Overflow"},
        {0xC0000096, "Private Instruction"},            {0xC00000FD, "Stack Overflow"},
        {0xE0001234, "Unknown exception type"},         {0x80000003, "Unknown exception type"},
    };
    for (const auto& row : names) {
        char code[16];
        // The code prints as 0x and eight uppercase hex digits: ten characters and the NUL fit in
        // 16 bytes.
        snprintf(code, sizeof(code), "0x%08X", row.code);
        // Chance 1 must read "thrown" and chance 0 "unhandled" for each name.
        for (u8 first_chance : {0, 1}) {
            std::string want = std::string("Exception ") + (first_chance ? "thrown" : "unhandled") +
                               " at 0x0000000140001234: " + code + ": " + row.name;
            // Parameters 1 and 2 are passed to show that named messages do not print the
            // parameters.
            EXPECT_EQ(ExceptionText(row.code, 0x140001234ull, first_chance, 1, 2), want);
        }
    }
    // A fast-fail request is unhandled whatever its chance.
    for (u8 first_chance : {0, 1}) {
        EXPECT_EQ(ExceptionText(0xC0000409, 0x140001234ull, first_chance, 7, 0),
                  "Exception unhandled at 0x0000000140001234: 0xC0000409: Fatal program exit requested.");
    }
}

// The message is cut to the buffer, never written past it.
TEST(ExceptionMessage, CutToTheBuffer) {
    // The buffer is 24 bytes filled with 'x', but only 16 are offered to the formatter, so the
    // bytes past the limit reveal any overrun.
    char text[24];
    memset(text, 'x', sizeof(text));
    // The whole message is much longer than 16 characters, so it has to be cut.
    DebugFormatExceptionMessage(text, 16, 0xC0000005, 0x1000, 1, 0, 0);
    // 15 characters plus the NUL fill the 16 offered bytes exactly: the text is truncated rather
    // than left empty.
    EXPECT_EQ(strlen(text), 15u);
    // text[16] is the first byte past the limit and must keep its 'x'.
    EXPECT_EQ(text[16], 'x');
}

// Uses the two calls as a caller would: first count an upper bound on the pairs, then parse into
// an array of that size.
static std::vector<std::pair<std::string, std::string>> ParseEnvironment(const char* text) {
    u32 capacity = DebugEnvironmentPairCapacity(text);
    // The parser takes a writable char*, and the pairs' name and value pointers point into this
    // copy, so they are turned into std::string values before the copy goes out of scope.
    std::string copy = text ? text : "";
    // The array has one more element than the capacity passed to the parser, so it is never empty,
    // even for an empty text whose capacity is 0.
    std::vector<EnvironmentPair> pairs(capacity + 1);
    // Null text is passed on as null and not as an empty copy, so the parser's null path is tested
    // too.
    u32 count = DebugParseEnvironment(text ? &copy[0] : nullptr, pairs.data(), capacity);
    std::vector<std::pair<std::string, std::string>> out;
    // Only the first count pairs were written; the rest of the array stays default.
    for (u32 i = 0; i < count; i++) out.emplace_back(pairs[i].name, pairs[i].value);
    return out;
}

TEST(EnvironmentText, LinesBecomePairs) {
    typedef std::vector<std::pair<std::string, std::string>> Pairs;
    // Worked case: "A=1" gives a pair; "B" has no '=' and is skipped; "C=" with an empty value
    // yields nothing; "=x" keeps its empty name; "D=2=3" splits at the first '=', giving "2=3".
    EXPECT_EQ(ParseEnvironment("A=1\nB\nC=\n=x\nD=2=3"), (Pairs{{"A", "1"}, {"", "x"}, {"D", "2=3"}}));
    // Only '\n' ends a line: the '\r' stays in the value "1\r", and a trailing newline adds no
    // pair.
    EXPECT_EQ(ParseEnvironment("A=1\r\nB=2\n"), (Pairs{{"A", "1\r"}, {"B", "2"}}));
    // The '=' must stand on the line itself: a line without one does not borrow the next line's.
    EXPECT_EQ(ParseEnvironment("NOVALUE\nX=y"), (Pairs{{"X", "y"}}));
    // Backslashes and semicolons in a value are kept as they are.
    EXPECT_EQ(ParseEnvironment("PATH=C:\\a;C:\\b"), (Pairs{{"PATH", "C:\\a;C:\\b"}}));
    EXPECT_EQ(ParseEnvironment("\n\n\n"), Pairs{});
    EXPECT_EQ(ParseEnvironment(""), Pairs{});
    EXPECT_EQ(DebugEnvironmentPairCapacity(nullptr), 0u);
    // Two pairs but capacity 3: the count is an upper bound taken from the line breaks plus one,
    // not the number of pairs.
    EXPECT_EQ(DebugEnvironmentPairCapacity("A=1\nB=2\n"), 3u);
    // A null text with a null array and zero capacity returns 0.
    EXPECT_EQ(DebugParseEnvironment(nullptr, nullptr, 0), 0u);
}

// A full pair array stops the walk instead of writing past it.
TEST(EnvironmentText, PairsStayWithinTheArray) {
    // A char array, because the parser writes into the text it parses.
    char text[] = "A=1\nB=2\nC=3";
    // Three lines but a capacity of 2: the third element is a guard the parse must not touch.
    EnvironmentPair pairs[3] = {};
    pairs[2].name = "guard";
    EXPECT_EQ(DebugParseEnvironment(text, pairs, 2), 2u);
    // The guard's name is unchanged, so no third pair was written.
    EXPECT_STREQ(pairs[2].name, "guard");
}

class LocationMarksTest : public SessionTest {};

TEST_F(LocationMarksTest, ByFileAndLineOrByDisassemblyRow) {
    // Row storage must be reserved before row_count and the rows' addresses are set.
    ASSERT_TRUE(DisassemblyViewReserveRows(&app->disassembly));
    app->disassembly.row_count = 3;
    app->disassembly.rows[0].address = 0x1000;
    app->disassembly.rows[1].address = 0x1004;
    app->disassembly.rows[2].address = 0x1008;
    // Each mark is compared with a file and line by its first two fields, and with a disassembly
    // row's address by its third.
    app->stop_mark = LocationMark{0x1234, 7, 0x1004};
    app->exception_mark = LocationMark{0x99, 3, 0x1008};
    app->selected_frame_mark = LocationMark{0x1234, 9, 0x1000};
    app->run_to_mark = LocationMark{0x55, 12, 0};

    EXPECT_TRUE(DebugIsStopLocation(app, 0x1234, 7));
    EXPECT_FALSE(DebugIsStopLocation(app, 0x1234, 8));
    EXPECT_FALSE(DebugIsStopLocation(app, 0x1235, 7));
    // A file of -1 asks about disassembly rows, numbered from 1: row 2 is rows[1] at 0x1004, the
    // stop mark's address, while row 1 holds 0x1000.
    EXPECT_TRUE(DebugIsStopLocation(app, -1, 2));
    EXPECT_FALSE(DebugIsStopLocation(app, -1, 1));
    // Numbers outside 1..3 (0, past the count, negative, largest i32) match no row.
    for (i32 row : {0, 4, -3, 0x7FFFFFFF}) EXPECT_FALSE(DebugIsStopLocation(app, -1, row)) << row;
    EXPECT_TRUE(DebugIsExceptionLocation(app, 0x99, 3));
    // Row 3 is rows[2] at 0x1008, the exception mark's address.
    EXPECT_TRUE(DebugIsExceptionLocation(app, -1, 3));
    EXPECT_TRUE(DebugIsSelectedFrameLocation(app, 0x1234, 9));
    // Row 1 is rows[0] at 0x1000, the selected frame's address.
    EXPECT_TRUE(DebugIsSelectedFrameLocation(app, -1, 1));
    // The run-to mark matches by file and line even though its address is 0.
    EXPECT_TRUE(DebugIsRunToLocation(app, 0x55, 12));
    // A run-to mark has no address yet: no row shows it.
    for (i32 row = 0; row <= 4; row++) EXPECT_FALSE(DebugIsRunToLocation(app, -1, row)) << row;
}
