// Session files as bytes: the exact layout of a rich session, save-load-save at the writer's
// maxima, older files that end after a section, and damaged files (every truncation, targeted
// damage to counts, lengths and kinds, a seeded mutation run) that load whole sections or nothing.
#include <windows.h>
#include <psapi.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "session/breakpoints/breakpoint_operations.h"
#include "session/files/session_file.h"
#include "session/model/session_text.h"
#include "session_file_sample.h"
#include "session_fixture.h"

namespace {

// Empty when equal, else where the two first differ.
std::string Difference(const std::vector<u8>& a, const std::vector<u8>& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    if (i == a.size() && i == b.size()) return "";
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

class SessionFileTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        hooks.loader_works = true;
    }
    // Empties the session and reads the bytes into it.
    SessionFileReadResult Load(const std::vector<u8>& bytes, u32* sections = nullptr) {
        SessionReset(app);
        return SessionFileRead(app, bytes.data(), bytes.size(), sections);
    }
    // The breakpoints' places in array order, as "kind:text".
    std::vector<std::string> Places() {
        std::vector<std::string> places;
        for (i32 i = 0; i < app->breakpoints.count; i++) {
            const Breakpoint* b = &app->breakpoints.data[i];
            std::string text = std::to_string(b->kind) + ":";
            if (b->kind == kBreakpointFunction) text += b->function.name ? b->function.name : "";
            if (b->kind == kBreakpointSourceLine) text += std::string(b->source_line.path) + "@" + std::to_string(b->source_line.line);
            if (b->kind == kBreakpointAddress) text += std::to_string(b->address.address);
            if (b->kind == kBreakpointProcessor) text += b->processor.address_expression ? b->processor.address_expression : "";
            places.push_back(text);
        }
        return places;
    }
};

TEST_F(SessionFileTest, RichSessionHasTheGoldenBytesAndSurvivesALoad) {
    FillSampleSession(app);
    GoldenFile golden = SampleSessionFile();
    ASSERT_EQ(golden.section_ends.size(), kSessionFileSectionCount);
    std::vector<u8> written = WriteSessionBytes(app);
    ASSERT_EQ(written.size(), golden.bytes.size());
    for (size_t i = 0; i < written.size(); i++) {
        ASSERT_EQ(written[i], golden.bytes[i]) << "first difference at byte " << i;
    }

    u32 sections = 0;
    hooks.events.clear();
    ASSERT_EQ(Load(written, &sections), kSessionReadComplete);
    EXPECT_EQ(sections, kSessionFileSectionCount);
    EXPECT_EQ(Difference(WriteSessionBytes(app), written), "");

    // What the bytes stand for, beyond writing them again.
    ASSERT_EQ(app->config_count, 3);
    EXPECT_EQ(app->current_config, 2);
    EXPECT_STREQ(app->configs[0].name, "Debug");
    EXPECT_STREQ(app->configs[0].derived_directory, "Z:\\proj");
    EXPECT_STREQ(app->configs[0].environment, "A=1\nB=x=y");
    EXPECT_EQ(app->configs[0].inherit_environment, 1);
    EXPECT_STREQ(app->configs[1].derived_directory, "C:/other");
    EXPECT_EQ(app->configs[1].break_at_nominal_entry, 0);
    EXPECT_EQ(app->configs[1].name, nullptr);
    EXPECT_EQ(app->configs[2].command, nullptr);
    EXPECT_EQ(hooks.loaded, (std::vector<std::string>{"Z:\\proj\\main.c", "Z:\\proj\\util.c"}));
    // The files in their order (the newest first), the one that was in front asking for the focus, and the
    // tabs to be laid out in the list's order.
    ASSERT_NE(app->source_files.open_list, nullptr);
    EXPECT_STREQ(app->source_files.open_list->path, "Z:\\proj\\util.c");
    ASSERT_NE(app->source_files.open_list->next, nullptr);
    EXPECT_STREQ(app->source_files.open_list->next->path, "Z:\\proj\\main.c");
    EXPECT_EQ(app->source_files.open_list->requests[kSourceRequestFocus], 0);
    EXPECT_EQ(app->source_files.open_list->next->requests[kSourceRequestFocus], 1);
    EXPECT_EQ(app->source_files.current, app->source_files.open_list->next);
    EXPECT_EQ(app->source_files.tab_order_request, 1);
    EXPECT_EQ(Places(), (std::vector<std::string>{"0:main", "0:scale", "1:Z:\\proj\\main.c@12", "1:Z:\\proj\\util.c@30",
                                                  "2:5368713780", "2:5368731256", "3:&g_counter", "3:p->next"}));
    const Breakpoint* b = app->breakpoints.data;
    EXPECT_EQ(b[1].function.overload_id, 0x1004u);
    EXPECT_STREQ(b[1].condition, "value > 1");
    EXPECT_EQ(b[0].condition, nullptr);
    EXPECT_EQ(b[3].enabled, 0);
    EXPECT_EQ(b[4].enabled, 1);
    EXPECT_EQ(b[7].processor.size, 8u);
    EXPECT_EQ(b[7].processor.access_kind, static_cast<u32>(kAccessReadWrite));
    EXPECT_EQ(b[7].enabled, 0);
    EXPECT_EQ(b[6].enabled, 1);
    EXPECT_STREQ(app->watch_windows[0].entries.data[0].comment, "the counter");
    EXPECT_EQ(app->watch_windows[0].entries.data[1].value_view_id, 0x12345678u);
    EXPECT_EQ(app->watch_windows[0].entries.data[1].value_view_open, 1);
    EXPECT_STREQ(app->watch_windows[2].entries.data[0].comment, "third");
    EXPECT_STREQ(app->watch_windows[7].entries.data[0].expression, "s");
    // Every breakpoint the load made was announced.
    size_t added = 0;
    for (const RecordedEvent& e : hooks.events) added += e.code == kSessionEventBreakpointAdded ? 1 : 0;
    EXPECT_EQ(added, 8u);
}

