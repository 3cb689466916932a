/*
 * Helpers the breakpoint tests compare against. The line listing that read_listed_lines parses
 * holds section offsets per source line; listed_range needs a record from module_named to turn the
 * lowest of those offsets into process addresses. marker_line finds a source line by its trailing
 * marker, and bp_debuggee builds a debuggee's path. next_stop walks the run's collected events
 * from run.cursor and moves it on, so each call returns a later stop than the one before.
 */
#include "bp_test_support.h"

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <sstream>

ListedLines read_listed_lines(const char* pdb_name, const char* source_file_name) {
    ListedLines out;
    // A listing that cannot be opened reads no lines and gives an empty result.
    std::ifstream in(std::string(KESTRUNE_BP_LISTING_DIR) + "/" + pdb_name + "_lines.txt");
    std::string text;
    bool in_file = false, seen = false;
    u32 section = 0, block_start = 0, block_end = 0;
    std::vector<std::pair<u32, u32>> entries; // line, offset
    auto flush = [&]() {
        for (size_t i = 0; i < entries.size(); i++) {
            u32 end = i + 1 < entries.size() ? entries[i + 1].second : block_end;
            out.lines[entries[i].first].push_back(ListedLine{section, entries[i].second, end});
        }
        entries.clear();
    };
    while (std::getline(in, text)) {
        if (text.rfind("Mod ", 0) == 0) {
            flush();
            // The lines of later modules are never read once one module has named the file.
            if (seen) break; // the first module that names the file holds its lines
            in_file = false;
            continue;
        }
        if (!text.empty() && text[0] != ' ') {
            flush();
            size_t md5 = text.find(" (MD5");
            std::string path = text.substr(0, md5);
            size_t slash = path.find_last_of("\\/");
            // A file header counts only when it carries " (MD5", and only the part after the last
            // slash or backslash is compared.
            in_file = md5 != std::string::npos && path.substr(slash + 1) == source_file_name;
            if (in_file) {
                seen = true;
                out.source_path = path;
            }
            continue;
        }
        if (!in_file) continue;
        unsigned s = 0, a = 0, b = 0;
        // A block header gives its section and its start and end offsets; the entries that follow
        // are offsets within it.
        if (sscanf(text.c_str(), " %x:%x-%x,", &s, &a, &b) == 3 && text.find("line/addr") != std::string::npos) {
            flush();
            section = s;
            block_start = a;
            block_end = b;
            continue;
        }
        std::istringstream row(text);
        std::string line_text, offset_text;
        while (row >> line_text >> offset_text) {
            if (line_text == "!") continue;
            entries.push_back({static_cast<u32>(strtoul(line_text.c_str(), nullptr, 10)),
                               static_cast<u32>(strtoul(offset_text.c_str(), nullptr, 16))});
            std::string bang;
            std::streampos at = row.tellg();
            // A "!" right after a pair is consumed; any other token is put back so it starts the
            // next pair.
            if (!(row >> bang) || bang != "!") {
                row.clear();
                row.seekg(at);
            }
        }
    }
    flush();
    (void)block_start;
    return out;
}

u32 marker_line(const char* area_and_file, const char* marker) {
    std::ifstream in(std::string(KESTRUNE_BP_SOURCE_DIR) + "/" + area_and_file);
    std::string text, wanted = std::string("// @") + marker;
    for (u32 n = 1; std::getline(in, text); n++) {
        size_t at = text.find(wanted);
        // The marker must end the line exactly, so "// @a" does not match a line ending in "//
        // @ab".
        if (at != std::string::npos && at + wanted.size() == text.size()) return n;
    }
    return 0;
}

ModuleRecord* module_named(EngineState* state, const char* file_name) {
    for (ModuleRecord* m = state->module_head; m; m = m->next) {
        // The comparison ignores case, and records without a file name are passed over.
        if (m->file_name && _stricmp(m->file_name, file_name) == 0) return m;
    }
    return nullptr;
}

bool listed_range(ModuleRecord* module, const ListedLines& listing, u32 line, u64* start, u64* end) {
    auto it = listing.lines.find(line);
    if (!module || it == listing.lines.end() || it->second.empty()) return false;
    const ListedLine* lowest = &it->second[0];
    for (const ListedLine& l : it->second) {
        if (l.start < lowest->start) lowest = &l;
    }
    // Listed sections are 1-based, so 0 or anything past section_count has no header to add.
    if (lowest->section == 0 || lowest->section > static_cast<u32>(module->section_count)) return false;
    u64 base = module->base + module->sections[lowest->section - 1].VirtualAddress;
    *start = base + lowest->start;
    *end = base + lowest->end;
    return true;
}

bool next_stop(DebugRun& run, EngineEvent* out, DWORD timeout_ms) {
    DWORD begin = GetTickCount();
    for (;;) {
        run.drain();
        for (; run.cursor < run.events.size(); run.cursor++) {
            u32 kind = run.events[run.cursor].event.kind;
            if (kind == kEventStopped || kind == kEventBreakpointHit || kind == kEventProcessorBreakpointHit ||
                kind == kEventException) {
                // The cursor moves past the found event before returning, so the next call does
                // not report it again.
                size_t found = run.cursor++;
                DWORD elapsed = GetTickCount() - begin;
                *out = run.events[found].event;
                // Only the time left is given to wait_stopped, and at least 1 ms even when none is
                // left.
                return run.wait_stopped(elapsed < timeout_ms ? timeout_ms - elapsed : 1) >= 0;
            }
        }
        if (run.ended) return false;
        DWORD elapsed = GetTickCount() - begin;
        if (elapsed >= timeout_ms) return false;
        // Waits up to 20 ms for a notification, then drains and scans again.
        WaitForSingleObject(run.notified, 20);
    }
}

bool current_ip_sp(DebugRun& run, u64* ip, u64* sp) {
    ThreadRecord* thread = nullptr;
    RegisterAreas registers = {};
    if (!run.current_registers(&thread, &registers) || !registers.context) return false;
    *ip = registers.context->Rip;
    *sp = registers.context->Rsp;
    return true;
}

std::string bp_debuggee(const char* file_name) {
    std::string path = std::string(KESTRUNE_BP_TARGETS_DIR) + "/" + file_name;
    // Forward slashes become backslashes to give a Windows path.
    for (char& c : path) c = c == '/' ? '\\' : c;
    return path;
}
