// Forwarding between instances through the named objects: a hidden top-level window stands for the running
// instance's main window. Needs a display (window creation).
#include <gtest/gtest.h>

#include <stdio.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/forward_transport.h"

namespace {

// Commands of other processes may arrive too (the message goes to every window): each test looks only
// for its own token. The command names are none of the program's, so that a running debugger that gets
// these messages does nothing with them.
std::string Token(const char* what) {
    char text[64];
    // The process id keeps test processes that run at once apart, the tick count keeps runs apart,
    // and the prefix keeps tests apart. For process 812 at tick 5000, Token("open") gives
    // open-812-5000.
    snprintf(text, sizeof(text), "%s-%lu-%lu", what, GetCurrentProcessId(), GetTickCount());
    return text;
}

// Stands in for the running instance's main window: a never-shown window on its own thread. Its
// procedure treats forwarded messages as the main window does and keeps each argument list that
// passes ForwardReceive. with() runs on the test thread while the receiver thread appends.
class Receiver {
public:
    // Spins until Run has either created the window or failed. window_ is written before ready_ is
    // set, so window_exists and the destructor read a settled value.
    Receiver() {
        thread_ = std::thread([this] { Run(); });
        while (!ready_) Sleep(1);
    }
    // WM_CLOSE reaches DefWindowProcA, which destroys the window; WM_DESTROY then posts the quit
    // that ends Run's loop, so join returns. When creation failed, Run has already returned.
    ~Receiver() {
        PostMessageA(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    // Every command line received so far that holds the token.
    std::vector<std::vector<std::string>> with(const std::string& token) {
        // received_ is appended on the receiver thread, so reading it takes the same lock. A
        // command line that holds the token twice is still listed once, because of the break.
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::vector<std::string>> found;
        for (const auto& args : received_) {
            for (const auto& a : args) {
                if (a == token) {
                    found.push_back(args);
                    break;
                }
            }
        }
        return found;
    }
    bool window_exists() const { return window_ != nullptr; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
        // GWLP_USERDATA stays zero until Run stores the pointer after CreateWindowA returns.
        // Messages sent during creation therefore find no self and reach only DefWindowProcA.
        Receiver* self = reinterpret_cast<Receiver*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self && message == ForwardMessageId()) {
            // As the main window does: copy and check, run nothing when the block fails.
            auto command = std::make_unique<ForwardedCommand>();
            if (ForwardReceive(command.get())) {
                std::vector<std::string> args(command->argv, command->argv + command->argc);
                std::lock_guard<std::mutex> guard(self->lock_);
                self->received_.push_back(args);
            }
        }
        if (message == WM_DESTROY) PostQuitMessage(0);
        return DefWindowProcA(window, message, w, l);
    }
    void Run() {
        WNDCLASSA window_class = {};
        window_class.lpfnWndProc = Procedure;
        window_class.hInstance = GetModuleHandleA(nullptr);
        window_class.lpszClassName = "KestruneForwardTestReceiver";
        // The class name is fixed, so in every Receiver after the first in one process,
        // RegisterClassA fails because the class already exists. The return is not checked, and
        // CreateWindowA still finds the registered class.
        RegisterClassA(&window_class);
        window_ = CreateWindowA(window_class.lpszClassName, "receiver", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                nullptr, window_class.hInstance, nullptr);
        if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ready_ = true;
        // GetMessageA returns 0 for the quit posted on WM_DESTROY and -1 on error, and either ends
        // the loop. When no window was made, the loop is skipped.
        MSG message;
        while (window_ && GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    }

    std::thread thread_;
    std::atomic<bool> ready_{false};
    HWND window_ = nullptr;
    std::mutex lock_;
    std::vector<std::vector<std::string>> received_;
};

// Takes the strings by value, so the char pointers handed to ForwardCommandLine point into storage
// that lives until the call returns. argv has no terminating null; the count is passed instead.
bool Forward(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    return ForwardCommandLine(static_cast<i32>(argv.size()), argv.data(), 1000);
}

TEST(ForwardTransport, CommandLineArrivesWhole) {
    Receiver receiver;
    ASSERT_TRUE(receiver.window_exists());
    std::string token = Token("open");
    ASSERT_TRUE(Forward({"kestrune.exe", "test-open-file", "C:\\x y\\\xC3\xA9.cpp", token}));
    EXPECT_EQ(receiver.with(token),
              (std::vector<std::vector<std::string>>{{"kestrune.exe", "test-open-file", "C:\\x y\\\xC3\xA9.cpp", token}}));
}

// Each of two threads sends ten lines at once: one carries a 3000-byte argument, the other a
// two-byte one ending in the index, such as b7 from its eighth send. Every received line must keep
// four arguments and its own command's argument, so writers that mixed their data would show.
TEST(ForwardTransport, TwoSendersAtOnceDeliverEveryCommandIntact) {
    Receiver receiver;
    ASSERT_TRUE(receiver.window_exists());
    std::string token = Token("both");
    std::atomic<int> sent{0};
    auto sender = [&](const char* command, const std::string& argument) {
        for (int i = 0; i < 10; i++) {
            if (Forward({"kestrune.exe", command, argument + std::to_string(i), token})) sent++;
        }
    };
    std::thread a(sender, "test-add-breakpoint-at-file", std::string(3000, 'a'));
    std::thread b(sender, "test-run-to-cursor", "b");
    a.join();
    b.join();
    EXPECT_EQ(sent.load(), 20);
    auto got = receiver.with(token);
    ASSERT_EQ(got.size(), 20u);
    int from_a = 0;
    for (const auto& args : got) {
        ASSERT_EQ(args.size(), 4u);
        if (args[1] == "test-add-breakpoint-at-file") {
            EXPECT_EQ(args[2].substr(0, 3000), std::string(3000, 'a'));
            from_a++;
        } else {
            EXPECT_EQ(args[1], "test-run-to-cursor");
            EXPECT_EQ(args[2][0], 'b');
            EXPECT_EQ(args[2].size(), 2u);
        }
    }
    EXPECT_EQ(from_a, 10);
}

TEST(ForwardTransport, ReceiverRefusesJitHandlesAndSenderRefusesTooMuch) {
    Receiver receiver;
    ASSERT_TRUE(receiver.window_exists());
    std::string token = Token("jit");
    EXPECT_TRUE(Forward({"kestrune.exe", "test-attach-to-process-by-id", "12", "--jit-event-handle", token}));
    EXPECT_TRUE(receiver.with(token).empty());
    // Eight arguments, and a lone program name, are refused by the sender itself, which returns
    // false. The JIT-handle line above, by contrast, is sent and then dropped by the receiver.
    EXPECT_FALSE(Forward({"kestrune.exe", "a", "b", "c", "d", "e", "f", "g", token}));
    EXPECT_FALSE(Forward({"kestrune.exe"}));
    EXPECT_TRUE(receiver.with(token).empty());
}

TEST(ForwardTransport, ABlockNameHeldByAnotherIsNeitherUsedNorWritten) {
    Receiver receiver;
    ASSERT_TRUE(receiver.window_exists());
    // Hold the senders' lock so that no other test process sends meanwhile, then take the block's name.
    HANDLE lock = CreateMutexA(nullptr, FALSE, KSTR_COMMAND_SEND_MUTEX_NAME);
    // A thread that owns a Win32 mutex can wait on it again without blocking. Holding it here
    // keeps other processes' senders out, while this thread's own Forward can still take it.
    ASSERT_EQ(WaitForSingleObject(lock, 10000), WAIT_OBJECT_0);
    HANDLE squatter = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, KSTR_COMMAND_BLOCK_NAME);
    ASSERT_NE(squatter, nullptr);
    // ERROR_ALREADY_EXISTS would mean that someone else made the block first. This test must be
    // its creator, so that the 64 bytes written below are what any sender or receiver finds under
    // that name.
    ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    u8* view = static_cast<u8*>(MapViewOfFile(squatter, FILE_MAP_WRITE, 0, 0, 64));
    ASSERT_NE(view, nullptr);
    // A hostile block: the right magic, an offset past its string area.
    const u8 hostile[] = {0x31, 0x30, 0x73, 0x6B, 1, 0xF0, 0x00};
    memcpy(view, hostile, sizeof(hostile));
    std::string token = Token("squat");
    EXPECT_FALSE(Forward({"kestrune.exe", "test-open-file", token}));
    EXPECT_EQ(memcmp(view, hostile, sizeof(hostile)), 0);
    auto command = std::make_unique<ForwardedCommand>();
    EXPECT_FALSE(ForwardReceive(command.get()));
    UnmapViewOfFile(view);
    CloseHandle(squatter);
    ReleaseMutex(lock);
    CloseHandle(lock);
    EXPECT_TRUE(receiver.with(token).empty());
}

TEST(ForwardTransport, SecondInstanceFindsTheMutex) {
    HANDLE first;
    // A second call in the same process finds the name that the first call made, so it reports
    // false whatever the first call returned. If another instance already holds the name,
    // was_first is false as well, and the first handle is closed without a release.
    bool was_first = InstanceMutexCreate(&first);
    HANDLE second;
    EXPECT_FALSE(InstanceMutexCreate(&second));
    if (second) CloseHandle(second);
    if (first) {
        if (was_first) ReleaseMutex(first);
        CloseHandle(first);
    }
}

} // namespace
