#pragma once
// kdrive: drives the engine interface from a script, one command a line, one result a line.
// Another file of this folder adds commands with one line at file scope:
//     KDRIVE_COMMAND("eval", run_eval);
#include <stdio.h>

#include <string>
#include <vector>

#include "engine/interface/run_interface.h"

constexpr u32 kKdriveMaxLine = 4096;
// A line of kKdriveMaxLine bytes holds at most this many words, so no line is refused for its words.
constexpr u32 kKdriveMaxTokens = kKdriveMaxLine / 2 + 1;
constexpr DWORD kKdriveDefaultStopWaitMs = 30000;
// How long a request that lets the target run waits for its stop (--stop-wait, the stop-wait command).
extern DWORD g_kdrive_stop_wait_ms;
constexpr u32 kKdriveMaxBreakpoints = 1024;

// The last stop seen in the event stream, waiting to be reported.
struct KdriveStop {
    bool seen;
    const char* reason;
    u64 address;
    std::string condition_error; // why a breakpoint's condition could not be evaluated, or empty
};

struct KdriveBreakpoint {
    u32 number;
    BreakpointLocation* location; // a code breakpoint, or null
    HardwareSlot* slot;           // a processor breakpoint, or null
};

struct KdriveContext {
    EngineState* state;
    HANDLE notified;
    u32 process_id;
    bool ended;     // the run's last event arrived
    bool detached;  // that event was the detach
    bool detaching; // a detach was asked for: the run ends with it, and nothing ends the program
    u32 exit_code;
    KdriveStop stop;
    std::vector<std::string> output; // every debug-output text so far
    std::vector<KdriveBreakpoint> breakpoints;
    u32 next_breakpoint_number;
    // Counts the runs started: each run reuses the engine's one state, so only this tells runs apart.
    u32 run_number;
    // The latest call-stack snapshot, copied when its event is popped (the engine rewrites its buffer).
    std::vector<u8> callstack;
};

// A command gets the tokens after its name and the raw rest of the line after its name.
typedef void (*KdriveCommandFn)(KdriveContext& k, int argc, char** argv, const char* rest);

struct KdriveCommand {
    const char* name;
    KdriveCommandFn run;
    KdriveCommand* next;
    KdriveCommand(const char* command_name, KdriveCommandFn fn);
};

#define KDRIVE_CONCAT2(a, b) a##b
#define KDRIVE_CONCAT(a, b) KDRIVE_CONCAT2(a, b)
#define KDRIVE_COMMAND(name, fn) static KdriveCommand KDRIVE_CONCAT(kdrive_command_, __LINE__)(name, fn)

// One result line: printed with a line feed and flushed.
void kdrive_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "error <code> <text>" with the engine's text for the code.
void kdrive_error(u32 code);

// Set by the watch commands: sees each watch result as it is popped, and runs after each stop line.
struct EngineEvent;
extern void (*kdrive_watch_event_hook)(KdriveContext& k, const EngineEvent& event);
extern void (*kdrive_stop_hook)(KdriveContext& k);

// Pops every queued event into the context (output texts copied, stops and the end recorded).
void kdrive_pump(KdriveContext& k);
// Needs a run that has not ended; prints "error 3 no process" otherwise.
bool kdrive_need_run(KdriveContext& k);
bool kdrive_is_stopped(KdriveContext& k);
// Forgets the stop seen so far, so that the next wait reports only a new one.
void kdrive_clear_stop(KdriveContext& k);
// Waits for a new stop, the exit or the detach (g_kdrive_stop_wait_ms at most) and prints it.
void kdrive_wait_and_report(KdriveContext& k);
// Waits for the end of the run (g_kdrive_stop_wait_ms at most), passing over stops, and prints it.
void kdrive_wait_for_end(KdriveContext& k);
// The break-in request after kdrive_begin_request: prints the stop that answers it (the break-in's, or a
// stop the program reached as it was asked), or why there is none.
void kdrive_break_in(KdriveContext& k);
// "<function> <path>:<line>" of an address, "?" for what is unknown. An address in no procedure
// names its module and nearest public symbol or export instead ("kernel32!Sleep+0x1a").
// A return address (a caller's frame) is looked up as the call before it.
std::string kdrive_describe(KdriveContext& k, u64 address, bool return_address = false);
// The two halves of a request that lets the target run: the first checks the line and the run and
// forgets the last stop (false: the error is printed); the second prints the request's error or
// waits for what comes of it.
bool kdrive_begin_request(KdriveContext& k, bool well_formed);
void kdrive_end_request(KdriveContext& k, u32 result);
// Ends the run whatever its state and releases the engine's memory.
void kdrive_finish(KdriveContext& k);

// Splits a line into words (in place): the word count, 0 for a blank line or a comment, -1 for more
// than kKdriveMaxTokens words; rest gets the raw text after the first word.
int kdrive_split_words(char* line, char** tokens, std::string* rest);
// The text after the first word of text (quoted or not) and the spaces after it.
const char* kdrive_after_word(const char* text);
// Runs run_line on every line of the input; a line longer than kKdriveMaxLine or holding a NUL byte
// prints "error".
void kdrive_read_script(FILE* in, void (*run_line)(char* line, void* user), void* user);
// The session mode (kdrive_session.cpp): the script drives the session's controller. Returns the
// program's exit status.
int kdrive_session_main(FILE* in);
// "event <code>" and its payload as text: a debug output's or a failed start's text, a u32, or the size.
std::string kdrive_session_event_text(u16 code, const u8* payload, u32 size);
// "<function> <path>:<line>" of an address in a run's symbols, as kdrive_describe.
std::string kdrive_describe_at(EngineState* state, u64 address, bool return_address = false);

// Parsing of script words: false when the word is not entirely a number of the kind.
bool kdrive_parse_hex(const char* text, u64* out);
bool kdrive_parse_u32(const char* text, u32* out);
// Splits "path:line" at its last colon; false when there is no line number.
bool kdrive_split_file_line(const char* text, std::string* path, u32* line);
