// The system's message texts of error codes through their cache, and interned strings.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "ui/watch/value_text.h"

namespace {

// Counts of how often each code was asked for, and the texts the fake source knows; SetUp clears
// both before each test.
std::map<u32, int> g_asked;
std::map<u32, std::wstring> g_messages;

// Replaces the system lookup: it counts the request, then copies the stored text with no
// terminator and returns its length in wide characters, or 0 when the code is unknown or its text
// is longer than capacity.
u32 CountingSource(u32 code, wchar_t* out, u32 capacity) {
    g_asked[code] += 1;
    auto it = g_messages.find(code);
    if (it == g_messages.end() || it->second.size() > capacity) return 0;
    wmemcpy(out, it->second.data(), it->second.size());
    return static_cast<u32>(it->second.size());
}

class SystemMessages : public ::testing::Test {
protected:
    void SetUp() override {
        InternTableInit(&table);
        SystemMessageCacheClear(cache.get());
        g_asked.clear();
        g_messages.clear();
    }
    void TearDown() override {
        SetSystemMessageSource(nullptr);
        InternTableRelease(&table);
    }
    // Fills a string of `capacity` '#' bytes, appends `before` first so the result shows exactly
    // what the message added, and keeps only the builder's length; with capacity 8, "v" leaves 7
    // bytes, too few for the 8 bytes of ": Eleven", while capacity 9 leaves room.
    std::string Append(u32 code, u64 capacity = 1024, const char* before = "v") {
        std::string text(capacity, '#');
        TextBuilder b = TextBuilderOn(&text[0], capacity);
        TextBuilderAppend(&b, before);
        AppendSystemMessageText(cache.get(), &table, &b, code);
        return text.substr(0, b.length);
    }
    // The cache is cleared in SetUp, so each test starts with no codes cached.
    std::unique_ptr<SystemMessageCache> cache = std::make_unique<SystemMessageCache>();
    InternTable table;
};

TEST_F(SystemMessages, TheSystemsOwnTextWithoutItsLineBreakAndPeriod) {
    wchar_t wide[1024];
    // Asks the system for message 0 with inserts ignored; n counts the wide characters written,
    // not counting the terminator.
    u32 n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 0, 0, wide, 1024, nullptr);
    ASSERT_GT(n, 0u) << "the system has a text for success";
    std::wstring expected(wide, n);
    while (!expected.empty() && (expected.back() == L'\n' || expected.back() == L'\r')) expected.pop_back();
    // Trailing CR and LF go first and then one final period, so "Done.\r\n" would become "Done".
    if (!expected.empty() && expected.back() == L'.') expected.pop_back();
    char utf8[1024];
    int m = WideCharToMultiByte(CP_UTF8, 0, expected.data(), static_cast<int>(expected.size()), utf8, sizeof(utf8),
                                nullptr, nullptr);
    EXPECT_EQ(Append(0), "v: " + std::string(utf8, static_cast<size_t>(m)));
    EXPECT_EQ(cache->codes[0], 0u) << "code 0 lives in slot 0";
}

TEST_F(SystemMessages, EachCodeIsAskedOncePerRun) {
    SetSystemMessageSource(CountingSource);
    g_messages[5] = L"Access is denied.\r\n";
    g_messages[7] = L"Ok\r\n";
    EXPECT_EQ(Append(5), "v: Access is denied");
    EXPECT_EQ(Append(5), "v: Access is denied");
    EXPECT_EQ(Append(7), "v: Ok");
    // A code the source has no text for appends nothing at all, not even the ": ".
    EXPECT_EQ(Append(1234), "v");
    EXPECT_EQ(Append(1234), "v");
    EXPECT_EQ(g_asked[5], 1);
    EXPECT_EQ(g_asked[1234], 1) << "a code without a text is remembered too";
    // A new run asks again.
    SystemMessageCacheClear(cache.get());
    EXPECT_EQ(Append(5), "v: Access is denied");
    EXPECT_EQ(g_asked[5], 2);
    // The empty-slot mark is never asked nor cached.
    EXPECT_EQ(Append(0xFFFFFFFFu), "v");
    EXPECT_EQ(g_asked.count(0xFFFFFFFFu), 0u);
}

TEST_F(SystemMessages, LongTextsAreNotKeptAndShortBuffersTakeNothing) {
    SetSystemMessageSource(CountingSource);
    // A 511-character text is appended in full, while at 512 the result stays "v".
    g_messages[9] = std::wstring(511, L'x');
    g_messages[10] = std::wstring(512, L'y');
    g_messages[11] = L"Eleven.";
    EXPECT_EQ(Append(9), "v: " + std::string(511, 'x'));
    EXPECT_EQ(Append(10), "v");
    EXPECT_EQ(Append(11, 8), "v") << "': Eleven' does not fit in the 7 bytes left";
    EXPECT_EQ(Append(11, 9), "v: Eleven");
}

TEST_F(SystemMessages, AFullCacheAppendsNothing) {
    SetSystemMessageSource(CountingSource);
    // Codes 100 through 100 + kSystemMessageCacheSize - 1 are each asked once, taking every slot.
    for (u32 code = 100; code < 100 + kSystemMessageCacheSize; code++) Append(code);
    size_t asked = g_asked.size();
    EXPECT_EQ(Append(5000), "v");
    EXPECT_EQ(g_asked.size(), asked) << "no slot is left for another code";
    EXPECT_EQ(g_asked[100], 1);
    Append(100);
    EXPECT_EQ(g_asked[100], 1) << "codes already cached are still found";
}

TEST_F(SystemMessages, InterningTheSameBytesGivesTheSameCopy) {
    TextSpan a, b, c, empty;
    InternString(&a, &table, "Colour", 6);
    std::string same("Colour");
    InternString(&b, &table, same.c_str(), same.size());
    // A length of 6 limits "Colours" to "Colour", so the call returns a's copy.
    InternString(&c, &table, "Colours", 6);
    InternString(&empty, &table, "", 0);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.text, c.text) << "only the length's bytes count";
    EXPECT_EQ(std::string(a.text), "Colour") << "copies end in a NUL";
    TextSpan d;
    InternString(&d, &table, "Colour!", 7);
    EXPECT_NE(d.text, a.text);
    EXPECT_EQ(d.length, 7u);
    EXPECT_NE(empty.text, nullptr);
    EXPECT_EQ(empty.length, 0u);
}

}  // namespace
