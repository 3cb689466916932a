/*
 * Runs a child process with its standard output and error merged into one pipe, which a reader
 * thread started by start drains into text under lock until the pipe ends, then sets ended. The
 * test feeds standard input through write_line and ends it with close_input. wait_for polls text,
 * and wait_exit waits for the process and then joins the reader, so output() after a successful
 * wait_exit holds everything the child wrote.
 */
#include "child_process.h"

#include <chrono>

// kill comes first because the reader sits in ReadFile until the child's write end closes, so
// joining the reader of a live child would hang.
ChildProcess::~ChildProcess() {
    kill();
    if (reader.joinable()) reader.join();
    if (input) CloseHandle(input);
    if (output_pipe) CloseHandle(output_pipe);
    if (process) CloseHandle(process);
}

bool ChildProcess::start(const std::string& command_line, bool with_input) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE child_out = nullptr, child_in = nullptr;
    if (!CreatePipe(&output_pipe, &child_out, &inherit, 0)) return false;
    // Only the child's ends of the pipes are inherited.
    SetHandleInformation(output_pipe, HANDLE_FLAG_INHERIT, 0);
    if (with_input) {
        if (!CreatePipe(&child_in, &input, &inherit, 0)) return false;
        // If the child inherited this write end, its standard input would stay open after
        // close_input and the child would never see its end.
        SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = child_out;
    startup.hStdError = child_out;
    // Without with_input the child shares this process's standard input.
    startup.hStdInput = child_in ? child_in : GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION info = {};
    std::string line = command_line;
    // CreateProcessA may write into its command line, hence the writable copy.
    BOOL created = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    // This process's copies of the child's ends are closed whether or not the process was made;
    // were child_out kept open, ReadFile would never see the pipe end after the child exits.
    CloseHandle(child_out);
    if (child_in) CloseHandle(child_in);
    if (!created) return false;
    CloseHandle(info.hThread);
    process = info.hProcess;
    reader = std::thread([this] {
        char buffer[4096];
        DWORD got;
        // The loop ends when ReadFile fails or reads 0 bytes, which happens once every write end
        // is closed.
        while (ReadFile(output_pipe, buffer, sizeof(buffer), &got, nullptr) && got) {
            std::lock_guard<std::mutex> guard(lock);
            text.append(buffer, got);
        }
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
    });
    return true;
}

bool ChildProcess::write_line(const std::string& line) {
    std::string bytes = line + "\n";
    DWORD written;
    return input && WriteFile(input, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

void ChildProcess::close_input() {
    if (input) CloseHandle(input);
    input = nullptr;
}

size_t ChildProcess::wait_for(const std::string& needle, DWORD timeout_ms, size_t from) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(lock);
            // The text is searched before ended is checked, so output that arrived just before the
            // reader ended still counts.
            size_t at = text.find(needle, from);
            if (at != std::string::npos) return at;
            if (ended) return std::string::npos;
        }
        if (std::chrono::steady_clock::now() > deadline) return std::string::npos;
        Sleep(5);
    }
}

int ChildProcess::wait_exit(DWORD timeout_ms) {
    // -1 covers both a time-out and a child that was never started.
    if (!process || WaitForSingleObject(process, timeout_ms) != WAIT_OBJECT_0) return -1;
    if (reader.joinable()) reader.join();
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return static_cast<int>(code);
}

std::string ChildProcess::output() {
    std::lock_guard<std::mutex> guard(lock);
    return text;
}

void ChildProcess::kill() {
    // Only a child that is still running is terminated, with exit code 99, and it gets up to 5 s
    // to go.
    if (process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process, 99);
        WaitForSingleObject(process, 5000);
    }
}

std::string build_path(const char* relative) {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string path(exe, n);
    for (int i = 0; i < 3; i++) path = path.substr(0, path.find_last_of("\\/"));
    return path + "\\" + relative;
}
