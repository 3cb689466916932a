/*
 * Loads the reference files written for a program (instruction starts, direct calls with their
 * targets, PDB procedures) into a DisasmReference, then checks the engine's sync points and
 * listings against it. load_disasm_reference turns procedure ranges into sorted RVA intervals
 * through the module's section table, so the module's sections must be filled before it runs.
 * in_code and begins_instruction rely on the sorting done there. Both expect_ functions build the
 * section's sync points first, then walk its intervals in address order.
 */
#include "disasm_reference.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "engine/interface/disasm_interface.h"
#include "engine/state/engine_state.h"

// The path is the build-time directory joined with prefix and name, e.g. "self_" and
// "objdump_starts.txt"; a missing file gives null, and that part of the reference stays empty.
static FILE* open_reference(const char* prefix, const char* name) {
    std::string path = std::string(KESTRUNE_DISASM_REFERENCE_DIR) + "/" + prefix + name;
    return fopen(path.c_str(), "r");
}

DisasmReference load_disasm_reference(const char* prefix, const ModuleRecord* module) {
    DisasmReference ref;
    if (FILE* f = open_reference(prefix, "objdump_starts.txt")) {
        unsigned long rva;
        while (fscanf(f, "%lx", &rva) == 1) ref.starts.push_back(static_cast<u32>(rva));
        fclose(f);
    }
    // Sorted so begins_instruction can binary search; reading stops at the first token that is not
    // hex.
    std::sort(ref.starts.begin(), ref.starts.end());
    // Each line holds "at target" in hex; a repeated at keeps the last target read.
    if (FILE* f = open_reference(prefix, "objdump_calls.txt")) {
        unsigned long at, target;
        while (fscanf(f, "%lx %lx", &at, &target) == 2) ref.calls[static_cast<u32>(at)] = static_cast<u32>(target);
        fclose(f);
    }
    if (FILE* f = open_reference(prefix, "pdb_procedures.txt")) {
        char line[4096];
        while (fgets(line, sizeof(line), f)) {
            ReferenceProcedure p;
            int used = 0;
            // Lines whose first three fields are not unsigned numbers are skipped; %n marks where
            // the name begins, after the whitespace that follows the size.
            if (sscanf(line, "%u %u %u %n", &p.section, &p.offset, &p.size, &used) != 3) continue;
            p.name = line + used;
            while (!p.name.empty() && (p.name.back() == '\n' || p.name.back() == '\r')) p.name.pop_back();
            ref.procedures.push_back(p);
        }
        fclose(f);
    }
    for (const ReferenceProcedure& p : ref.procedures) {
        // Section numbers are 1-based, so 0 and numbers past section_count give no range, nor does
        // an empty procedure.
        if (p.section == 0 || p.section > static_cast<u32>(module->section_count) || p.size == 0) continue;
        // Example: section 1 at VirtualAddress 0x1000, offset 0x20, size 0x10 gives the half-open
        // range [0x1020, 0x1030).
        u32 begin = module->sections[p.section - 1].VirtualAddress + p.offset;
        ref.code.push_back({begin, begin + p.size});
    }
    // Sorted by begin so in_code can find the nearest range starting at or before an RVA.
    std::sort(ref.code.begin(), ref.code.end());
    return ref;
}

bool DisasmReference::in_code(u32 rva) const {
    // Pairing rva with the largest u32 puts upper_bound past every range that begins at rva, so
    // stepping back lands on a range beginning at or before it.
    auto it = std::upper_bound(code.begin(), code.end(), std::make_pair(rva, 0xFFFFFFFFu));
    if (it == code.begin()) return false;
    --it;
    return rva >= it->first && rva < it->second;
}

bool DisasmReference::begins_instruction(u32 rva) const { return std::binary_search(starts.begin(), starts.end(), rva); }

u32 module_section_named(const ModuleRecord* module, const char* name) {
    for (i32 i = 0; i < module->section_count; i++)
        if (strncmp(reinterpret_cast<const char*>(module->sections[i].Name), name, 8) == 0) return i + 1;
    return 0;
}

void collect_row(u64 address, const u8* bytes, u32 length, const char* text, void* user) {
    // user must point to a std::vector<Row>; the bytes and the text are copied into the row.
    static_cast<std::vector<Row>*>(user)->push_back(Row{address, std::vector<u8>(bytes, bytes + length), text});
}

