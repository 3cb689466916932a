// Type queries on hand-made records: numeric leaves, member walks through base classes, children,
// sizes, enumerators and names.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "../pdb/pdb_builder.h"
#include "symbols/codeview.h"
#include "symbols/cv_types.h"
#include "symbols/tpi.h"
#include "type_fixture.h"

namespace {

// Each row gives bytes, cv_numeric_leaf_size, cv_read_numeric's return and the value. 0x1234 is
// below 0x8000, so it is its own 2-byte value. 0x8000 sign-extends one byte, so 0xFE becomes -2.
// 0x8005 and 0x8006 have sizes 6 and 10, but reading returns 0 and leaves out at 77. 0x8007 has
// size 0.
TEST(CvNumericLeaf, FormsSizesAndValues) {
    struct Row {
        std::vector<u8> bytes;
        u32 size;     // cv_numeric_leaf_size
        u32 read;     // cv_read_numeric's result
        u64 value;
    } rows[] = {
        {{0x34, 0x12}, 2, 2, 0x1234},
        {{0x00, 0x80, 0xFE}, 3, 3, u64(-2)},
        {{0x01, 0x80, 0xFE, 0xFF}, 4, 4, u64(-2)},
        {{0x02, 0x80, 0xFE, 0xFF}, 4, 4, 0xFFFE},
        {{0x03, 0x80, 0x00, 0x00, 0x00, 0x80}, 6, 6, u64(i64(INT32_MIN))},
        {{0x04, 0x80, 0x00, 0x00, 0x00, 0x80}, 6, 6, 0x80000000u},
        {{0x09, 0x80, 1, 2, 3, 4, 5, 6, 7, 0x88}, 10, 10, 0x8807060504030201ull},
        {{0x0A, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 10, 10, ~0ull},
        {{0x05, 0x80, 0, 0, 0x80, 0x3F}, 6, 0, 77},
        {{0x06, 0x80, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, 10, 0, 77},
        {{0x07, 0x80, 0, 0}, 0, 0, 77},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.bytes));
        u64 out = 77;
        EXPECT_EQ(cv_numeric_leaf_size(row.bytes.data()), row.size);
        EXPECT_EQ(cv_read_numeric(row.bytes.data(), &out), row.read);
        EXPECT_EQ(out, row.value);
        // Within bounds: a leaf cut one byte short is not read at all.
        u64 bounded = 77;
        const u8* end = row.bytes.data() + row.bytes.size();
        EXPECT_EQ(cv_read_numeric_within(row.bytes.data(), end, &bounded), row.read);
        EXPECT_EQ(cv_read_numeric_within(row.bytes.data(), end - 1, &bounded), 0u);
    }
}

struct Seen {
    std::string name;
    u64 offset;
    u32 type;
};

// Records the name and the offset the walker passes. The type index is the u32 at member + 4.
// Returning true keeps the walk going.
bool collect(const u8* member, const char* name, u64 offset, void* user) {
    static_cast<std::vector<Seen>*>(user)->push_back({name, offset, cv_read_u32(member + 4)});
    return true;
}

// struct A { int a; int b; };  struct B : A { short c; };  with B declared forward first.
struct Inheritance {
    TypeTable t;
    u32 a_forward, a, b_forward, b, short_const;
    Inheritance() {
        a_forward = t.structure(LF_STRUCTURE, 0, kCvPropForwardRef, 0, 0, "A");
        u32 a_list = t.fieldlist({sub_member(0x74, 0, "a"), sub_member(0x74, 4, "b"),
                                  sub_onemethod(4 << 2, 0, "intro"), sub_member(0x74, 0, "x")});
        a = t.structure(LF_STRUCTURE, 3, 0, a_list, 8, "A");
        b_forward = t.structure(LF_STRUCTURE, 0, kCvPropForwardRef, 0, 0, "B");
        short_const = t.modifier(0x11);
        u32 b_list = t.fieldlist({sub_bclass(a_forward, 0), sub_vfunctab(0x1000), sub_member(short_const, 8, "c"),
                                  sub_member(0x41, 16, "x")});
        b = t.structure(LF_STRUCTURE, 3, 0, b_list, 24, "B");
    }
};

// With base offset 100, the walk reports A's data members first (a 100, b 104, x 100) and then B's
// c 108 and x 116. The method and vfunctab are not reported, so there are five children for B and
// for its forward declaration alike.
TEST(CvFieldList, BaseMembersComeFirstAtTheirOffsets) {
    Inheritance h;
    TypeView v(h.t);
    const u8* b = cv_get_class_record(&v.view, h.b_forward);
    ASSERT_NE(b, nullptr);
    const u8* list = cv_get_fieldlist(&v.view, cv_read_u32(b + 6));
    ASSERT_NE(list, nullptr);
    std::vector<Seen> seen;
    EXPECT_TRUE(cv_walk_fieldlist(&v.view, list, 100, collect, &seen));
    ASSERT_EQ(seen.size(), 5u);
    const char* names[] = {"a", "b", "x", "c", "x"};
    const u64 offsets[] = {100, 104, 100, 108, 116};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].name, names[i]);
        EXPECT_EQ(seen[i].offset, offsets[i]);
    }
    EXPECT_EQ(cv_child_count(&v.view, h.b), 5u);
    EXPECT_EQ(cv_child_count(&v.view, h.b_forward), 5u);
    // cv_nth_member counts from 0 in walk order, a, b, x, c, so index 3 is c's modified short.
    // Index 5 is past the end and gives 0.
    EXPECT_EQ(cv_nth_member(&v.view, list, 3), h.short_const);
    EXPECT_EQ(cv_nth_member(&v.view, list, 5), 0u);

    // The derived class's x hides the base's.
    u32 offset = 0;
    // The search finds B's own x (double, offset 16) before A's. "a" is found through the base at
    // offset 0. Only `length` bytes are compared, so "ab" with length 1 matches "a".
    const u8* x = cv_find_member(&v.view, b, "x", 1, &offset);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(cv_read_u32(x + 4), 0x41u);
    EXPECT_EQ(offset, 16u);
    offset = 99;
    EXPECT_NE(cv_find_member(&v.view, b, "a", 1, &offset), nullptr);
    EXPECT_EQ(offset, 0u);
    EXPECT_NE(cv_find_member(&v.view, b, "ab", 1, &offset), nullptr); // only the first length bytes count
    EXPECT_EQ(cv_find_member(&v.view, b, "xx", 2, &offset), nullptr);
    EXPECT_EQ(cv_find_member(&v.view, b, "", 0, &offset), nullptr);
}

