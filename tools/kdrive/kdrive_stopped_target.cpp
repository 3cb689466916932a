// Looking at the stopped target: threads, frames, registers, memory, disassembly and output.
#include <ctype.h>
#include <string.h>

#include "engine/disasm/disasm.h"
#include "engine/interface/disasm_interface.h"
#include "engine/interface/memory_interface.h"
#include "engine/interface/thread_interface.h"
#include "engine/modules/module_lookup.h"
#include "foundation/text_helpers.h"
#include "kdrive.h"
#include "symbols/line_queries.h"

// Caps the byte count that read accepts and sizes its static buffer; write also refuses more than
// this many bytes in total.
constexpr u32 kKdriveMaxReadBytes = 4096;
// Caps the row count that disasm accepts.
constexpr u32 kKdriveMaxDisasmRows = 256;
// How long a thread or frame selection waits, in milliseconds, for the stop event it posts.
constexpr DWORD kKdriveSelectWaitMs = 5000;

// True for a command given no arguments; otherwise prints "error", so the caller only has to
// return.
static bool kdrive_no_arguments(int argc) {
    if (argc == 0) return true;
    kdrive_print("error");
    return false;
}

// The current thread of a stopped run; prints the error otherwise.
static ThreadRecord* kdrive_stopped_thread(KdriveContext& k) {
    // The run is checked before the stopped state, so a missing run reports its own error first.
    if (!kdrive_need_run(k)) return nullptr;
    if (!kdrive_is_stopped(k)) {
        kdrive_error(kResultTargetRunning);
        return nullptr;
    }
    ThreadRecord* thread = nullptr;
    // A failure here is printed as the engine's result code and ends the command.
    u32 result = engine_get_current_thread(k.state, &thread);
    if (result != 0) {
        kdrive_error(result);
        return nullptr;
    }
    return thread;
}

static void run_stack(KdriveContext& k, int argc, char**, const char*) {
    if (!kdrive_no_arguments(argc)) return;
    ThreadRecord* thread = kdrive_stopped_thread(k);
    if (!thread) return;
    // Bounded both by frame_count and by the frames array size, so a count above kMaxStackFrames
    // never reads past the array.
    for (u32 i = 0; i < thread->frame_count && i < kMaxStackFrames; i++) {
        const StackFrame& frame = thread->frames[i];
        // A collapsed frame prints its line field in place of a described address.
        if (frame.collapsed) {
            kdrive_print("#%u collapsed %u", i, frame.line);
            continue;
        }
        // The third argument of kdrive_describe is false only for frame #0.
        kdrive_print("#%u %s %llx", i, kdrive_describe(k, frame.instruction_pointer, i != 0).c_str(),
                     static_cast<unsigned long long>(frame.instruction_pointer));
    }
}
KDRIVE_COMMAND("stack", run_stack);

static void run_threads(KdriveContext& k, int argc, char**, const char*) {
    if (!kdrive_no_arguments(argc)) return;
    if (!kdrive_stopped_thread(k)) return;
    // The records are stable while the debug thread waits in the stopped state; names given while
    // the target ran are read now.
    engine_refresh_thread_names(k.state);
    // Every thread on the engine's list is printed, not only the current one.
    for (ThreadRecord* t = k.state->thread_head; t; t = t->next) {
        ContextSlot* slot = thread_get_context(t);
        // A thread with no context prints ip 0, and an empty name prints "?".
        unsigned long long ip = slot->context ? slot->context->Rip : 0;
        kdrive_print("thread %u %s %llx", t->id, t->name[0] ? t->name : "?", ip);
    }
}
KDRIVE_COMMAND("threads", run_threads);

// Waits for the stop event that a selection posts, so that it is not taken for the next stop.
static void kdrive_wait_selection(KdriveContext& k) {
    // Unsigned subtraction of tick counts still measures the elapsed time correctly when
    // GetTickCount wraps.
    DWORD start = GetTickCount();
    while (GetTickCount() - start < kKdriveSelectWaitMs) {
        kdrive_pump(k);
        // Leaves as soon as the stop is seen or the run ends; otherwise sleeps up to 20 ms on the
        // notify event and pumps again.
        if (k.stop.seen || k.ended) break;
        WaitForSingleObject(k.notified, 20);
    }
    // The stop is reset whether it arrived or the wait timed out, so the selection's stop is never
    // reported as the next real stop.
    k.stop = KdriveStop{};
}