// The longest texts the writer can write come back whole, and later sections are still in place.
TEST_F(SessionFileTest, TheWritersMaximaLoadAgain) {
    const std::string long_text(511, 'w');
    const std::string path259 = "Z:\\" + std::string(254, 'p') + ".c";
    ASSERT_EQ(path259.size(), 259u);
    const std::string condition255(255, 'c');
    const std::string condition_long(5000, 'k');  // a condition the control pipe can give
    SessionConfigAdd(app);
    FakeLoadSourceFile(app, path259.c_str(), "x\n");
    BreakpointNewSourceLine(app, path259.c_str(), 3, condition255.c_str(), 0);
    BreakpointNewFunction(app, long_text.c_str(), 0, condition_long.c_str());
    BreakpointNewProcessor(app, long_text.c_str(), 2, kAccessWrite, condition255.c_str());
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        WatchEntry* entry = WatchListAppend(&app->watch_windows[w].entries);
        memset(entry->expression, 'e', 511);
        memset(entry->comment, 'm', 511);
        entry->value_view_id = w + 1;
    }
    std::vector<u8> written = WriteSessionBytes(app);
    ASSERT_EQ(Load(written), kSessionReadComplete);
    EXPECT_EQ(Difference(WriteSessionBytes(app), written), "");
    ASSERT_EQ(hooks.loaded.back(), path259);
    EXPECT_EQ(std::string(app->source_files.open_list->path), path259);
    EXPECT_EQ(std::string(app->breakpoints.data[0].condition), condition255);
    EXPECT_EQ(std::string(app->breakpoints.data[1].condition), condition_long);
    EXPECT_EQ(std::string(app->breakpoints.data[2].processor.address_expression), long_text);
    for (u32 w = 0; w < kWatchWindowCount; w++) {
        const WatchEntry* entry = &app->watch_windows[w].entries.data[0];
        EXPECT_EQ(strlen(entry->expression), 511u);
        EXPECT_EQ(strlen(entry->comment), 511u);
        EXPECT_EQ(entry->value_view_id, w + 1);
    }
}

