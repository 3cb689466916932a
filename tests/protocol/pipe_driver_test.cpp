// The pipes as a client sees them right after start-up (no loop runs here: the listening instances accept
// connections by themselves).
#include <gtest/gtest.h>

#include <aclapi.h>
#include <stdio.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/command_table.h"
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

// Clients that ask without a pause must not hold the loop inside its wait: a pass answers a bounded number
// of requests, and the reads it held back start at the next pass, so that every client goes on being served.
TEST(PipeDriver, BusyClientsGetABoundedShareOfEachPass) {
    static PipeDriver driver;
    static ProtoHandlerTable handlers; // every command answers "operation failed"
    std::string name = Name(40);
    ASSERT_TRUE(PipeDriverInit(&driver, Base(name).c_str(), &handlers));
    ASSERT_TRUE(PipeServerStart(&driver));

    constexpr int kClients = 8;
    std::atomic<bool> stop{false};
    std::atomic<u32> replies{0}, broken{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; i++) {
        clients.emplace_back([&] {
            HANDLE pipe = INVALID_HANDLE_VALUE;
            while (!stop && pipe == INVALID_HANDLE_VALUE) {
                pipe = Open(name, "", GENERIC_READ | GENERIC_WRITE);
                if (pipe == INVALID_HANDLE_VALUE) Sleep(5);
            }
            DWORD mode = PIPE_READMODE_MESSAGE;
            if (pipe != INVALID_HANDLE_VALUE) SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
            const u8 request[2] = {static_cast<u8>(KSTR_COMMAND_GET_TARGET_STATE),
                                   static_cast<u8>(KSTR_COMMAND_GET_TARGET_STATE >> 8)};
            u8 reply[kProtoMessageMax];
            while (!stop && pipe != INVALID_HANDLE_VALUE) {
                DWORD done = 0;
                if (!WriteFile(pipe, request, sizeof(request), &done, nullptr) ||
                    !ReadFile(pipe, reply, sizeof(reply), &done, nullptr) || done != 2) {
                    broken++;
                    break;
                }
                replies++;
            }
            if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
            finished++;
        });
    }

    // The loop's part: an alertable wait, then the poll. The count just before the poll holds every
    // request answered since the last one; reads already under way when the limit was reached may still
    // complete, one per client at most.
    u32 most_in_a_pass = 0, passes = 0;
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 3000) {
        HANDLE handles[2];
        u32 count = PipeServerWaitHandles(&driver, handles);
        DWORD woke = WaitForMultipleObjectsEx(count, handles, FALSE, 50, TRUE);
        u8 signalled[2] = {woke == WAIT_OBJECT_0, woke == WAIT_OBJECT_0 + 1};
        if (driver.requests_this_pass > most_in_a_pass) most_in_a_pass = driver.requests_this_pass;
        PipeServerPoll(&driver, nullptr, signalled);
        passes++;
    }
    stop = true;
    // The clients' last requests are answered while they leave.
    while (finished.load() < kClients) {
        HANDLE handles[2];
        u32 count = PipeServerWaitHandles(&driver, handles);
        WaitForMultipleObjectsEx(count, handles, FALSE, 20, TRUE);
        u8 signalled[2] = {0, 0};
        PipeServerPoll(&driver, nullptr, signalled);
    }
    for (std::thread& t : clients) t.join();
    printf("%u replies in %u passes, at most %u in one pass\n", replies.load(), passes, most_in_a_pass);
    EXPECT_EQ(broken.load(), 0u);
    EXPECT_LE(most_in_a_pass, kPipeRequestsPerPass + kClients);
    // Held-back clients were served again at later passes, many times over.
    EXPECT_GT(replies.load(), 10 * (kPipeRequestsPerPass + kClients));
}

// Names another server created first: the command pipe's with any number of instances (Wine then lets a
// later creator make one more instance of it, FILE_FLAG_FIRST_PIPE_INSTANCE or not), the events pipe's with
// one. Neither is served while held; each is taken once free, by the retry of the loop's poll.
TEST(PipeDriver, ANameHeldElsewhereIsNotServedAndIsTakenOnceFree) {
    static PipeDriver driver;
    std::string name = Name(36);
    HANDLE held_command = CreateNamedPipeA(Base(name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, PIPE_UNLIMITED_INSTANCES, 512,
                                           512, 0, nullptr);
    HANDLE held_events = CreateNamedPipeA((Base(name) + "-events").c_str(),
                                          PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                          PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(held_command, INVALID_HANDLE_VALUE);
    ASSERT_NE(held_events, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(PipeDriverInit(&driver, Base(name).c_str(), nullptr));
    EXPECT_FALSE(PipeServerStart(&driver));
    for (const PipeSlot& slot : driver.slots) {
        EXPECT_EQ(slot.pipe, INVALID_HANDLE_VALUE) << slot.name;
        EXPECT_EQ(slot.instances, 0u) << slot.name;
        EXPECT_TRUE(slot.idle && slot.retry_pending) << slot.name;
        EXPECT_EQ(slot.report_due, kPipeReportHeld) << slot.name;
        // Not signalled: the loop's wait must not wake for a slot that does not listen.
        EXPECT_EQ(WaitForSingleObject(slot.overlapped.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << slot.name;
    }
    // The held command pipe has one instance, the other server's: ours was closed at once.
    DWORD current = 0;
    ASSERT_TRUE(GetNamedPipeHandleStateA(held_command, nullptr, &current, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(current, 1u);
    // Retries while the names are held change nothing.
    u8 none[2] = {0, 0};
    Sleep(kPipeRetryFirstMs + 50);
    PipeServerPoll(&driver, nullptr, none);
    EXPECT_TRUE(driver.slots[0].idle && driver.slots[1].idle);

    CloseHandle(held_command);
    CloseHandle(held_events);
    DWORD start = GetTickCount();
    while ((driver.slots[0].idle || driver.slots[1].idle) && GetTickCount() - start < 3 * kPipeRetryMostMs) {
        Sleep(50);
        PipeServerPoll(&driver, nullptr, none);
    }
    for (const PipeSlot& slot : driver.slots) {
        EXPECT_FALSE(slot.idle) << slot.name;
        EXPECT_EQ(slot.report_due, kPipeReportServed) << slot.name;  // no app given: not told yet
    }
    HANDLE client = Open(name, "", GENERIC_READ | GENERIC_WRITE);
    EXPECT_NE(client, INVALID_HANDLE_VALUE);
    if (client != INVALID_HANDLE_VALUE) CloseHandle(client);
}

} // namespace