static void run_thread(KdriveContext& k, int argc, char** argv, const char*) {
    u32 id = 0;
    if (argc != 1 || !kdrive_parse_u32(argv[0], &id)) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_stopped_thread(k)) return;
    // The id is checked before the stop is cleared, so a bad id leaves the recorded stop
    // untouched.
    if (!thread_find_by_id(k.state, id)) {
        kdrive_error(kResultBadArgument);
        return;
    }
    // Cleared before the request so that the stop seen afterwards is the one this selection
    // causes.
    kdrive_clear_stop(k);
    u32 result = engine_set_current_thread(k.state, id);
    if (result != 0) {
        kdrive_error(result);
        return;
    }
    kdrive_wait_selection(k);
    kdrive_print("ok");
}
KDRIVE_COMMAND("thread", run_thread);

static void run_frame(KdriveContext& k, int argc, char** argv, const char*) {
    u32 index = 0;
    if (argc != 1 || !kdrive_parse_u32(argv[0], &index)) {
        kdrive_print("error");
        return;
    }
    ThreadRecord* thread = kdrive_stopped_thread(k);
    if (!thread) return;
    // Frame indexes count from 0, so index == frame_count is already out of range.
    if (index >= thread->frame_count) {
        kdrive_error(kResultBadArgument);
        return;
    }
    kdrive_clear_stop(k);
    engine_set_current_frame(k.state, index);
    kdrive_wait_selection(k);
    kdrive_print("ok");
}
KDRIVE_COMMAND("frame", run_frame);

static void run_regs(KdriveContext& k, int argc, char**, const char*) {
    if (!kdrive_no_arguments(argc)) return;
    ThreadRecord* thread = kdrive_stopped_thread(k);
    if (!thread) return;
    RegisterAreas areas = {};
    u32 result = engine_get_registers(k.state, thread, &areas);
    if (result != 0) {
        kdrive_error(result);
        return;
    }
    const CONTEXT* c = areas.context;
    // Names paired with CONTEXT fields, printed in this order, one "name value" line each in hex.
    const struct {
        const char* name;
        u64 value;
    } rows[] = {
        {"rax", c->Rax}, {"rbx", c->Rbx}, {"rcx", c->Rcx}, {"rdx", c->Rdx}, {"rsi", c->Rsi},
        {"rdi", c->Rdi}, {"rbp", c->Rbp}, {"rsp", c->Rsp}, {"r8", c->R8},   {"r9", c->R9},
        {"r10", c->R10}, {"r11", c->R11}, {"r12", c->R12}, {"r13", c->R13}, {"r14", c->R14},
        {"r15", c->R15}, {"rip", c->Rip}, {"eflags", c->EFlags},
    };
    for (const auto& row : rows) kdrive_print("%s %llx", row.name, static_cast<unsigned long long>(row.value));
}
KDRIVE_COMMAND("regs", run_regs);

static void run_read(KdriveContext& k, int argc, char** argv, const char*) {
    u64 address = 0;
    u32 count = 0;
    // Count must be 1..kKdriveMaxReadBytes, and the address is parsed as hex.
    if (argc != 2 || !kdrive_parse_hex(argv[0], &address) || !kdrive_parse_u32(argv[1], &count) || count == 0 ||
        count > kKdriveMaxReadBytes) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    // Static so the 4096 bytes are not on the stack; each call overwrites the last call's
    // contents.
    static u8 bytes[kKdriveMaxReadBytes];
    u64 got = 0;
    u32 result = engine_read_memory(k.state, address, bytes, count, &got);
    if (result != 0) {
        kdrive_error(result);
        return;
    }
    std::string text;
    char hex[4];
    // Prints only the bytes actually read: a short read prints fewer pairs, and got == 0 prints an
    // empty line.
    for (u64 i = 0; i < got && i < count; i++) {
        // Four chars fit a space, two digits and the terminator; only the first pair has no
        // leading space.
        snprintf(hex, sizeof(hex), i ? " %02x" : "%02x", bytes[i]);
        text += hex;
    }
    kdrive_print("%s", text.c_str());
}
KDRIVE_COMMAND("read", run_read);