// Index 1 is A's b, inside the base, so the callback stops there and the walk reports false. The
// member's name starts at member + 10.
TEST(CvFieldList, CallbackCanStopTheWalkInsideABase) {
    Inheritance h;
    TypeView v(h.t);
    const u8* list = cv_get_fieldlist(&v.view, cv_read_u32(cv_get_class_record(&v.view, h.b) + 6));
    CvNthMember nth = {1, 0, nullptr};
    EXPECT_FALSE(cv_walk_fieldlist(&v.view, list, 0, cv_nth_member_cb, &nth));
    ASSERT_NE(nth.member, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(nth.member + 10), "b");
}

// The forward A resolves to the defined record, 2 bytes past its length prefix. A has three
// children, because "intro" is not counted. The union and class2 getters reject a structure, and a
// basic type has no class record.
TEST(CvTypeQueries, ForwardDeclarationsActOnTheirDefinition) {
    Inheritance h;
    TypeView v(h.t);
    EXPECT_EQ(cv_get_class_record(&v.view, h.a_forward), tpi_record(&v.view, h.a) + 2);
    EXPECT_EQ(cv_type_size(&v.view, h.a_forward), 8u);
    EXPECT_EQ(cv_type_size(&v.view, h.b_forward), 24u);
    EXPECT_EQ(cv_child_count(&v.view, h.a_forward), 3u);
    EXPECT_EQ(cv_get_union_record(&v.view, h.a), nullptr);
    EXPECT_EQ(cv_get_class2_record(&v.view, h.a), nullptr);
    EXPECT_EQ(cv_get_class_record(&v.view, 0x74), nullptr);
}

