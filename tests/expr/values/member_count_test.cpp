#include <gtest/gtest.h>

#include <vector>

#include "../../symbols/types/type_fixture.h"
#include "expr/value_record.h"
#include "expr/value_serializer.h"
#include "fake_target.h"
#include "tools/vrec_reader/vrec_reader.h"

namespace {

bool expand_everything(WatchExpression*, u32, u64, u64) { return true; }

// A structure with more members than the u16 child count holds: the count stops at 65535 and so do
// the children written, so that a reader never meets a child the count does not announce.
TEST(ValueMembers, MoreMembersThanAU16CountsAreCut) {
    const u32 members = 70000, per_list = 4000;
    TypeTable table;
    u32 next_list = 0;
    for (u32 chunk = (members + per_list - 1) / per_list; chunk-- > 0;) {
        std::vector<TypeBytes> subrecords;
        for (u32 i = chunk * per_list; i < members && i < (chunk + 1) * per_list; ++i)
            subrecords.push_back(sub_member(0x74, static_cast<i64>(i) * 4, "m"));
        if (next_list) subrecords.push_back(sub_index(next_list));
        next_list = table.fieldlist(subrecords);
    }
    u32 big = table.structure(LF_STRUCTURE, 0xFFFF, 0, next_list, static_cast<i64>(members) * 4, "Huge");
    TypeView view(table);
    std::unique_ptr<ModuleRecord> module = fake_module(view.view);
    FakeMemory memory(0x10000, 16);

    EXPECT_EQ(vrec_child_count(module.get(), big), 65535u);

    std::vector<u8> output(8u << 20);
    VrecWriter writer;
    vrec_writer_init(&writer, output.data(), output.size(), &memory.view, nullptr,
                     reinterpret_cast<WatchExpression*>(&memory), 0);
    vrec_set_expand_hook(expand_everything);
    u32 root = 0;
    vrec_emit_value(&writer, &root, big, 0x10000, module.get(), 0, 0);
    vrec_set_expand_hook(nullptr);
    ASSERT_FALSE(writer.full);
    ReadStream stream = vrec_read_stream(output.data(), vrec_written(&writer), true);
    ASSERT_EQ(stream.error, "");
    ASSERT_EQ(stream.roots.size(), 1u);
    EXPECT_EQ(stream.roots[0].child_count, 65535u);
    EXPECT_EQ(stream.roots[0].children.size(), 65535u);
    // The first four members are readable, the rest are not.
    EXPECT_EQ(stream.roots[0].children[3].flags, 0u);
    EXPECT_EQ(stream.roots[0].children[4].flags, 4u);
}

} // namespace
