// The pipes as a client sees them right after start-up (no loop runs here: the listening instances accept
// connections by themselves).
#include <gtest/gtest.h>

#include <aclapi.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/pipe_driver.h"
#include "protocol/protocol_event.h"

namespace {

std::string Name(size_t length) {
    char head[64];
    snprintf(head, sizeof(head), "kstest-driver-%lu-", GetCurrentProcessId());
    std::string name = head;
    name.resize(length, 'n');
    return name;
}

HANDLE Open(const std::string& server, const char* suffix, DWORD access) {
    std::string path = "\\\\.\\pipe\\" + server + suffix;
    return CreateFileA(path.c_str(), access, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string Base(const std::string& name) { return "\\\\.\\pipe\\" + name; }

TEST(PipeDriver, WithoutAUsableNameNoPipeExistsAndNoEventIsBuilt) {
    const std::string long_name = Name(65);
    const char* const bases[] = {nullptr, "", "\\\\.\\pipe\\", "kstest-no-prefix", "\\\\.\\pip\\kstest"};
    std::vector<std::string> cases(bases + 1, bases + 5);
    cases.push_back(Base(long_name));
    for (size_t i = 0; i <= cases.size(); i++) {
        const char* base = i == 0 ? nullptr : cases[i - 1].c_str();
        auto driver = std::make_unique<PipeDriver>();
        EXPECT_FALSE(PipeDriverInit(driver.get(), base, nullptr)) << (base ? base : "null");
        EXPECT_EQ(driver->base_name[0], 0);
        EXPECT_FALSE(PipeServerStart(driver.get()));
        HANDLE handles[2];
        EXPECT_EQ(PipeServerWaitHandles(driver.get(), handles), 0u);
        // The senders find no client and leave the event buffer alone.
        memset(driver->event_buffer, 0xEE, sizeof(driver->event_buffer));
        const u8 payload[4] = {5, 0, 0, 0};
        PipeSendEvent(driver.get(), kSessionEventTargetResumed, payload, sizeof(payload));
        EXPECT_EQ(driver->event_buffer[0], 0xEE);
    }
    EXPECT_EQ(Open(long_name, "", GENERIC_READ | GENERIC_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(PipeDriver, PipesOfA64CharacterNameAsClientsSeeThem) {
    static PipeDriver driver; // the servers live until the process ends
    std::string name = Name(64);
    ASSERT_TRUE(PipeDriverInit(&driver, Base(name).c_str(), nullptr));
    ASSERT_TRUE(PipeServerStart(&driver));
    HANDLE handles[2];
    ASSERT_EQ(PipeServerWaitHandles(&driver, handles), 2u);

    struct Case { const char* suffix; DWORD access; DWORD max_instances; } cases[] = {
        {"", GENERIC_READ | GENERIC_WRITE, PIPE_UNLIMITED_INSTANCES},
        {"-events", GENERIC_READ | FILE_WRITE_ATTRIBUTES, kPipeEventClientMax},
    };
    for (const Case& c : cases) {
        HANDLE client = Open(name, c.suffix, c.access);
        ASSERT_NE(client, INVALID_HANDLE_VALUE) << c.suffix;
        DWORD flags = 0, out_size = 0, in_size = 0, instances = 0;
        ASSERT_TRUE(GetNamedPipeInfo(client, &flags, &out_size, &in_size, &instances)) << c.suffix;
        EXPECT_EQ(flags & PIPE_TYPE_MESSAGE, static_cast<DWORD>(PIPE_TYPE_MESSAGE)) << c.suffix;
        // Wine reports the unlimited count as ~0 where Windows reports 255.
        if (c.max_instances == PIPE_UNLIMITED_INSTANCES && instances == ~0u) instances = PIPE_UNLIMITED_INSTANCES;
        EXPECT_EQ(instances, c.max_instances) << c.suffix;
        DWORD mode = PIPE_READMODE_MESSAGE;
        EXPECT_TRUE(SetNamedPipeHandleState(client, &mode, nullptr, nullptr)) << c.suffix;
        CloseHandle(client);
    }
    // Events only flow out: a client cannot open the events pipe for writing.
    EXPECT_EQ(Open(name, "-events", GENERIC_WRITE), INVALID_HANDLE_VALUE);

    // The current user alone is granted access.
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(driver.slots[0].pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    TOKEN_USER* user = reinterpret_cast<TOKEN_USER*>(driver.security.user);
    EXPECT_TRUE(EqualSid(sid, user->User.Sid));
    LocalFree(descriptor);
}

} // namespace
