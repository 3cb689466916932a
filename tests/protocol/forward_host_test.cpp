// One-shot commands between instances, end to end: protocol hosts with a window stand for running
// debuggers (the program's start-up rule and its window's receiver), second instances started with a
// command forward it and exit, and a just-in-time instance attaches and lets its starter go on. Needs a
// display (windows) and runs alone: forwarded commands reach every debugger window of the display.
#include <gtest/gtest.h>

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace {

std::string Host() { return "\"" + build_path("tests\\protocol\\protocol_host.exe") + "\""; }
std::string Target() { return build_path("targets\\proto_target.exe"); }

std::string TempPath(const char* name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    char path[MAX_PATH];
    snprintf(path, sizeof(path), "%skstr-forward-%lu-%s", folder, GetCurrentProcessId(), name);
    char full[MAX_PATH];
    GetFullPathNameA(path, MAX_PATH, full, nullptr);
    return full;
}

std::string WriteLines(const char* name, int count) {
    std::string path = TempPath(name);
    FILE* file = fopen(path.c_str(), "wb");
    for (int i = 1; i <= count; i++) fprintf(file, "line %d\n", i);
    fclose(file);
    return path;
}

// A second instance with the words after the program's name; its exit code and how long it ran, or -1.
struct Forwarded {
    int code;
    DWORD milliseconds;
};
Forwarded Forward(const std::string& words) {
    ChildProcess instance;
    DWORD start = GetTickCount();
    if (!instance.start(Host() + " " + words)) return {-1, 0};
    int code = instance.wait_exit(60000);
    return {code, GetTickCount() - start};
}

class ForwardHost : public HostTest {
protected:
    ForwardHost() : HostTest("--window") {}
};

TEST_F(ForwardHost, OpenFileAndBreakpointsReachTheRunningInstance) {
    std::string file = WriteLines("shown.c", 20);
    Forwarded sent = Forward("open-file " + file + " 10");
    EXPECT_EQ(sent.code, 0);
    printf("forwarding instance ran %lu ms\n", sent.milliseconds);
    std::string escaped;
    for (char c : file) escaped += c == '\\' ? "\\\\" : std::string(1, c);
    ASSERT_GE(Next("SOURCE_SHOWN path=\"" + escaped + "\" line=10 reason=1"), 0) << server.log();
    std::vector<std::string> open = client.send("GET_OPEN_FILES");
    EXPECT_EQ(ScriptClient::field(open, "count"), "1");
    EXPECT_EQ(ScriptClient::field(open, "0.path"), "\"" + escaped + "\"");
    EXPECT_EQ(ScriptClient::field(open, "0.line"), "10");

    // The same breakpoint twice is one; disabled, a third forward enables it again.
    EXPECT_EQ(Forward("add-breakpoint-at-file " + file + " 5").code, 0);
    EXPECT_EQ(Forward("add-breakpoint-at-file " + file + " 5").code, 0);
    ASSERT_GE(Next("BREAKPOINT_ADDED"), 0);
    std::vector<std::string> list = client.send("GET_BREAKPOINTS");
    EXPECT_EQ(ScriptClient::field(list, "count"), "1");
    std::string id = ScriptClient::field(list, "0.id");
    EXPECT_EQ(ScriptClient::status(client.send("SET_BREAKPOINT_ENABLED " + id + " 0")), 1);
    ASSERT_GE(Next("BREAKPOINT_CHANGED breakpoint_id=" + id), 0);
    EXPECT_EQ(Forward("add-breakpoint-at-file " + file + " 5").code, 0);
    ASSERT_GE(Next("BREAKPOINT_CHANGED breakpoint_id=" + id), 0);
    EXPECT_EQ(ScriptClient::field(client.send("GET_BREAKPOINT " + id), "enabled"), "1");

    // Removing all sends no event.
    EXPECT_EQ(Forward("remove-all-breakpoints").code, 0);
    for (int i = 0; i < 100 && ScriptClient::field(client.send("GET_BREAKPOINTS"), "count") != "0"; i++) Sleep(50);
    EXPECT_EQ(ScriptClient::field(client.send("GET_BREAKPOINTS"), "count"), "0");
    size_t events = listener.events().size();
    EXPECT_EQ(Forward("open-file " + file + " 2").code, 0);
    ASSERT_GE(Next("line=2 reason=1"), 0);
    EXPECT_EQ(listener.events().size(), events + 1);  // nothing between
    DeleteFileA(file.c_str());
}

TEST_F(ForwardHost, TwoInstancesForwardingAtOnceDeliverBoth) {
    std::string a = WriteLines("a.c", 9), b = WriteLines("b.c", 9);
    ChildProcess one, two;
    ASSERT_TRUE(one.start(Host() + " open-file " + a + " 3"));
    ASSERT_TRUE(two.start(Host() + " open-file " + b + " 4"));
    EXPECT_EQ(one.wait_exit(60000), 0);
    EXPECT_EQ(two.wait_exit(60000), 0);
    EXPECT_GE(listener.wait_for("a.c\" line=3 reason=1"), 0);
    EXPECT_GE(listener.wait_for("b.c\" line=4 reason=1"), 0);
    EXPECT_EQ(ScriptClient::field(client.send("GET_OPEN_FILES"), "count"), "2");
    DeleteFileA(a.c_str());
    DeleteFileA(b.c_str());
}

TEST_F(ForwardHost, AForwardRunsInEveryRunningInstanceAndOthersRunOn) {
    // A second debugger window: both run the forwarded command.
    PipeServer second("fwd2", HostCommandLine("--window"));
    ASSERT_TRUE(second.started);
    EventListener other(&second);
    ASSERT_TRUE(other.started);
    ASSERT_TRUE(second.wait_clients(1));
    std::string file = WriteLines("both.c", 5);
    EXPECT_EQ(Forward("open-file " + file + " 4").code, 0);
    EXPECT_GE(listener.wait_for("both.c\" line=4 reason=1"), 0);
    EXPECT_GE(other.wait_for("both.c\" line=4 reason=1"), 0);
    // Instances started without a command, or with a program, run on.
    for (const char* words : {"", "--servername kstr-unused", "notepad.exe"}) {
        ChildProcess instance;
        ASSERT_TRUE(instance.start(Host() + " " + words));
        EXPECT_EQ(WaitForSingleObject(instance.process, 2000), static_cast<DWORD>(WAIT_TIMEOUT)) << words;
        instance.kill();
    }
    DeleteFileA(file.c_str());
}

TEST_F(ForwardHost, AJustInTimeInstanceAttachesAndLetsItsStarterGoOn) {
    std::string ticks = TempPath("ticks.txt");
    DeleteFileA(ticks.c_str());
    ChildProcess sleeper;
    ASSERT_TRUE(sleeper.start("\"" + Target() + "\" sleeper " + ticks));
    DWORD pid = GetProcessId(sleeper.process);
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE event = CreateEventA(&inherit, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // Started with the event inherited: it does not forward (another instance runs), it attaches itself.
    ChildProcess jit;
    ASSERT_TRUE(jit.start(Host() + " attach-to-process-by-id " + std::to_string(pid) + " --jit-event-handle " +
                          std::to_string(reinterpret_cast<uintptr_t>(event))));
    EXPECT_EQ(WaitForSingleObject(event, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(WaitForSingleObject(jit.process, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // it debugs on
    // The target was continued: it goes on ticking under the debugger.
    std::string before = ReadFileText(ticks);
    Sleep(1500);
    EXPECT_GT(ReadFileText(ticks).size(), before.size());
    CloseHandle(event);
    jit.kill();
    sleeper.kill();
    DeleteFileA(ticks.c_str());
}

} // namespace
