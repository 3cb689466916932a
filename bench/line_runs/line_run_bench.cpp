// Line-run benchmark: the time of one step over a line that runs long (a one-line loop of millions of
// passes, a line whose always-inline callee loops over megabytes), from the step's request to its stop at
// the next line, through kdrive (a child process driven over its standard input) or a running kestrune.exe
// over its pipes. run_bench.sh sets it beside the program's own time for the line without a debugger.
//
//   line_run_bench kdrive <kdrive.exe> <exe> <arguments> <source> <line> <rounds>
//   line_run_bench pipe <server> <exe> <arguments> <source> <line> <rounds>
// Each round prints "<way> step <seconds>" (or "<way> failed <what>").
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "bench_pipe_client.h"

namespace {

constexpr u16 kBenchStepOverByLine = 309, kBenchAddBreakpointAtFileLine = 604;
constexpr DWORD kStepBoundMs = 600000; // a hang's bound, far beyond a step

double now_seconds() {
    static LARGE_INTEGER frequency = {};
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// kdrive as a child whose standard input and output are pipes of this program.
struct Kdrive {
    HANDLE in = nullptr, out = nullptr, process = nullptr;
    std::string pending;

    bool start(const char* exe) {
        SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
        HANDLE child_in = nullptr, child_out = nullptr;
        if (!CreatePipe(&child_in, &in, &inherit, 0) || !CreatePipe(&out, &child_out, &inherit, 0)) return false;
        SetHandleInformation(in, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(out, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = child_in;
        startup.hStdOutput = child_out;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info = {};
        std::string command = std::string("\"") + exe + "\" --stop-wait " + std::to_string(kStepBoundMs);
        bool ok = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
        CloseHandle(child_in);
        CloseHandle(child_out);
        if (!ok) return false;
        CloseHandle(info.hThread);
        process = info.hProcess;
        return true;
    }
    bool send(const std::string& line) {
        std::string text = line + "\n";
        DWORD n = 0;
        return WriteFile(in, text.data(), static_cast<DWORD>(text.size()), &n, nullptr) && n == text.size();
    }
    // The next line kdrive prints; false when its output ended.
    bool line(std::string* text) {
        for (;;) {
            size_t end = pending.find('\n');
            if (end != std::string::npos) {
                *text = pending.substr(0, end);
                if (!text->empty() && text->back() == '\r') text->pop_back();
                pending.erase(0, end + 1);
                return true;
            }
            char buffer[4096];
            DWORD n = 0;
            if (!ReadFile(out, buffer, sizeof(buffer), &n, nullptr) || n == 0) return false;
            pending.append(buffer, n);
        }
    }
    // Reads lines until one starts with the prefix (it goes to *text); false at the end of the output.
    bool until(const char* prefix, std::string* text) {
        while (line(text)) {
            if (text->rfind(prefix, 0) == 0) return true;
            if (text->rfind("error", 0) == 0) return false;
        }
        return false;
    }
    void end() {
        send("quit");
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
        CloseHandle(in);
        CloseHandle(out);
    }
};

int kdrive_rounds(const char* kdrive_exe, const char* exe, const char* arguments, const char* source, u32 line,
                  int rounds) {
    Kdrive k;
    if (!k.start(kdrive_exe)) {
        fprintf(stderr, "kdrive did not start\n");
        return 1;
    }
    char place[1024];
    snprintf(place, sizeof(place), "%s:%u", source, line);
    std::string text;
    for (int i = 0; i < rounds; i++) {
        if (!k.send(std::string("launch ") + exe + " " + arguments) || !k.until("started", &text) ||
            !k.send(std::string("break ") + place) || !k.until("bp ", &text) || !k.send("continue") ||
            !k.until("stop breakpoint", &text)) {
            printf("kdrive failed to reach the line: %s\n", text.c_str());
            k.send("kill");
            k.until("exited", &text);
            continue;
        }
        double begin = now_seconds();
        bool stepped = k.send("next") && k.until("stop", &text);
        double seconds = now_seconds() - begin;
        if (stepped && text.find("stepover") != std::string::npos) printf("kdrive step %.6f\n", seconds);
        else printf("kdrive failed the step: %s\n", text.c_str());
        fflush(stdout);
        k.send("kill");
        k.until("exited", &text);
    }
    k.end();
    return 0;
}

// The line of an event 200's payload (a path, then the line and the reason).
u32 shown_line(const std::string& payload) {
    if (payload.size() < 2) return 0;
    u16 length = 0;
    memcpy(&length, payload.data(), 2);
    if (payload.size() < 2u + length + 4u) return 0;
    u32 line = 0;
    memcpy(&line, payload.data() + 2 + length, 4);
    return line;
}

// Waits for the source to be shown at a line other than `from` (a stop there); false on a broken pipe.
bool wait_shown_elsewhere(HANDLE events, u32 from, u32* at) {
    std::string payload;
    while (bench_wait_event(events, kBenchEventSourceShown, &payload)) {
        *at = shown_line(payload);
        if (*at != from) return true;
    }
    return false;
}

int pipe_rounds(const char* server, const char* exe, const char* arguments, const char* source, u32 line, int rounds) {
    HANDLE control = INVALID_HANDLE_VALUE, events = INVALID_HANDLE_VALUE;
    if (!bench_open_pipes(server, &control, &events)) return 1;
    if (!bench_use_program(control, exe, arguments, false)) {
        fprintf(stderr, "no configuration for %s\n", exe);
        return 1;
    }
    std::string clear;
    bench_put_u16(clear, kBenchDeleteAllBreakpoints);
    bench_request(control, clear);
    std::string add;
    bench_put_u16(add, kBenchAddBreakpointAtFileLine);
    bench_put_string(add, source);
    bench_put_u32(add, line);
    bench_put_string(add, "");
    if (bench_request(control, add) != 1) {
        fprintf(stderr, "no breakpoint at %s:%u\n", source, line);
        return 1;
    }
    for (int i = 0; i < rounds; i++) {
        Sleep(300);
        std::string start;
        bench_put_u16(start, kBenchStartDebugging);
        start.push_back(0);
        if (bench_request(control, start) != 1 || !bench_wait_event(events, kBenchEventBreakpointHit)) {
            printf("pipe failed to reach the line\n");
            bench_stop_debugging(control, events);
            continue;
        }
        // The window draws the stop before the step, as it would long before a user's F10.
        Sleep(300);
        std::string step;
        bench_put_u16(step, kBenchStepOverByLine);
        u32 at = 0;
        double begin = now_seconds();
        bool stepped = bench_request(control, step) == 1 && wait_shown_elsewhere(events, line, &at);
        double seconds = now_seconds() - begin;
        if (stepped) printf("pipe step %.6f\n", seconds);
        else printf("pipe failed the step\n");
        fflush(stdout);
        bench_stop_debugging(control, events);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 8 && strcmp(argv[1], "kdrive") == 0)
        return kdrive_rounds(argv[2], argv[3], argv[4], argv[5], static_cast<u32>(atoi(argv[6])), atoi(argv[7]));
    if (argc >= 8 && strcmp(argv[1], "pipe") == 0)
        return pipe_rounds(argv[2], argv[3], argv[4], argv[5], static_cast<u32>(atoi(argv[6])), atoi(argv[7]));
    fprintf(stderr, "usage: line_run_bench kdrive <kdrive.exe> <exe> <arguments> <source> <line> <rounds> | "
                    "pipe <server> <exe> <arguments> <source> <line> <rounds>\n");
    return 1;
}
