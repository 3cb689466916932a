/*
 * Checks that JitEventHandleParse accepts only a decimal number naming an open event handle of
 * this process, storing it in out, and rejects every other object type, pseudo-handles, closed
 * handles and malformed or overflowing text, leaving out null.
 */
#include <gtest/gtest.h>

#include <stdio.h>

#include "protocol/jit_event.h"

namespace {

std::string Number(HANDLE h) {
    char text[32];
    // The handle's pointer value in plain unsigned decimal, the form the parser expects.
    snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(h)));
    return text;
}

TEST(JitEventHandle, OnlyAnEventHeldByThisProcessIsTaken) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, nullptr);
    ASSERT_TRUE(event && mutex && semaphore);
    HANDLE out = nullptr;
    EXPECT_TRUE(JitEventHandleParse(Number(event).c_str(), &out));
    EXPECT_EQ(out, event);
    for (HANDLE other : {mutex, semaphore, GetCurrentProcess(), GetCurrentThread()}) {
        out = nullptr;
        EXPECT_FALSE(JitEventHandleParse(Number(other).c_str(), &out)) << Number(other);
        EXPECT_EQ(out, nullptr);
    }
    CloseHandle(event);
    // A closed handle, and texts that are no handle.
    EXPECT_FALSE(JitEventHandleParse(Number(event).c_str(), &out));
    for (const char* text : {"", "0", "abc", "12x", "-4", "99999999999999999999999", "0x10"}) {
        EXPECT_FALSE(JitEventHandleParse(text, &out)) << text;
    }
    EXPECT_FALSE(JitEventHandleParse(nullptr, &out));
    CloseHandle(mutex);
    CloseHandle(semaphore);
}

} // namespace
