#include <gtest/gtest.h>

#include <vector>

#include "../../symbols/types/type_fixture.h"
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

} // namespace