TEST_F(SessionFileTest, ASessionWithoutConfigurationsLoadsOneEmptyConfiguration) {
    BreakpointNewFunction(app, "main", 0, nullptr);
    std::vector<u8> written = WriteSessionBytes(app);
    GoldenFile expected;
    expected.bytes = {'K', 'S', 'T', 'R'};
    for (int i = 0; i < 3; i++) expected.Str("");  // section 2
    expected.U32(0);                               // 3
    expected.U32(1), expected.Str(""), expected.U32(0), expected.Str("main");
    expected.U32(0);                               // 5
    expected.U32(1), expected.U32(0);              // 6
    expected.U32(1), expected.Str("");            // 7
    expected.Str(""), expected.U8(0);             // 8
    expected.U32(0);                               // 9
    expected.U32(0);                               // 10
    expected.U32(7);
    for (int w = 0; w < 7; w++) expected.U32(0);   // 11
    expected.U32(1);                               // 12
    expected.U32(1), expected.U8(1);               // 13
    for (int w = 0; w < 8; w++) expected.U32(0);   // 14
    expected.U32(0);                               // 15
    expected.U32(8);
    for (int w = 0; w < 8; w++) expected.U32(0);   // 16
    expected.U32(0);                               // 17
    expected.U32(kSessionNoFrontFile);             // 18
    EXPECT_EQ(written, expected.bytes);

    ASSERT_EQ(Load(written), kSessionReadComplete);
    ASSERT_EQ(app->config_count, 1);
    EXPECT_EQ(app->current_config, 0);
    EXPECT_EQ(app->configs[0].command, nullptr);
    EXPECT_EQ(app->configs[0].derived_directory, nullptr);
    EXPECT_EQ(app->configs[0].break_at_nominal_entry, 1);
}

// A file of the first version ends after section 4: its configuration, files and breakpoints load;
// address and processor breakpoints wait disabled and the watch lists stay empty.
TEST_F(SessionFileTest, AFileEndingAfterItsBreakpointsIsAnOlderFile) {
    FillSampleSession(app);
    GoldenFile golden = SampleSessionFile();
    std::vector<u8> old(golden.bytes.begin(), golden.bytes.begin() + golden.section_ends[3]);
    u32 sections = 0;
    ASSERT_EQ(Load(old, &sections), kSessionReadComplete);
    EXPECT_EQ(sections, 4u);
    EXPECT_EQ(app->config_count, 1);
    EXPECT_STREQ(app->configs[0].arguments, "--fast -n 3");
    EXPECT_EQ(hooks.loaded.size(), 2u);
    ASSERT_EQ(app->breakpoints.count, 8);
    for (i32 i = 0; i < 8; i++) {
        const Breakpoint* b = &app->breakpoints.data[i];
        EXPECT_EQ(b->enabled, b->kind < kBreakpointAddress ? 1 : 0) << i;
        EXPECT_EQ(b->condition, nullptr);
    }
    EXPECT_STREQ(app->breakpoints.data[6].processor.address_expression, " ");
    EXPECT_EQ(app->breakpoints.data[6].processor.size, 4u);
    for (u32 w = 0; w < kWatchWindowCount; w++) EXPECT_EQ(app->watch_windows[w].entries.count, 0);
}

