/*
 * Builds the protocol host's command line and drives two kpipe children through the test fixture.
 * ScriptClient writes one request at a time and reads the reply up to its "end" line.
 * EventListener rescans its whole output for "event " lines on each call. HostTest::Next keeps the
 * index `seen` just past the last event it matched, so later waits skip events already consumed.
 */
#include "host_test_support.h"

#include <fstream>

PipeServer::CommandLine HostCommandLine(const std::string& extra_options) {
    return [extra_options](const std::string& name, const std::string& log) {
        return "\"" + build_path("tests\\protocol\\protocol_host.exe") + "\" --servername " + name + " --log \"" + log +
               "\" " + extra_options;
    };
}

ScriptClient::ScriptClient(PipeServer* server) {
    started = server->start_kpipe(&process, "--end-lines --script", true);
}

std::vector<std::string> ScriptClient::send(const std::string& line, DWORD timeout_ms) {
    process.write_line(line);
    // The search starts at read_at_, so an "end" line belonging to an earlier reply can't end this
    // one.
    size_t end = process.wait_for("end\n", timeout_ms, read_at_);
    // On time-out read_at_ stays where it was, so any late reply is read by the next send.
    if (end == std::string::npos) return {};
    std::vector<std::string> reply = Lines(process.output().substr(read_at_, end - read_at_));
    // Skips the four characters of "end\n": for output "status 1 x\nend\n", end is 11 and read_at_
    // becomes 15.
    read_at_ = end + 4;
    return reply;
}

int ScriptClient::status(const std::vector<std::string>& reply) {
    for (const std::string& line : reply) {
        // rfind at position 0 is a prefix test; atoi stops at the first non-digit, so "status 1
        // success" gives 1.
        if (line.rfind("status ", 0) == 0) return atoi(line.c_str() + 7);
    }
    return -1;
}

std::string ScriptClient::field(const std::vector<std::string>& reply, const std::string& name) {
    for (const std::string& line : reply) {
        // The name plus a space must start the line, so "state" does not match "stateful 3".
        if (line.rfind(name + " ", 0) == 0) return line.substr(name.size() + 1);
    }
    return "";
}

EventListener::EventListener(PipeServer* server) {
    started = server->start_kpipe(&process, "--events --timeout 600000") &&
              process.wait_for("listening\n", 60000) != std::string::npos;
}

std::vector<std::string> EventListener::events() {
    std::vector<std::string> found;
    for (const std::string& line : Lines(process.output())) {
        if (line.rfind("event ", 0) == 0) found.push_back(line);
    }
    return found;
}

int EventListener::wait_for(const std::string& text, size_t from, DWORD timeout_ms) {
    DWORD start = GetTickCount();
    for (;;) {
        std::vector<std::string> lines = events();
        for (size_t i = from; i < lines.size(); i++) {
            if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
        }
        // Unsigned subtraction of tick counts stays correct even if GetTickCount wraps during the
        // wait.
        if (GetTickCount() - start >= timeout_ms) return -1;
        Sleep(20);
    }
}

u32 MarkerLine(const std::string& source_path, const char* marker) {
    std::ifstream in(source_path);
    std::string text, wanted = std::string("// @") + marker;
    for (u32 n = 1; std::getline(in, text); n++) {
        size_t at = text.find(wanted);
        // The marker must end the line, so "// @stop" matches neither "// @stopper" nor text after
        // it.
        if (at != std::string::npos && at + wanted.size() == text.size()) return n;
    }
    return 0;
}

void HostTest::SetUp() {
    ASSERT_TRUE(server.started);
    ASSERT_TRUE(listener.started);
    ASSERT_TRUE(server.wait_clients(1));
    ASSERT_TRUE(client.started);
}

std::string HostTest::Field(const std::string& line, const char* field) {
    std::vector<std::string> reply = Send(line);
    EXPECT_EQ(ScriptClient::status(reply), 1) << line;
    return ScriptClient::field(reply, field);
}

int HostTest::Next(const std::string& text, DWORD timeout_ms) {
    int at = listener.wait_for(text, seen, timeout_ms);
    // The next search starts one past this match, so repeated waits for the same text find
    // successive events.
    if (at >= 0) seen = static_cast<size_t>(at) + 1;
    return at;
}

bool HostTest::WaitState(const std::string& state) {
    // 600 polls 50 ms apart give the state about 30 seconds, plus the time each request takes.
    for (int i = 0; i < 600; i++) {
        if (Field("GET_TARGET_STATE", "state") == state) return true;
        Sleep(50);
    }
    return false;
}
