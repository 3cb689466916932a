#include <gtest/gtest.h>

#include <string.h>
#include <windows.h>

#include <vector>

#include "../../symbols/types/type_fixture.h"
#include "expr/eval_value.h"
#include "symbols/tpi.h"
#include "expr/type_name_format.h"
#include "expr/value_record.h"
#include "expr/value_serializer.h"
#include "fake_target.h"
#include "tools/vrec_reader/vrec_reader.h"

namespace {

bool expand_everything(WatchExpression*, u32, u64, u64) { return true; }

// Records that refer to themselves: the writers stop at their nesting bound and the stream stays
// readable, every announced child present.
TEST(DamagedTypes, CyclicRecordsGiveBoundedReadableStreams) {
    TypeTable table;
    u32 self_pointer = kCvFirstTypeIndex + static_cast<u32>(table.records.size());
    table.pointer(self_pointer);
    u32 self_modifier = kCvFirstTypeIndex + static_cast<u32>(table.records.size());
    table.modifier(self_modifier);
    u32 pointer_to_cycle = table.pointer(self_modifier);
    TypeView view(table);
    std::unique_ptr<ModuleRecord> module = fake_module(view.view);
    FakeMemory memory(0x10000, 64);
    memory.put<u64>(0x10000, 0x10000); // a pointer to itself

    std::vector<u8> output(1 << 20);
    vrec_set_expand_hook(expand_everything);
    struct Case {
        u32 type;
        u64 depth; // records along the first-child path, the kind-0 leaf included
        bool writes;
    } cases[] = {{self_pointer, kVrecMaxNesting + 1, true}, {self_modifier, 0, false}, {pointer_to_cycle, 2, true}};
    for (const Case& c : cases) {
        VrecWriter writer;
        vrec_writer_init(&writer, output.data(), output.size(), &memory.view, nullptr,
                         reinterpret_cast<WatchExpression*>(&memory), 0);
        u32 root = 0;
        vrec_emit_value(&writer, &root, c.type, 0x10000, module.get(), 0, 0);
        ASSERT_FALSE(writer.full);
        EXPECT_EQ(writer.nesting, 0);
        ReadStream stream = vrec_read_stream(output.data(), vrec_written(&writer), true);
        EXPECT_EQ(stream.error, "") << c.type;
        ASSERT_EQ(stream.roots.size(), c.writes ? 1u : 0u) << c.type;
        if (!c.writes) continue;
        u64 depth = 1;
        const ReadNode* node = &stream.roots[0];
        while (!node->children.empty()) {
            node = &node->children[0];
            ++depth;
        }
        EXPECT_EQ(depth, c.depth) << c.type;
        EXPECT_EQ(node->kind, 0) << c.type << ": the innermost child stands for what was not written";
    }
    vrec_set_expand_hook(nullptr);
}

// An enum record cut after its underlying type (no field list, no name) as the last record of a type
// stream, with nothing readable after it: an enumerator value of that enum written as a named value (a
// call stack's parameter, an entry of "__locals") reads nothing past the record.
TEST(DamagedTypes, EnumRecordCutBeforeItsFieldListIsNotReadPast) {
    TypeTable table;
    u32 list = table.fieldlist({sub_enumerate(2, "Two")});
    TypeBytes whole;
    put_u16(whole, 1);
    put_u16(whole, 0);
    put_u32(whole, 0x74);
    put_u32(whole, list);
    put_str(whole, "Whole");
    u32 whole_enum = table.add(LF_ENUM, whole);
    TypeBytes cut;
    put_u16(cut, 1);
    put_u16(cut, 0);
    put_u32(cut, 0x74);
    u32 cut_enum = table.add(LF_ENUM, cut);
    TypeBytes bytes = table.bytes();
    // The records end where an unreadable page begins.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    u64 page = system.dwPageSize;
    ASSERT_LE(bytes.size(), page);
    u8* area = static_cast<u8*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(area, nullptr);
    DWORD old_protection = 0;
    ASSERT_TRUE(VirtualProtect(area + page, page, PAGE_NOACCESS, &old_protection));
    u8* records = area + page - bytes.size();
    memcpy(records, bytes.data(), bytes.size());
    Arena arena;
    arena_init(&arena);
    TpiView view;
    ASSERT_EQ(tpi_index_records(&arena, records, static_cast<u32>(bytes.size()), static_cast<u32>(table.records.size()),
                                &view),
              0u);
    ASSERT_EQ(view.count, static_cast<i32>(table.records.size()));
    ASSERT_EQ(tpi_record_end(tpi_record(&view, cut_enum)), area + page);
    std::unique_ptr<ModuleRecord> module = fake_module(view);
    FakeMemory memory(0x10000, 64);
    std::vector<u8> output(4096);
    for (u32 type : {whole_enum, cut_enum}) {
        ExprValue value = {};
        value.kind = kValueEnumerator;
        value.enumerator.enum_type = type;
        value.enumerator.underlying = 0x74;
        value.enumerator.value = 2;
        value.enumerator.module = module.get();
        VrecWriter writer;
        vrec_writer_init(&writer, output.data(), output.size(), &memory.view, nullptr, nullptr, 0);
        u32 node = 1;
        vrec_emit_named_value(&writer, &node, &value);
        ReadStream stream = vrec_read_stream(output.data(), vrec_written(&writer), false);
        EXPECT_EQ(stream.error, "") << type;
        ASSERT_EQ(stream.roots.size(), 1u) << type;
        // The whole enum names its enumerator; the cut one has no list to name it from.
        std::string written(reinterpret_cast<const char*>(output.data()), vrec_written(&writer));
        EXPECT_EQ(written.find("Two") != std::string::npos, type == whole_enum) << type;
    }
    arena_release(&arena);
    VirtualFree(area, 0, MEM_RELEASE);
}

} // namespace
