#pragma once
// A child process for tests: its standard output collected by a reader thread, its standard input a pipe
// the test writes to, and every wait bounded.
#include <windows.h>

#include <mutex>
#include <string>
#include <thread>

struct ChildProcess {
    HANDLE process = nullptr;
    HANDLE input = nullptr; // the child's standard input (write end); null when not asked for
    HANDLE output_pipe = nullptr;
    std::thread reader;
    std::mutex lock;
    std::string text; // what the child printed so far
    bool ended = false;

    ~ChildProcess();
    // Starts the command line; false when the process could not be created.
    bool start(const std::string& command_line, bool with_input = false);
    // Writes a line (a line feed is added) to the child's standard input.
    bool write_line(const std::string& line);
    // Closes the child's standard input.
    void close_input();
    // Waits until the output holds needle (after position from); its position, or npos on time-out.
    size_t wait_for(const std::string& needle, DWORD timeout_ms = 10000, size_t from = 0);
    // Waits for the exit and the end of the output; the exit code, or -1 on time-out.
    int wait_exit(DWORD timeout_ms = 10000);
    std::string output();
    // Ends the child if it still runs.
    void kill();
};

// The full Windows path of a file in the build folder, two levels above the running test program
// (<build>/tests/<area>/x.exe), followed by the relative path.
std::string build_path(const char* relative);
