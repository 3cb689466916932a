// The address sanitizer's part of the exception policy: which modules are its runtime, and the shadow
// ranges that the rule derives from the runtime's shadow offset. Expected ranges are worked out by
// hand from the rule for two offsets: 2^44 (a dynamic shadow high in the address space) and
// 0x7FFF8000 (the classic fixed one), on a system of 64 KB granularity whose highest application
// address is 0x7FFFFFFEFFFF.
#include <gtest/gtest.h>

#include "engine/run/exception_policy.h"

namespace {

constexpr u64 kGranularity = 0x10000;
constexpr u64 kHighest = 0x7FFFFFFEFFFFull;

TEST(SanitizerRule, RuntimeModulesByTheirFileNames) {
    struct Case {
        const char* name;
        bool runtime;
    };
    const Case cases[] = {
        {"clang_rt.asan_dynamic-x86_64.dll", true},
        {"clang_rt.asan-x86_64.dll", true},
        {"clang_rt.asan", true},              // the prefix alone
        {"Clang_rt.asan_dynamic.dll", false}, // case-sensitive
        {"clang_rt.asa", false},              // shorter than the prefix
        {"clang_rt.ubsan_standalone.dll", false},
        {"app_clang_rt.asan.dll", false},     // the name must begin with it
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(sanitizer_runtime_module(c.name), c.runtime) << (c.name ? c.name : "(null)");
}

TEST(SanitizerRule, ShadowRangesFollowTheRuntimesOffset) {
    struct Case {
        u64 offset;
        SanitizerShadow expected;
    };
    const Case cases[] = {
        {0x100000000000ull, {0x100000000000ull, 0x11FFFFFFFFFFull, 0x140000000000ull, 0x1FFFFFFFFFFFull}},
        {0x7FFF8000ull, {0x7FFF8000ull, 0x8FFF6FFFull, 0x2008FFF7000ull, 0x10007FFF7FFFull}},
    };
    for (const Case& c : cases) {
        SanitizerShadow shadow = sanitizer_shadow_ranges(c.offset, kGranularity, kHighest);
        EXPECT_EQ(shadow.low_start, c.expected.low_start) << std::hex << c.offset;
        EXPECT_EQ(shadow.low_end, c.expected.low_end) << std::hex << c.offset;
        EXPECT_EQ(shadow.high_start, c.expected.high_start) << std::hex << c.offset;
        EXPECT_EQ(shadow.high_end, c.expected.high_end) << std::hex << c.offset;
        // Both ends belong to each range; the addresses just outside do not.
        const SanitizerShadow& e = c.expected;
        for (u64 inside : {e.low_start, e.low_end, e.high_start, e.high_end, (e.high_start + e.high_end) / 2})
            EXPECT_TRUE(sanitizer_in_shadow(shadow, inside)) << std::hex << inside;
        for (u64 outside : {e.low_start - 1, e.low_end + 1, e.high_start - 1, e.high_end + 1, u64(0), ~u64(0)})
            EXPECT_FALSE(sanitizer_in_shadow(shadow, outside)) << std::hex << outside;
    }
}

} // namespace
