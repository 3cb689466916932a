#pragma once
// Tests through the pipes: a server process (the test server loop, or the protocol host with the
// program's handlers) and kpipe.exe clients, each a real process under Wine.
#include <functional>
#include <string>
#include <vector>

#include "../tools/child_process.h"
#include "foundation/types.h"

// A pipe name no other test uses.
std::string UniqueName(const char* what);
// A file's whole text, "" when it cannot be read.
std::string ReadFileText(const std::string& path);
// The lines of a text (without their line feeds).
std::vector<std::string> Lines(const std::string& text);
// The replies in a kpipe output, each a list of its lines (a reply starts with its "bytes" or "status" line).
std::vector<std::vector<std::string>> Replies(const std::string& output);

struct KpipeResult {
    int code;
    std::string output;
};

class PipeServer {
public:
    // The command line of a server, from its pipe name and its log file.
    typedef std::function<std::string(const std::string& name, const std::string& log)> CommandLine;

    // The test server loop (pipe_test_server.exe).
    explicit PipeServer(const char* what);
    PipeServer(const char* what, const CommandLine& command_line);
    ~PipeServer();
    std::string log();
    // Sends a control line and, for "stats", returns its answer line.
    std::string control(const std::string& line);
    // Waits until the server counts that many event clients.
    bool wait_clients(u32 count);
    // kpipe with the server's name in front of args; waits for its end.
    KpipeResult kpipe(const std::string& args, DWORD timeout_ms = 60000);
    // kpipe's own time-outs are generous: under a loaded machine each Wine process takes seconds to start.
    bool start_kpipe(ChildProcess* client, const std::string& args, bool with_input = false);
    // One kpipe running lines of requests on one connection.
    KpipeResult script(const std::vector<std::string>& lines, const std::string& options = "");

    std::string name;
    std::string log_path;
    ChildProcess server;
    bool started = false;
};

// The number after "<key>=" in a stats line; ~0 when it is missing.
u64 StatsValue(const std::string& stats, const char* key);
