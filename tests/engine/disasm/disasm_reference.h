#pragma once
// What llvm-objdump and llvm-pdbutil say about a program (files written at build time by
// reference_listing.py), and the checks of a module's sync points and listings against it.
#include <string>
#include <utility>
#include <vector>
#include <map>

#include "engine/disasm/disasm.h"
#include "engine/interface/disasm_interface.h"
#include "symbols/module_record.h"

struct ReferenceProcedure {
    u32 section, offset, size;
    std::string name;
};

struct DisasmReference {
    std::vector<u32> starts;          // RVAs of instruction starts in .text, ascending
    std::map<u32, u32> calls;         // RVA of a direct call -> RVA of its target
    std::vector<ReferenceProcedure> procedures;
    // Code by the PDB: procedure ranges as RVAs. Between them lie padding and jump tables, which
    // decoders may split differently (llvm-objdump steps over bad bytes in pairs, we by one).
    std::vector<std::pair<u32, u32>> code;

    bool in_code(u32 rva) const;
    bool begins_instruction(u32 rva) const;
};

// Reads the files named by prefix; the code ranges need the module's section table.
DisasmReference load_disasm_reference(const char* prefix, const ModuleRecord* module);

// The 1-based number of the section with this name, or 0.
u32 module_section_named(const ModuleRecord* module, const char* name);

struct Row {
    u64 address;
    std::vector<u8> bytes;
    std::string text;
};
// A DisasmInstructionCallback that appends to a std::vector<Row>.
void collect_row(u64 address, const u8* bytes, u32 length, const char* text, void* user);

// Builds the section's sync points and checks them: ascending, from the section's start to its
// end, at most 8192 bytes apart, and in code at instruction starts of the reference.
void expect_sync_points_follow_reference(EngineState* state, ModuleRecord* module, u32 section,
                                         const DisasmReference& ref);
// Lists every interval of the section and checks the instructions in code against the
// reference, and the text of every direct call against the PDB's procedures. bytes_of reads the
// target's bytes for comparison.
void expect_listings_follow_reference(EngineState* state, ModuleRecord* module, u32 section,
                                      const DisasmReference& ref, bool (*bytes_of)(u64, void*, u64));