// write <hex address> <hex bytes>: the bytes as one or more words of hex pairs.
static void run_write(KdriveContext& k, int argc, char** argv, const char*) {
    u64 address = 0;
    if (argc < 2 || !kdrive_parse_hex(argv[0], &address)) {
        kdrive_print("error");
        return;
    }
    std::vector<u8> bytes;
    // Every word after the address adds its hex pairs, so "dead beef" gives the 4 bytes de ad be
    // ef; any bad word rejects the whole command before anything is written.
    for (int i = 1; i < argc; i++) {
        size_t n = strlen(argv[i]);
        if (n % 2 != 0 || bytes.size() + n / 2 > kKdriveMaxReadBytes) {
            kdrive_print("error");
            return;
        }
        for (size_t j = 0; j < n; j += 2) {
            if (!isxdigit(static_cast<unsigned char>(argv[i][j])) ||
                !isxdigit(static_cast<unsigned char>(argv[i][j + 1]))) {
                kdrive_print("error");
                return;
            }
            bytes.push_back(static_cast<u8>(hex_digit_value(argv[i][j]) * 16 + hex_digit_value(argv[i][j + 1])));
        }
    }
    // Parsing comes before the run check, so malformed text prints "error" even with no run.
    if (!kdrive_need_run(k)) return;
    // The engine writes at most eight bytes at a time.
    for (size_t at = 0; at < bytes.size(); at += 8) {
        size_t n = bytes.size() - at < 8 ? bytes.size() - at : 8;
        u64 value = 0;
        // Copies bytes in memory order into the low end of value, so on x64 byte 0 becomes the
        // lowest byte.
        memcpy(&value, &bytes[at], n);
        u32 result = engine_write_memory(k.state, address + at, value, n);
        if (result != 0) {
            kdrive_error(result);
            return;
        }
    }
    kdrive_print("ok");
}
KDRIVE_COMMAND("write", run_write);

static void run_output(KdriveContext& k, int argc, char**, const char*) {
    if (!kdrive_no_arguments(argc)) return;
    // Pumped first so output the target wrote up to now is in k.output.
    kdrive_pump(k);
    for (const std::string& text : k.output) {
        size_t start = 0;
        // Each entry is split at '\n' and a trailing '\r' is dropped; a text ending in '\n' yields
        // no empty last line, while "a\n\nb" yields "out a", "out " and "out b".
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            kdrive_print("out %s", line.c_str());
            start = end + 1;
        }
    }
}
KDRIVE_COMMAND("output", run_output);

// Shared by the listing loop and the row callback: from is the next address a row may print at,
// and printed counts toward wanted.
struct DisasmRows {
    u64 from;
    u32 wanted;
    u32 printed;
};

static void kdrive_disasm_row(u64 address, const u8* bytes, u32 length, const char* text, void* user) {
    DisasmRows* rows = static_cast<DisasmRows*>(user);
    // Rows decoded before from (the range begins at an earlier sync point) and rows past the
    // requested count are skipped.
    if (address < rows->from || rows->printed >= rows->wanted) return;
    std::string hex;
    char pair[3];
    for (u32 i = 0; i < length; i++) {
        snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        hex += pair;
    }
    kdrive_print("%llx %s %s", static_cast<unsigned long long>(address), hex.c_str(), text);
    rows->printed++;
    // Moving from past the row keeps a later range from printing it again.
    rows->from = address + length;
}

static void run_disasm(KdriveContext& k, int argc, char** argv, const char*) {
    u64 address = 0;
    u32 count = 0;
    if (argc != 2 || !kdrive_parse_hex(argv[0], &address) || !kdrive_parse_u32(argv[1], &count) || count == 0 ||
        count > kKdriveMaxDisasmRows) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    DisasmRows rows = {address, count, 0};
    // A listing decodes from the sync point before the address, so rows start on true boundaries.
    while (rows.printed < rows.wanted) {
        u64 start = 0, end = 0;
        // Asks for the decodable range that contains rows.from.
        u32 result = engine_get_disassembly_range(k.state, rows.from, &start, &end);
        if (result == 0) result = engine_disassemble_range(k.state, start, end, kdrive_disasm_row, &rows);
        if (result != 0) {
            // An error after some rows ends the listing quietly; only an error before the first
            // row is reported.
            if (rows.printed == 0) kdrive_error(result);
            return;
        }
        // When no row moved from past this range's end, from jumps to the end so the next pass
        // asks for the following range.
        if (rows.from < end) rows.from = end; // nothing more decoded in this interval
    }
}
KDRIVE_COMMAND("disasm", run_disasm);