// Cut at every byte: a cut at a section's end from section 4 on is an older file; any other cut
// loads exactly the whole sections before it, and a cut inside section 2 loads nothing.
TEST_F(SessionFileTest, EveryTruncationLoadsWholeSectionsOrNothing) {
    FillSampleSession(app);
    GoldenFile golden = SampleSessionFile();
    const std::vector<size_t>& ends = golden.section_ends;
    for (size_t length = 0; length < golden.bytes.size(); length++) {
        SCOPED_TRACE(testing::Message() << "cut at " << length);
        std::vector<u8> cut(golden.bytes.begin(), golden.bytes.begin() + length);
        u32 sections = 0;
        SessionFileReadResult result = Load(cut, &sections);
        u32 whole = 0;  // sections that end at or before the cut
        while (whole < ends.size() && ends[whole] <= length) whole++;
        if (length < ends[0]) {
            EXPECT_EQ(result, kSessionReadRefused);
            continue;
        }
        bool at_end = ends[whole - 1] == length;
        SessionFileReadResult expected = whole < 2 ? kSessionReadRefused
                                         : at_end && whole >= 4 ? kSessionReadComplete
                                                                : kSessionReadPartial;
        ASSERT_EQ(result, expected);
        if (result == kSessionReadRefused) continue;
        EXPECT_EQ(sections, whole);
        EXPECT_EQ(app->config_count, whole >= 9 ? 3 : 1);
        EXPECT_EQ(app->breakpoints.count, whole >= 4 ? 8 : 0);
        EXPECT_EQ(app->watch_windows[0].entries.count, whole >= 5 ? 2 : 0);
        EXPECT_EQ(app->watch_windows[7].entries.count, whole >= 11 ? 1 : 0);
        EXPECT_EQ(app->current_config, whole >= 10 ? 2 : 0);
        if (whole >= 4) EXPECT_EQ(app->breakpoints.data[7].processor.size, whole >= 12 ? 8u : whole >= 6 ? 8u : 4u);
        if (whole >= 4) EXPECT_EQ(app->breakpoints.data[4].enabled, whole >= 13 ? 1 : 0);
        if (whole >= 5) EXPECT_STREQ(app->watch_windows[0].entries.data[0].comment, whole >= 14 ? "the counter" : "");
        EXPECT_EQ(app->configs[0].name ? std::string(app->configs[0].name) : "", whole >= 17 ? "Debug" : "");
    }
}