void expect_sync_points_follow_reference(EngineState* state, ModuleRecord* module, u32 section,
                                         const DisasmReference& ref) {
    ASSERT_NE(section, 0u);
    ASSERT_EQ(disasm_build_sync_points(state, module, section), kResultOk);
    // Building again must also succeed once the table exists.
    ASSERT_EQ(disasm_build_sync_points(state, module, section), kResultOk); // built once, answered again
    const SyncPointSlot& s = module->sync_points[section - 1];
    ASSERT_NE(s.table, nullptr);
    const IMAGE_SECTION_HEADER& h = module->sections[section - 1];
    u64 start = module->base + h.VirtualAddress;
    u32 size = h.Misc.VirtualSize;
    // After a build s.state holds the number of points: e.g. a section of 0x3000 bytes needs at
    // least 0x3000 / 8192 + 1 = 2.
    ASSERT_LE(static_cast<u64>(s.state), disasm_sync_point_capacity(size));
    ASSERT_GE(s.state, static_cast<i32>(size / kDisasmIntervalBytes) + 1);
    EXPECT_EQ(s.table[0], start);
    EXPECT_EQ(s.table[s.state - 1], start + size);
    // Sync points in code must begin an instruction of the reference listing; in padding and
    // jump tables any split is as good as another.
    i32 checked = 0;
    // The last point is the section's end, not an instruction, hence i + 1 < s.state below.
    for (i32 i = 1; i < s.state; i++) {
        EXPECT_LT(s.table[i - 1], s.table[i]);
        EXPECT_LE(s.table[i] - s.table[i - 1], kDisasmIntervalBytes) << i;
        u32 rva = static_cast<u32>(s.table[i] - module->base);
        if (i + 1 < s.state && ref.in_code(rva)) {
            EXPECT_TRUE(ref.begins_instruction(rva)) << std::hex << s.table[i];
            checked++;
        }
    }
    // With more than 20 points, more than 10 must fall in code, so the check cannot pass by
    // finding no code.
    if (s.state > 20) EXPECT_GT(checked, 10);
}

void expect_listings_follow_reference(EngineState* state, ModuleRecord* module, u32 section,
                                      const DisasmReference& ref, bool (*bytes_of)(u64, void*, u64)) {
    ASSERT_EQ(disasm_build_sync_points(state, module, section), kResultOk);
    const SyncPointSlot& s = module->sync_points[section - 1];
    ASSERT_FALSE(ref.code.empty());
    // Every reference start in code must be listed once; the two counts are compared at the end.
    u64 reference_in_code = 0;
    for (u32 rva : ref.starts)
        if (ref.in_code(rva)) reference_in_code++;

    u64 listed_in_code = 0, named_calls = 0;
    for (i32 i = 0; i + 1 < s.state; i++) {
        // Any address inside an interval gives that interval.
        u64 probe = s.table[i] + (s.table[i + 1] - s.table[i]) / 2;
        u64 start = 0, end = 0;
        ASSERT_EQ(engine_get_disassembly_range(state, probe, &start, &end), kResultOk);
        ASSERT_EQ(start, s.table[i]);
        ASSERT_EQ(end, s.table[i + 1]);
        std::vector<Row> rows;
        ASSERT_EQ(engine_disassemble_range(state, start, end, collect_row, &rows), kResultOk);
        // Rows must follow each other without gaps from start and finish exactly at end.
        u64 expected = start;
        for (const Row& row : rows) {
            ASSERT_EQ(row.address, expected);
            std::vector<u8> actual(row.bytes.size());
            ASSERT_TRUE(bytes_of(row.address, actual.data(), actual.size()));
            ASSERT_EQ(actual, row.bytes);
            expected += row.bytes.size();
            u32 rva = static_cast<u32>(row.address - module->base);
            if (!ref.in_code(rva)) continue;
            listed_in_code++;
            ASSERT_TRUE(ref.begins_instruction(rva)) << std::hex << row.address << " " << row.text;
            auto call = ref.calls.find(rva);
            if (call == ref.calls.end()) continue;
            // The procedures of the PDB that hold the target, by llvm-pdbutil.
            u32 target = call->second;
            std::vector<std::string> names;
            for (const ReferenceProcedure& p : ref.procedures) {
                if (p.section == 0 || p.section > static_cast<u32>(module->section_count)) continue;
                u32 begin = module->sections[p.section - 1].VirtualAddress + p.offset;
                if (target < begin || target >= begin + p.size) continue;
                // Long names are cut to 124 characters plus "..."; a target past the procedure's
                // begin adds an offset, e.g. "call f+0x10".
                std::string name = p.name.size() < 128 ? p.name : p.name.substr(0, 124) + "...";
                char offset[32] = "";
                if (target != begin) snprintf(offset, sizeof(offset), "+0x%x", target - begin);
                names.push_back("call " + name + offset);
            }
            if (names.empty()) {
                // Code the PDB does not describe (the C runtime's): the target stays a number.
                char number[40];
                snprintf(number, sizeof(number), "call 0x%llx", static_cast<unsigned long long>(module->base + target));
                EXPECT_EQ(row.text, number);
            } else {
                // Overlapping procedures may all hold the target, so any of their names is
                // accepted.
                EXPECT_NE(std::find(names.begin(), names.end(), row.text), names.end()) << row.text << " / " << names[0];
                named_calls++;
            }
        }
        ASSERT_EQ(expected, end);
    }
    EXPECT_EQ(listed_in_code, reference_in_code);
    // At least one named call shows the PDB names were matched.
    EXPECT_GT(named_calls, 0u);
}
