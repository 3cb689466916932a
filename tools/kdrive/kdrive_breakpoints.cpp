// Code and processor breakpoints, numbered in the order the script makes them.
#include <string.h>

#include "engine/breakpoints/breakpoints.h"
#include "engine/breakpoints/processor_breakpoints.h"
#include "engine/interface/breakpoint_interface.h"
#include "kdrive.h"
#include "symbols/global_symbols.h"

// Numbers come from next_breakpoint_number and only grow, so a deleted breakpoint's number is
// never reused; each entry has either a location or a slot.
static u32 kdrive_add_number(KdriveContext& k, BreakpointLocation* location, HardwareSlot* slot) {
    u32 number = k.next_breakpoint_number++;
    k.breakpoints.push_back(KdriveBreakpoint{number, location, slot});
    return number;
}

// break <path>:<line> | break <function> | break *<hex address>
static void run_break(KdriveContext& k, int argc, char** argv, const char*) {
    // Takes exactly one word; anything else prints "error" before the run is even checked.
    if (argc != 1) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    // No more than kKdriveMaxBreakpoints entries are tracked at once.
    if (k.breakpoints.size() >= kKdriveMaxBreakpoints) {
        kdrive_error(kResultOtherFailure);
        return;
    }
    const char* what = argv[0];
    u8 run_to = 0;
    BreakpointLocation* location = nullptr;
    u32 result;
    std::string path;
    u32 line = 0;
    // A leading '*' means a hex address, a word with a line number after its last colon means path
    // and line, and anything else is taken as a function name.
    if (what[0] == '*') {
        u64 address = 0;
        if (!kdrive_parse_hex(what + 1, &address)) {
            kdrive_print("error");
            return;
        }
        result = engine_add_breakpoint_at_address(k.state, address, &run_to, &location);
    } else if (kdrive_split_file_line(what, &path, &line)) {
        result = engine_add_breakpoint_at_file_line(k.state, nullptr, path.c_str(), line, &run_to, &location);
    } else {
        result = engine_add_breakpoint_at_function(k.state, nullptr, what, 0, &run_to, &location);
    }
    // LocationNotFound is still accepted when a location came back, and the breakpoint is then
    // reported as pending; any other failure, or a missing location, prints an error, using
    // kResultOtherFailure when the result was 0.
    if ((result != 0 && result != kResultLocationNotFound) || !location) {
        kdrive_error(result ? result : kResultOtherFailure);
        return;
    }
    u32 number = kdrive_add_number(k, location, nullptr);
    u64 address = 0;
    engine_get_breakpoint_location(k.state, location, &address, nullptr);
    // Reported as pending when the location was not found or is still unbound; otherwise the bound
    // address is printed in hex.
    if (result == kResultLocationNotFound || location->pending)
        kdrive_print("bp %u pending", number);
    else
        kdrive_print("bp %u bound %llx", number, static_cast<unsigned long long>(address));
}
KDRIVE_COMMAND("break", run_break);

// The address of a global variable: the first module whose globals have the name.
static bool kdrive_global_address(KdriveContext& k, const char* name, u64* out) {
    // Walks the modules in list order and stops at the first whose globals hold the name, skipping
    // a match whose section index lies outside that module's sections.
    for (ModuleRecord* m = k.state->module_head; m; m = m->next) {
        GlobalDataMatch entry = {};
        if (!module_find_global_data(m, name, strlen(name), &entry, 1)) continue;
        if (entry.section_index >= static_cast<u32>(m->section_count)) continue;
        *out = m->base + m->sections[entry.section_index].VirtualAddress + entry.offset;
        return true;
    }
    return false;
}

// hbreak <w|rw|x> <1|2|4|8> <hex address or global name>
static void run_hbreak(KdriveContext& k, int argc, char** argv, const char*) {
    u32 access = 0, size = 0;
    bool known_access = true;
    // Access codes are 0 for w, 1 for rw and 2 for x; any other word, or a word count other than
    // three, prints "error".
    if (argc == 3 && strcmp(argv[0], "w") == 0)
        access = 0;
    else if (argc == 3 && strcmp(argv[0], "rw") == 0)
        access = 1;
    else if (argc == 3 && strcmp(argv[0], "x") == 0)
        access = 2;
    else
        known_access = false;
    // The size only has to be a number here; the engine decides whether it is acceptable.
    if (!known_access || !kdrive_parse_u32(argv[1], &size)) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    u64 address = 0;
    // A word that parses as hex is taken as an address before any global is looked up; when
    // neither works, kResultFunctionNotFound is reported.
    if (!kdrive_parse_hex(argv[2], &address) && !kdrive_global_address(k, argv[2], &address)) {
        kdrive_error(kResultFunctionNotFound);
        return;
    }
    HardwareSlot* slot = nullptr;
    u32 result = engine_add_processor_breakpoint(k.state, address, size, access, &slot);
    if (result != 0 || !slot) {
        kdrive_error(result ? result : kResultOtherFailure);
        return;
    }
    u32 number = kdrive_add_number(k, nullptr, slot);
    // Prints the breakpoint's number and the slot's index in the engine's hardware slot array.
    kdrive_print("hbp %u %u", number, static_cast<u32>(slot - k.state->hardware_slots));
}
KDRIVE_COMMAND("hbreak", run_hbreak);

static void run_delete(KdriveContext& k, int argc, char** argv, const char*) {
    u32 number = 0;
    if (argc != 1 || !kdrive_parse_u32(argv[0], &number)) {
        kdrive_print("error");
        return;
    }
    if (!kdrive_need_run(k)) return;
    for (size_t i = 0; i < k.breakpoints.size(); i++) {
        if (k.breakpoints[i].number != number) continue;
        // Copied out before the entry is erased from the vector.
        KdriveBreakpoint b = k.breakpoints[i];
        // A code breakpoint is removed by its location and a processor breakpoint by its slot; on
        // failure the entry stays in the list.
        u32 result = b.location ? engine_remove_breakpoint(k.state, b.location)
                                : engine_clear_processor_breakpoint(k.state, b.slot);
        if (result != 0) {
            kdrive_error(result);
            return;
        }
        k.breakpoints.erase(k.breakpoints.begin() + static_cast<long>(i));
        kdrive_print("ok");
        return;
    }
    // No tracked breakpoint has that number.
    kdrive_error(kResultBreakpointNotFound);
}
KDRIVE_COMMAND("delete", run_delete);