// Damage put exactly where it hurts: counts and lengths far beyond the file, an unknown kind,
// indices beyond the records. Each ends in a refusal or a partial load within the limits.
TEST_F(SessionFileTest, CountsLengthsKindsAndIndicesFromTheFileAreChecked) {
    FillSampleSession(app);
    GoldenFile golden = SampleSessionFile();
    const std::vector<size_t>& ends = golden.section_ends;
    auto put32 = [](std::vector<u8>* bytes, size_t at, u32 value) { memcpy(bytes->data() + at, &value, 4); };
    struct Case {
        const char* what;
        size_t offset;
        u32 value;
        SessionFileReadResult result;
        u32 sections;  // the last section applied
    };
    const Case cases[] = {
        {"command length", ends[0], 0xFFFFFFFFu, kSessionReadRefused, 1},
        {"open-file count", ends[1], 0xFFFFFFFFu, kSessionReadPartial, 2},
        {"open-file path length", ends[1] + 4, 0x7FFFFFFFu, kSessionReadPartial, 2},
        {"breakpoint count", ends[2], 0xFFFFFFFFu, kSessionReadPartial, 3},
        {"breakpoint kind", ends[2] + 8, 7, kSessionReadPartial, 3},
        {"breakpoint's empty text", ends[2] + 4, 0xFFFFFFF0u, kSessionReadPartial, 3},
        {"watch count", ends[3], 0xFFFFFFFFu, kSessionReadPartial, 4},
        {"kind-number count", ends[4], 0xFFFFFFFFu, kSessionReadPartial, 5},
        {"condition count", ends[5], 0xFFFFFFFFu, kSessionReadPartial, 6},
        {"configuration count", ends[7], 0xFFFFFFFFu, kSessionReadPartial, 8},
        {"current configuration", ends[8], 99, kSessionReadPartial, kSessionFileSectionCount},
        {"enabled count", ends[11], 0xFFFFFFFFu, kSessionReadPartial, 12},
        {"comment count", ends[12], 0xFFFFFFFFu, kSessionReadPartial, 13},
        {"value-view window count", ends[14], 0xFFFFFFFFu, kSessionReadPartial, 15},
        {"name count", ends[15], 0xFFFFFFFFu, kSessionReadPartial, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<u8> damaged = golden.bytes;
        put32(&damaged, c.offset, c.value);
        u32 sections = 0;
        DWORD start = GetTickCount();
        EXPECT_EQ(Load(damaged, &sections), c.result);
        EXPECT_LT(GetTickCount() - start, 5000u);
        EXPECT_EQ(sections, c.sections);
        EXPECT_LE(app->breakpoints.count, 8);
        for (u32 w = 0; w < kWatchWindowCount; w++) EXPECT_LE(app->watch_windows[w].entries.count, 2);
        EXPECT_TRUE(app->config_count == 0 || (app->current_config >= 0 && app->current_config < app->config_count));
    }

    // An index beyond the configurations is kept within them; the rest of the file still loads.
    std::vector<u8> wide = golden.bytes;
    put32(&wide, ends[8], 99);  // current configuration
    ASSERT_EQ(Load(wide), kSessionReadPartial);
    EXPECT_EQ(app->current_config, 2);  // the last one
    EXPECT_STREQ(app->configs[0].name, "Debug");
}

// A hand-made file of another writer: section 11 with lists for more windows than exist, texts
// longer than their fields, more comments than watches, flags other than 0 and 1.
TEST_F(SessionFileTest, ListsAndTextsBeyondTheFieldsAreReadOver) {
    GoldenFile f;
    f.bytes = {'K', 'S', 'T', 'R'};
    f.Str("app.exe"), f.Str(""), f.Str("");
    f.U32(1), f.Str("Z:\\" + std::string(400, 'q') + ".c");  // a path no record can hold
    f.U32(1), f.Str("not empty"), f.U32(3);                   // a processor breakpoint
    f.U32(1), f.Str(std::string(600, 'x'));                   // a 600-byte expression
    f.U32(1), f.U32(2);
    f.U32(1), f.Str("");
    f.Str(""), f.U8(7);
    f.U32(1);
    f.U32(0);
    f.U32(9);  // lists for windows 2 to 10
    for (int w = 0; w < 9; w++) f.U32(1), f.Str("w" + std::to_string(w + 2));
    f.U32(1), f.Str("&g"), f.U32(3), f.U32(1);  // size 3 cannot be armed
    f.U32(1), f.U8(5);
    f.U32(3), f.Str(std::string(520, 'c')), f.Str("extra"), f.Str("extra");  // window 1: one watch
    for (int w = 1; w < 8; w++) f.U32(0);
    f.U32(1), f.U8(9);
    f.U32(8), f.U32(1), f.U32(0xABCD), f.U8(4);
    for (int w = 1; w < 8; w++) f.U32(0);
    f.U32(1), f.Str("Only");

    u32 sections = 0;
    EXPECT_EQ(Load(f.bytes, &sections), kSessionReadPartial);
    EXPECT_EQ(sections, 17u);  // a file of the version before the file in front was kept
    EXPECT_EQ(app->source_files.open_list, nullptr);
    ASSERT_EQ(hooks.output.size(), 1u);
    EXPECT_EQ(hooks.output[0].find("[stamp] Unable to open Z:\\qqq"), 0u);
    const WatchEntry* first = &app->watch_windows[0].entries.data[0];
    EXPECT_EQ(strlen(first->expression), 511u);
    EXPECT_EQ(strlen(first->comment), 511u);
    EXPECT_EQ(first->value_view_id, 0xABCDu);
    EXPECT_EQ(first->value_view_open, 1);
    for (u32 w = 1; w < kWatchWindowCount; w++) {
        ASSERT_EQ(app->watch_windows[w].entries.count, 1);
        EXPECT_EQ(std::string(app->watch_windows[w].entries.data[0].expression), "w" + std::to_string(w + 1));
    }
    EXPECT_EQ(app->configs[0].inherit_environment, 1);
    EXPECT_EQ(app->configs[0].break_at_nominal_entry, 1);
    EXPECT_STREQ(app->configs[0].name, "Only");
    ASSERT_EQ(app->breakpoints.count, 1);
    EXPECT_STREQ(app->breakpoints.data[0].processor.address_expression, "&g");
    EXPECT_EQ(app->breakpoints.data[0].processor.size, 3u);
    EXPECT_EQ(app->breakpoints.data[0].enabled, 0);  // the engine could not arm it
}

// Thousands of seeded mutations. Whatever a load makes of a damaged file is itself a session the
// writer can write and the reader loads whole again; nothing crashes, hangs or grows without bound.
TEST_F(SessionFileTest, SeededMutationsLoadSomethingThatSavesAndLoadsAgain) {
    FillSampleSession(app);
    GoldenFile golden = SampleSessionFile();
    std::mt19937 random(20240611u);
    const u32 kCases = 4000;
    u32 outcomes[3] = {};
    DWORD start = GetTickCount();
    for (u32 n = 0; n < kCases; n++) {
        std::vector<u8> bytes = golden.bytes;
        u32 edits = 1 + random() % 4;
        for (u32 e = 0; e < edits; e++) {
            size_t at = random() % bytes.size();
            switch (random() % 5) {
            case 0:
                bytes[at] = static_cast<u8>(random());
                break;
            case 1: {  // a count or length turned huge, small or negative
                const u32 values[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000u, 0, 1, 255, 512, 0x80000000u};
                u32 value = values[random() % 8];
                if (at + 4 <= bytes.size()) memcpy(bytes.data() + at, &value, 4);
                break;
            }
            case 2:
                bytes.resize(at);
                break;
            case 3:
                bytes.insert(bytes.begin() + static_cast<long>(at), static_cast<u8>(random()));
                break;
            default:
                bytes.erase(bytes.begin() + static_cast<long>(at));
                break;
            }
            if (bytes.empty()) break;
        }
        SCOPED_TRACE(testing::Message() << "case " << n);
        SessionFileReadResult result = Load(bytes);
        ASSERT_LE(static_cast<u32>(result), 2u);
        outcomes[result]++;
        ASSERT_LE(app->breakpoints.count, kSessionMaxBreakpoints);
        ASSERT_LE(app->config_count, kSessionMaxConfigs);
        ASSERT_TRUE(app->config_count == 0 || app->current_config < app->config_count);
        for (u32 w = 0; w < kWatchWindowCount; w++) {
            const WatchEntryList* list = &app->watch_windows[w].entries;
            ASSERT_LE(list->count, kSessionMaxWatchEntries);
            for (i32 i = 0; i < list->count; i++) {
                ASSERT_LT(strnlen(list->data[i].expression, kWatchEntryTextSize), kWatchEntryTextSize);
                ASSERT_LT(strnlen(list->data[i].comment, kWatchEntryTextSize), kWatchEntryTextSize);
            }
        }
        if (result == kSessionReadRefused) continue;
        std::vector<u8> saved = WriteSessionBytes(app);
        ASSERT_FALSE(saved.empty());
        ASSERT_EQ(Load(saved), kSessionReadComplete);
        ASSERT_EQ(Difference(WriteSessionBytes(app), saved), "");
    }
    // The run covers every outcome, and takes its time in loading, not in runaway loops.
    EXPECT_GT(outcomes[kSessionReadComplete], 0u);
    EXPECT_GT(outcomes[kSessionReadPartial], kCases / 4);
    EXPECT_GT(outcomes[kSessionReadRefused], 0u);
    EXPECT_LT(GetTickCount() - start, 120000u);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    ASSERT_TRUE(K32GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory)));
    EXPECT_LT(memory.PeakPagefileUsage, static_cast<SIZE_T>(256) << 20);
}

}  // namespace
