#pragma once
// A rich session for the session-file tests (configurations, open files, every kind of breakpoint
// with and without a condition, watch lists with comments and value views) and the bytes its file
// must hold, assembled here field by field from the layout, independently of the writer.
#include <string>
#include <vector>

#include "session/model/app_state.h"

// The file's bytes with the offset at which each section ends.
struct GoldenFile {
    std::vector<u8> bytes;
    std::vector<size_t> section_ends;  // section_ends[k] = offset after section k + 1 (k = 0 for the magic)

    void U8(u8 value);
    void U32(u32 value);
    void U64(u64 value);
    void Str(const std::string& text);
    void EndSection() { section_ends.push_back(bytes.size()); }
};

// Fills an empty session with the sample. Source files are opened through the loader hook's stand-in.
void FillSampleSession(AppState* app);
// The sample's file as the layout lays it out.
GoldenFile SampleSessionFile();
// The session's file bytes as the writer makes them (empty when the writer failed).
std::vector<u8> WriteSessionBytes(const AppState* app);