// Element counts are the array bytes divided by the element size. ints is 40 / 4 = 10 and pairs is
// 24 / 8 = 3. voids has 0 children because void has no size. A pointer to const Pair shows Pair's
// 2 members. Unknown 0x2000 gives 0 children and size 0.
TEST(CvTypeQueries, ChildrenOfPointersArraysAndScalars) {
    TypeTable t;
    u32 list = t.fieldlist({sub_member(0x74, 0, "p"), sub_member(0x74, 4, "q")});
    u32 pair = t.structure(LF_STRUCTURE, 2, 0, list, 8, "Pair");
    u32 to_int = t.pointer(0x74);
    u32 to_pair = t.pointer(t.modifier(pair));
    u32 ints = t.array(0x74, 40);
    u32 voids = t.array(0x03, 40);
    u32 pairs = t.array(pair, 24);
    u32 color = t.enum_(0, 0, 0x74, 0, "Color");
    u32 proc = t.procedure();
    u32 to_missing = t.pointer(0x7000);
    u32 bits = t.bitfield(0x75, 3, 2);
    u32 member_function = t.pointer(proc, 16, 3);
    TypeView v(t);
    struct Row {
        u32 type;
        u64 children;
        u64 size;
    } rows[] = {
        {to_int, 1, 8},  {to_pair, 2, 8}, {ints, 10, 40}, {voids, 0, 40}, {pairs, 3, 24}, {color, 0, 4},
        {proc, 0, 8},    {to_missing, 1, 8}, {bits, 0, 4}, {0x674, 1, 8},  {0x74, 0, 4},  {pair, 2, 8},
        {member_function, 1, 16}, {0x2000, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(cv_child_count(&v.view, row.type), row.children);
        EXPECT_EQ(cv_type_size(&v.view, row.type), row.size);
    }
}

// Enum sizes come from the underlying type, even through a modifier: 0x77 gives 8. A pointer as
// the underlying type gives size 0.
TEST(CvTypeQueries, EnumSizesFollowTheUnderlyingType) {
    TypeTable t;
    u32 small = t.enum_(0, 0, 0x20, 0, "Small");
    u32 wide = t.enum_(0, 0, t.modifier(0x77), 0, "Wide");
    u32 odd = t.enum_(0, 0, t.pointer(0x74), 0, "Odd");
    TypeView v(t);
    EXPECT_EQ(cv_type_size(&v.view, small), 1u);
    EXPECT_EQ(cv_type_size(&v.view, wide), 8u);
    EXPECT_EQ(cv_type_size(&v.view, odd), 0u);
}

// North is written as an unsigned 16-bit leaf 0xFFFF with a 0xF1 pad. Because Direction's
// underlying 0x11 is 2 bytes wide, looking up -1 finds it.
TEST(CvEnumerators, NamesByValueInTheUnderlyingWidth) {
    TypeTable t;
    // Values written the way this compiler writes them (unsigned forms) and in signed forms.
    TypeBytes unsigned_minus_one;
    put_u16(unsigned_minus_one, LF_ENUMERATE);
    put_u16(unsigned_minus_one, 3);
    put_u16(unsigned_minus_one, LF_USHORT);
    put_u16(unsigned_minus_one, 0xFFFF);
    put_str(unsigned_minus_one, "North");
    unsigned_minus_one.push_back(0xF1);
    u32 list = t.fieldlist({unsigned_minus_one, sub_enumerate(-2, "South"), sub_enumerate(100, "East")});
    u32 direction = t.enum_(3, 0, 0x11, list, "Direction");
    u32 too_many = t.enum_(60000, 0, 0x11, list, "TooMany");
    u32 const_direction = t.modifier(direction);
    TypeView v(t);
    EXPECT_STREQ(cv_enum_value_name(&v.view, direction, -1), "North");
    EXPECT_STREQ(cv_enum_value_name(&v.view, const_direction, -2), "South");
    EXPECT_STREQ(cv_enum_value_name(&v.view, direction, 100), "East");
    EXPECT_EQ(cv_enum_value_name(&v.view, direction, 101), nullptr);
    // TooMany claims 60000 enumerators, but the walk ends with the 3-entry list. Passing the list
    // itself as the type, or passing a null view, gives null.
    EXPECT_EQ(cv_enum_value_name(&v.view, too_many, 7), nullptr); // count past the list: stops at its end
    EXPECT_EQ(cv_enum_value_name(&v.view, list, 100), nullptr);
    EXPECT_EQ(cv_enum_value_name(nullptr, direction, 100), nullptr);

    const u8* fields = cv_get_fieldlist(&v.view, list);
    EXPECT_STREQ(cv_fieldlist_enumerator_name_in_width(fields, 0xFFFF, 8), "North");
    EXPECT_STREQ(cv_fieldlist_enumerator_name_in_width(fields, -2, 8), "South");
    EXPECT_EQ(cv_fieldlist_enumerator_name_in_width(fields, 7, 8), nullptr);
    // A value read from memory and sign-extended meets the stored unsigned form in the enum's width.
    struct SizedCase {
        i64 value;
        u64 size;
        const char* name;
    };
    // Both the value and the stored form are cut to `size` bytes before comparing. 0x10064 in 2
    // bytes is 0x64 = 100, which is East, but in 4 bytes it stays 0x10064. -1 in 8 bytes is all
    // ones, not 0xFFFF.
    const SizedCase sized[] = {
        {-1, 2, "North"}, {0xFFFF, 2, "North"}, {-1, 8, nullptr}, {-2, 2, "South"},
        {0xFFFE, 2, "South"}, {100, 2, "East"}, {0x10064, 2, "East"}, {0x10064, 4, nullptr},
    };
    for (const SizedCase& c : sized) {
        const char* name = cv_fieldlist_enumerator_name_in_width(fields, c.value, c.size);
        if (c.name) EXPECT_STREQ(name, c.name) << c.value << " in " << c.size;
        else EXPECT_EQ(name, nullptr) << c.value << " in " << c.size;
    }
}

// The enumerator scan stops at the first subrecord that is not an enumerator. So the members
// list's "Red" and mixed's "Two" are never reached, and an empty list gives null.
TEST(CvEnumerators, FieldListLookupStopsAtAnyOtherSubrecord) {
    TypeTable t;
    u32 members = t.fieldlist({sub_member(0x74, 0, "Red"), sub_enumerate(0, "Red")});
    u32 mixed = t.fieldlist({sub_enumerate(1, "One"), sub_member(0x74, 0, "m"), sub_enumerate(2, "Two")});
    u32 empty = t.fieldlist({});
    TypeView v(t);
    EXPECT_EQ(cv_fieldlist_enumerator_name_in_width(cv_get_fieldlist(&v.view, members), 0, 8), nullptr);
    EXPECT_STREQ(cv_fieldlist_enumerator_name_in_width(cv_get_fieldlist(&v.view, mixed), 1, 8), "One");
    EXPECT_EQ(cv_fieldlist_enumerator_name_in_width(cv_get_fieldlist(&v.view, mixed), 2, 8), nullptr);
    EXPECT_EQ(cv_fieldlist_enumerator_name_in_width(cv_get_fieldlist(&v.view, empty), 0, 8), nullptr);
}

// A continuation index is followed for enum names, child counts and member search alike. "Three"
// and "late" (offset 8) lie only in the continuation list.
TEST(CvEnumerators, ContinuationListsAreFollowed) {
    TypeTable t;
    u32 tail = t.fieldlist({sub_enumerate(2, "Two"), sub_enumerate(3, "Three")});
    u32 head = t.fieldlist({sub_enumerate(1, "One"), sub_index(tail)});
    u32 numbers = t.enum_(3, 0, 0x74, head, "Numbers");
    u32 members_tail = t.fieldlist({sub_member(0x74, 8, "late")});
    u32 members_head = t.fieldlist({sub_member(0x74, 0, "early"), sub_index(members_tail)});
    u32 holder = t.structure(LF_STRUCTURE, 2, 0, members_head, 12, "Holder");
    TypeView v(t);
    EXPECT_STREQ(cv_enum_value_name(&v.view, numbers, 3), "Three");
    EXPECT_EQ(cv_child_count(&v.view, holder), 2u);
    u32 offset = 0;
    ASSERT_NE(cv_find_member(&v.view, cv_get_class_record(&v.view, holder), "late", 4, &offset), nullptr);
    EXPECT_EQ(offset, 8u);
}

// A unique name is returned when the record has one; otherwise the plain name is returned. The
// sizes 0x12345 and 70000 check that sizes above 16 bits read back. An enum does not count as a
// UDT record.
TEST(CvNames, UniqueNamesAndUnnamedTags) {
    TypeTable t;
    u32 plain = t.structure(LF_CLASS, 0, 0, 0, 4, "Plain");
    u32 unique = t.structure(LF_CLASS, 0, 0, 0, 4, "Uniq", "_ZTS4Uniq");
    u32 second = t.class2(LF_STRUCTURE2, 0, 0, 0, 0x12345, "Second");
    u32 u = t.union_(0, 0, 0, 70000, "U", "_ZTS1U");
    u32 e = t.enum_(0, 0, 0x74, 0, "E", "_ZTS1E");
    TypeView v(t);
    EXPECT_STREQ(cv_udt_name(tpi_record(&v.view, plain)), "Plain");
    EXPECT_STREQ(cv_udt_unique_name(tpi_record(&v.view, plain)), "Plain"); // only padding follows
    EXPECT_STREQ(cv_udt_unique_name(tpi_record(&v.view, unique)), "_ZTS4Uniq");
    EXPECT_STREQ(cv_udt_name(tpi_record(&v.view, second)), "Second");
    EXPECT_EQ(cv_type_size(&v.view, second), 0x12345u);
    EXPECT_STREQ(cv_udt_name(tpi_record(&v.view, u)), "U");
    EXPECT_EQ(cv_type_size(&v.view, u), 70000u);
    EXPECT_STREQ(cv_udt_unique_name(tpi_record(&v.view, e)), "_ZTS1E");
    EXPECT_TRUE(cv_is_udt_record(tpi_record(&v.view, second)));
    EXPECT_FALSE(cv_is_udt_record(tpi_record(&v.view, e)));

    struct Tag {
        const char* name;
        bool unnamed;
    } tags[] = {{"<unnamed-tag>", true}, {"__unnamed", true}, {"ns::<unnamed-tag>", true}, {"a::b::__unnamed", true},
                {"x<unnamed-tag>", false}, {"__unnamed2", false}, {"<unnamed-tag", false}, {"", false}};
    // A name is unnamed when all of it, or the last part after "::", is exactly "<unnamed-tag>" or
    // "__unnamed".
    for (const Tag& tag : tags) EXPECT_EQ(cv_is_unnamed_tag(tag.name, strlen(tag.name)), tag.unnamed) << tag.name;
}

} // namespace

