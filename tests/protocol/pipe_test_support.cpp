/*
 * Gives the pipe tests their shared helpers: unique names, reading a file, splitting output into
 * lines and into replies, and PipeServer, which runs pipe_test_server under a name unique to this
 * process and this call. The constructor starts the server and waits for its "ready" line. control
 * writes lines to the server's standard input and, for "stats", reads the answer from its output.
 * The destructor stops it with "quit" and closed input, kills it if it has not exited within ten
 * seconds, and deletes its log from the temp directory. kpipe and script run the kpipe tool
 * against the same pipe name.
 */
#include "pipe_test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sstream>

std::string UniqueName(const char* what) {
    // The process id keeps names apart across test processes, and the counter keeps them apart
    // within one; for example the first call with "session" in process 1234 gives
    // "kstest-session-1234-1".
    static int counter;
    char name[64];
    snprintf(name, sizeof(name), "kstest-%s-%lu-%d", what, GetCurrentProcessId(), ++counter);
    return name;
}

std::string ReadFileText(const std::string& path) {
    std::string text;
    // Sharing write access lets the log be read while the server still has it open; a file that
    // cannot be opened reads as an empty string.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD got;
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) text.append(buffer, got);
    CloseHandle(file);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Output may end lines with "\r\n"; dropping the '\r' lets lines compare equal to plain
        // strings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::vector<std::string>> Replies(const std::string& output) {
    std::vector<std::vector<std::string>> replies;
    bool after_bytes = false;
    for (const std::string& line : Lines(output)) {
        // A reply starts at a "bytes " line, or at a "status " line unless the line before was
        // "bytes ". For example, "bytes 12", "status 1 success", "count 0", "status 1 success"
        // splits into the first three lines and then the last one. Lines before any start form a
        // group of their own.
        bool starts = line.rfind("bytes ", 0) == 0 || (line.rfind("status ", 0) == 0 && !after_bytes);
        if (starts || replies.empty()) replies.emplace_back();
        replies.back().push_back(line);
        after_bytes = line.rfind("bytes ", 0) == 0;
    }
    return replies;
}

PipeServer::PipeServer(const char* what)
    : PipeServer(what, [](const std::string& name, const std::string& log) {
          return "\"" + build_path("tests\\protocol\\pipe_test_server.exe") + "\" " + name + " \"" + log + "\"";
      }) {}

PipeServer::PipeServer(const char* what, const CommandLine& command_line) : name(UniqueName(what)) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    log_path = std::string(temp) + name + ".log";
    // started is true only if the process launched and printed "ready" within 30 seconds; a server
    // that prints "failed" leaves it false.
    started = server.start(command_line(name, log_path), true) && server.wait_for("ready", 30000) != std::string::npos;
}

PipeServer::~PipeServer() {
    server.write_line("quit");
    server.close_input();
    if (server.wait_exit(10000) < 0) server.kill();
    DeleteFileA(log_path.c_str());
}

std::string PipeServer::log() { return ReadFileText(log_path); }

std::string PipeServer::control(const std::string& line) {
    // Searching only past the output seen so far keeps an earlier stats answer from being taken
    // for this one.
    size_t from = server.output().size();
    server.write_line(line);
    if (line != "stats") return "";
    // A busy host answers late: its loop takes the line between two passes.
    size_t at = server.wait_for("stats ", 30000, from);
    if (at == std::string::npos) return "";
    size_t end = server.wait_for("\n", 10000, at);
    return server.output().substr(at, end - at);
}

bool PipeServer::wait_clients(u32 count) {
    std::string want = "clients=" + std::to_string(count) + " ";
    // Polls 200 times with a 20 ms pause, so it gives up after at least four seconds. The trailing
    // space in the wanted text keeps "clients=1 " from matching "clients=12".
    for (int i = 0; i < 200; i++) {
        if (control("stats").find(want) != std::string::npos) return true;
        Sleep(20);
    }
    return false;
}

KpipeResult PipeServer::kpipe(const std::string& args, DWORD timeout_ms) {
    ChildProcess client;
    // -2 is the code for a kpipe that did not start, kept apart from the codes of a kpipe that
    // ran.
    if (!start_kpipe(&client, args)) return {-2, ""};
    int code = client.wait_exit(timeout_ms);
    return {code, client.output()};
}

bool PipeServer::start_kpipe(ChildProcess* client, const std::string& args, bool with_input) {
    return client->start("\"" + build_path("tools\\kpipe.exe") + "\" " + name + " --timeout 60000 " + args, with_input);
}

KpipeResult PipeServer::script(const std::vector<std::string>& lines, const std::string& options) {
    ChildProcess client;
    // Closing input after the last line lets kpipe see where the script ends.
    if (!start_kpipe(&client, options + " --script", true)) return {-2, ""};
    for (const std::string& line : lines) client.write_line(line);
    client.close_input();
    int code = client.wait_exit(120000);
    return {code, client.output()};
}

u64 StatsValue(const std::string& stats, const char* key) {
    std::string wanted = std::string(key) + "=";
    size_t at = stats.find(wanted);
    // A missing key gives ~0; otherwise strtoull reads the digits and stops at the space that
    // follows them.
    if (at == std::string::npos) return ~0ull;
    return strtoull(stats.c_str() + at + wanted.size(), nullptr, 10);
}
