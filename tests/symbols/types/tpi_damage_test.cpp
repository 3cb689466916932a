// Damaged type data: every query answers "none" or stops early, never reads past a record, never
// loops. Hand-made damage for each kind of fault, then seeded byte flips over a real PDB's records.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <vector>

#include "../pdb/pdb_builder.h"
#include "symbols/codeview.h"
#include "symbols/cv_basic_types.h"
#include "symbols/cv_types.h"
#include "symbols/tpi.h"
#include "type_fixture.h"

namespace {

bool count_cb(const u8*, const char*, u64, void* user) {
    ++*static_cast<u64*>(user);
    return true;
}

bool enumerator_cb(u64, const char*, void* user) {
    ++*static_cast<u64*>(user);
    return true;
}

// Every query on one type index; results are only checked for being sane.
void ask_everything(const TpiView* view, u32 type) {
    cv_type_size(view, type);
    cv_child_count(view, type);
    cv_strip_modifiers(view, type);
    cv_strip_modifier(view, type);
    pdb_tpi_record_hash(view, type);
    cv_resolve_forward_ref(view, type);
    cv_enum_value_name(view, type, 1);
    const u8* record = tpi_record(view, type);
    if (record) {
        EXPECT_LE(strlen(cv_udt_name(record)), cv_record_length(record));
        EXPECT_LE(strlen(cv_udt_unique_name(record)), cv_record_length(record));
    }
    for (const u8* aggregate : {cv_get_class_record(view, type), cv_get_class2_record(view, type), cv_get_union_record(view, type)}) {
        if (!aggregate) continue;
        u32 offset = 0;
        cv_find_member(view, aggregate, "x", 1, &offset);
    }
    const u8* list = cv_get_fieldlist(view, type);
    if (list) {
        u64 members = 0, enumerators = 0;
        cv_walk_fieldlist(view, list, 0, count_cb, &members);
        cv_nth_member(view, list, 3);
        cv_walk_enumerators(view, list, enumerator_cb, &enumerators);
        cv_fieldlist_enumerator_name_in_width(list, 5, 8);
    }
}

TEST(TpiDamage, SubrecordsRunningOffTheirListStopTheWalk) {
    TypeTable t;
    TypeBytes no_nul;
    put_u16(no_nul, LF_MEMBER);
    put_u16(no_nul, 3);
    put_u32(no_nul, 0x74);
    put_u16(no_nul, 4);
    no_nul.insert(no_nul.end(), {'a', 'b'}); // the name never ends inside the list
    TypeBytes cut_leaf;
    put_u16(cut_leaf, LF_MEMBER);
    put_u16(cut_leaf, 3);
    put_u32(cut_leaf, 0x74);
    put_u16(cut_leaf, LF_QUADWORD); // eight bytes promised, two given
    put_u16(cut_leaf, 1);
    TypeBytes cut_enumerator;
    put_u16(cut_enumerator, LF_ENUMERATE);
    put_u16(cut_enumerator, 3);
    put_u16(cut_enumerator, LF_LONG);
    u32 lists[] = {
        t.fieldlist({sub_member(0x74, 0, "ok"), no_nul}),
        t.fieldlist({sub_member(0x74, 0, "ok"), cut_leaf}),
        t.fieldlist({sub_enumerate(1, "ok"), cut_enumerator}),
        t.fieldlist({sub_member(0x74, 0, "ok"), TypeBytes{0x0D, 0x15, 0x03}}), // a kind and one byte
        t.fieldlist({sub_member(0x74, 0, "ok"), sub_vfunctab(0x74)}),
    };
    u32 enum_type = t.enum_(40000, 0, 0x74, lists[2], "Cut");
    TypeView v(t);
    for (u32 list : {lists[0], lists[1], lists[3], lists[4]}) {
        u64 count = 0;
        EXPECT_TRUE(cv_walk_fieldlist(&v.view, cv_get_fieldlist(&v.view, list), 0, count_cb, &count));
        EXPECT_EQ(count, 1u) << list;
    }
    u64 enumerators = 0;
    cv_walk_enumerators(&v.view, cv_get_fieldlist(&v.view, lists[2]), enumerator_cb, &enumerators);
    EXPECT_EQ(enumerators, 1u);
    EXPECT_STREQ(cv_enum_value_name(&v.view, enum_type, 1), "ok");
    EXPECT_EQ(cv_enum_value_name(&v.view, enum_type, 2), nullptr);
}

TEST(TpiDamage, CyclesEndWithNoneAnswers) {
    TypeTable t;
    // Modifiers that modify each other.
    u32 m1 = t.modifier(0x1001);
    u32 m2 = t.modifier(0x1000);
    // Two classes that derive from each other, the second through a forward reference.
    u32 b_forward = t.structure(LF_STRUCTURE, 0, kCvPropForwardRef, 0, 0, "B");
    u32 a_list = t.fieldlist({sub_bclass(b_forward, 4), sub_member(0x74, 0, "a")});
    u32 a = t.structure(LF_STRUCTURE, 2, 0, a_list, 8, "A");
    u32 b_list = t.fieldlist({sub_bclass(a, 8), sub_member(0x74, 0, "b")});
    t.structure(LF_STRUCTURE, 2, 0, b_list, 8, "B");
    // Field lists whose continuation is themselves or a later list.
    u32 self_list = t.fieldlist({sub_member(0x74, 0, "s"), sub_index(0x1000 + 7)});
    u32 forward_list = t.fieldlist({sub_enumerate(1, "f"), sub_index(0x1000 + 9)});
    u32 later = t.fieldlist({sub_enumerate(2, "g"), sub_index(forward_list)});
    u32 loop_enum = t.enum_(1000, 0, 0x74, later, "Loop");
    u32 self_class = t.structure(LF_CLASS, 1, 0, self_list, 4, "Self");
    // A forward reference to a "definition" that is itself only a forward reference.
    u32 lonely = t.structure(LF_UNION, 0, kCvPropForwardRef, 0, 0, "Lonely");
    ASSERT_EQ(self_list, 0x1007u);
    ASSERT_EQ(later, 0x1009u);
    TypeView v(t);

    EXPECT_EQ(cv_strip_modifiers(&v.view, m1), nullptr);
    EXPECT_EQ(cv_type_size(&v.view, m2), 0u);
    EXPECT_EQ(pdb_tpi_record_hash(&v.view, m1), 0u);
    EXPECT_EQ(cv_child_count(&v.view, m1), 0u);

    u64 members = 0;
    cv_walk_fieldlist(&v.view, cv_get_fieldlist(&v.view, a_list), 0, count_cb, &members);
    EXPECT_GT(members, 2u);      // a, b, then the cycle again ...
    EXPECT_LT(members, 1000u);   // ... until the nesting bound
    EXPECT_EQ(cv_child_count(&v.view, self_class), 1u);
    EXPECT_STREQ(cv_enum_value_name(&v.view, loop_enum, 1), "f");
    EXPECT_EQ(cv_enum_value_name(&v.view, loop_enum, 9), nullptr);
    EXPECT_EQ(cv_get_union_record(&v.view, lonely), nullptr);
    EXPECT_EQ(cv_type_size(&v.view, lonely), 0u);
    for (u32 type = 0x1000; type < 0x1000 + t.records.size(); ++type) ask_everything(&v.view, type);
}

TEST(TpiDamage, RecordsTooShortForTheirFields) {
    TypeTable t;
    u32 kinds[] = {LF_MODIFIER, LF_POINTER, LF_ARRAY,  LF_CLASS,     LF_STRUCTURE2, LF_UNION,
                   LF_ENUM,     LF_BITFIELD, LF_FIELDLIST, LF_PROCEDURE, LF_INTERFACE};
    for (u32 kind : kinds) t.add(static_cast<u16>(kind), TypeBytes{});
    for (u32 kind : kinds) t.add(static_cast<u16>(kind), TypeBytes{0x00, 0x10, 0x00, 0x00}); // one u32 of 0x1000
    TypeView v(t);
    for (u32 type = 0x1000; type < 0x1000 + t.records.size(); ++type) {
        SCOPED_TRACE(type);
        ask_everything(&v.view, type);
        u16 kind = cv_record_kind(tpi_record(&v.view, type));
        if (kind != LF_POINTER && kind != LF_PROCEDURE) EXPECT_EQ(cv_type_size(&v.view, type), 0u);
        EXPECT_STREQ(cv_udt_name(tpi_record(&v.view, type)), "");
    }
}

// Random byte flips over the zoo's records: each mutated copy is indexed again and every type is
// asked every question. Nothing may crash or hang; a sanitizer-free build relies on the bounds.
TEST(TpiDamage, SeededMutationsOfARealTypeStream) {
    LoadedPdb loaded;
    ASSERT_EQ(loaded.open_path(targets_dir() + "\\types_zoo.pdb"), 0u);
    const TpiView& original = loaded.types;
    ASSERT_GT(original.count, 0);
    u32 last = original.offsets[original.count - 1];
    u32 size = last + 2 + cv_read_u16(original.records + last);
    std::mt19937 random(20261212);
    for (int round = 0; round < 60; ++round) {
        std::vector<u8> bytes(original.records, original.records + size);
        int flips = 1 + static_cast<int>(random() % 64);
        for (int i = 0; i < flips; ++i) bytes[random() % size] = static_cast<u8>(random());
        Arena arena;
        arena_init(&arena);
        TpiView view;
        ASSERT_EQ(tpi_index_records(&arena, bytes.data(), size, static_cast<u32>(original.count), &view), 0u);
        view.bucket_count = original.bucket_count; // the original buckets: some items now name no record
        view.buckets = original.buckets;
        view.items = original.items;
        for (i32 i = 0; i < view.count; ++i) ask_everything(&view, 0x1000 + i);
        for (const char* name : {"Outer", "Flags", "Dog", "ManyFields", "ManyValues"})
            cv_find_type_by_name(&view, name, strlen(name));
        arena_release(&arena);
    }
}

} // namespace