namespace {

// Exists only so that sizeof can give this compiler's sizes for pointers to a member function and
// to a data member.
struct SameShape {
    int total;
    int add(int x) { return total += x; }
};

// Pointers to members take their size from the record: 16 bytes for a pointer to a member function
// on this ABI, as the compiler that built this test says too.
TEST(CvTypeQueries, PointersToMembersHaveTheirOwnSizes) {
    LoadedPdb loaded;
    ASSERT_EQ(loaded.open_path(targets_dir() + "\\types_zoo.pdb"), 0u);
    const TpiView* view = &loaded.types;
    u32 holder = cv_find_type_by_name(view, "MemberPointers", 14);
    const u8* record = cv_get_class_record(view, holder);
    ASSERT_NE(record, nullptr);
    u32 offset = 0;
    // The second search overwrites offset, so the check on offset below is about field. field lies
    // right after the member function pointer.
    const u8* method = cv_find_member(view, record, "method", 6, &offset);
    const u8* field = cv_find_member(view, record, "field", 5, &offset);
    ASSERT_NE(method, nullptr);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(cv_type_size(view, cv_read_u32(method + 4)), sizeof(int (SameShape::*)(int)));
    EXPECT_EQ(cv_type_size(view, cv_read_u32(field + 4)), sizeof(int SameShape::*));
    EXPECT_EQ(offset, sizeof(int (SameShape::*)(int)));
    // The holder's size is the two pointer sizes added up, so neither member has padding after it.
    EXPECT_EQ(cv_type_size(view, holder), sizeof(int (SameShape::*)(int)) + sizeof(int SameShape::*));
}

} // namespace
