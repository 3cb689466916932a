#pragma once
// Tests of the program's handlers through the pipes: the protocol host (protocol_host.exe, the program's
// protocol side without its window) on a pipe of its own, a kpipe script kept open on its command pipe, and
// a kpipe listening on its events pipe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pipe_test_support.h"

// The host with the pipes and its log; extra options follow.
PipeServer::CommandLine HostCommandLine(const std::string& extra_options = "");

// One kpipe --script connection, driven a request at a time.
class ScriptClient {
public:
    // Starts kpipe on the server's command pipe.
    explicit ScriptClient(PipeServer* server);
    // Sends one request line; the reply's lines, empty when none came in time.
    std::vector<std::string> send(const std::string& line, DWORD timeout_ms = 120000);
    // The status number of a reply ("status 1 success" gives 1), -1 for none.
    static int status(const std::vector<std::string>& reply);
    // The value of "<name> <value>" in a reply, "" when missing.
    static std::string field(const std::vector<std::string>& reply, const std::string& name);
    ChildProcess process;
    bool started = false;

private:
    size_t read_at_ = 0;
};

// One kpipe --events listener.
class EventListener {
public:
    explicit EventListener(PipeServer* server);
    // The event lines so far ("event ..." lines).
    std::vector<std::string> events();
    // Waits until an event line at or after index `from` holds the text; its index, or -1 on time-out.
    int wait_for(const std::string& text, size_t from = 0, DWORD timeout_ms = 120000);
    ChildProcess process;
    bool started = false;
};

// A text as one word of a script line: in double quotes, as paths may hold spaces.
inline std::string Word(const std::string& text) { return "\"" + text + "\""; }

// The line of a marker comment ("// @name") in a debuggee source of tests/targets; 0 when missing.
u32 MarkerLine(const std::string& source_path, const char* marker);

// A host on a pipe of its own (with the extra options), a listener on its events pipe, and a script client.
class HostTest : public ::testing::Test {
protected:
    explicit HostTest(const std::string& options = "")
        : server("host", HostCommandLine(options)), listener(&server), client(&server) {}
    void SetUp() override;
    // Sends one request line; its reply's lines.
    std::vector<std::string> Send(const std::string& line) { return client.send(line); }
    // The reply's status.
    int Status(const std::string& line) { return ScriptClient::status(Send(line)); }
    // Sends a request that must succeed and returns a field of its reply.
    std::string Field(const std::string& line, const char* field);
    // Waits for the next event holding the text after those seen so far; its index, or -1.
    int Next(const std::string& text, DWORD timeout_ms = 120000);
    // Polls the target state until it is the wanted one (as a client that saw no event would).
    bool WaitState(const std::string& state);

    PipeServer server;
    EventListener listener;
    ScriptClient client;
    size_t seen = 0;
};
