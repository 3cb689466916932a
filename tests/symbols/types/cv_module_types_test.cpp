// Queries that name modules: children as value descriptors and the type lookup across modules.
#include <gtest/gtest.h>

#include <memory>

#include "symbols/cv_types.h"
#include "symbols/module_record.h"
#include "symbols/tpi.h"
#include "type_fixture.h"

namespace {

// Packs the module handle into the low 16 bits and the type index into bits 32 and up. For
// example, (0x0C05, 0x74) gives 0x0000007400000C05.
ValueDescriptor descriptor(u16 handle, u32 type) { return handle | static_cast<u64>(type) << 32; }

// Owns a heap ModuleRecord with only its type view and handle set, which is what cv_child_at reads
// here.
struct FakeModule {
    std::unique_ptr<ModuleRecord> record{new ModuleRecord()};
    FakeModule(const TpiView& view, u16 handle) {
        record->pdb.types = view;
        record->handle = handle;
    }
};

// Children found through the module's records carry its handle 0x0C05. A basic pointer such as
// 0x674 gives its pointee with handle 0, even with a null module. A pointer to an unknown type
// still yields that type. Children past the count, enums, scalars and unknown indices give 0.
TEST(CvChildAt, DescriptorsOfMembersElementsAndPointees) {
    TypeTable t;
    u32 list = t.fieldlist({sub_member(0x74, 0, "p"), sub_member(0x41, 8, "q")});
    u32 pair = t.structure(LF_STRUCTURE, 2, 0, list, 16, "Pair");
    u32 to_int = t.pointer(0x74);
    u32 to_pair = t.pointer(t.modifier(pair));
    u32 ints = t.array(0x74, 40);
    u32 color = t.enum_(0, 0, 0x74, 0, "Color");
    u32 to_missing = t.pointer(0x7000);
    TypeView v(t);
    FakeModule module(v.view, 0x0C05);
    ModuleRecord* m = module.record.get();
    EXPECT_EQ(cv_child_at(m, to_int, 0), descriptor(0x0C05, 0x74));
    EXPECT_EQ(cv_child_at(m, 0x674, 0), descriptor(0, 0x74));
    EXPECT_EQ(cv_child_at(nullptr, 0x603, 0), descriptor(0, 0x03));
    EXPECT_EQ(cv_child_at(m, pair, 1), descriptor(0x0C05, 0x41));
    EXPECT_EQ(cv_child_at(m, to_pair, 0), descriptor(0x0C05, 0x74));
    EXPECT_EQ(cv_child_at(m, to_pair, 1), descriptor(0x0C05, 0x41));
    EXPECT_EQ(cv_child_at(m, pair, 2), 0u);
    EXPECT_EQ(cv_child_at(m, ints, 0), descriptor(0x0C05, 0x74));
    EXPECT_EQ(cv_child_at(m, ints, 9), descriptor(0x0C05, 0x74));
    EXPECT_EQ(cv_child_at(m, to_missing, 0), descriptor(0x0C05, 0x7000));
    EXPECT_EQ(cv_child_at(m, color, 0), 0u);
    EXPECT_EQ(cv_child_at(m, 0x74, 0), 0u);
    EXPECT_EQ(cv_child_at(m, 0x9000, 0), 0u);
    // Every child the count promises has a descriptor.
    for (u32 type : {pair, to_int, to_pair, ints})
        for (u64 n = 0; n < cv_child_count(&v.view, type); ++n) EXPECT_NE(cv_child_at(m, type, n), 0u) << type;
}

} // namespace
