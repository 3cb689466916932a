#include <gtest/gtest.h>

#include <set>
#include <string>

#include "expr/eval_value.h"
#include "expr/value_preview.h"
#include "expr/value_record.h"
#include "expr/value_serializer.h"
#include "fake_target.h"
#include "symbols/codeview.h"
#include "tools/vrec_reader/vrec_reader.h"
#include "values_pdb.h"

namespace {

void AppendTree(std::string* out, const ReadNode& node, int indent) {
    out->append(indent, ' ');
    if (!node.name.empty()) *out += node.name + ": ";
    *out += vrec_node_string(node) + "\n";
    for (const ReadNode& child : node.children) AppendTree(out, child, indent + 2);
}

// One line per node, children indented by two spaces and prefixed with their names.
std::string TreeText(const ReadStream& stream) {
    std::string out;
    for (const ReadNode& node : stream.roots) AppendTree(&out, node, 0);
    if (stream.truncated) out += "(cut)\n";
    if (!stream.error.empty()) out += "(error: " + stream.error + ")\n";
    return out;
}

constexpr u64 kBase = 0x10000;
constexpr u64 kUnmapped = 0xDEAD0000;
constexpr u64 kGuard = 16;

// Which nodes the expand hook reports expanded: every one, or those in the set.
bool g_expand_all;
std::set<u32> g_expanded;
bool test_hook(WatchExpression*, u32 node_id, u64, u64) { return g_expand_all || g_expanded.count(node_id) != 0; }

// Any non-null watch: the serializer only hands it to the hook.
WatchExpression* const kSomeWatch = reinterpret_cast<WatchExpression*>(&g_expanded);

// Little-endian bytes built from the record layout, for the byte-exact fixtures.
struct Bytes {
    std::vector<u8> b;
    Bytes& u8_(u8 v) { b.push_back(v); return *this; }
    Bytes& u16_(u16 v) { for (int i = 0; i < 2; ++i) b.push_back(static_cast<u8>(v >> (8 * i))); return *this; }
    Bytes& u32_(u32 v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i))); return *this; }
    Bytes& u64_(u64 v) { for (int i = 0; i < 8; ++i) b.push_back(static_cast<u8>(v >> (8 * i))); return *this; }
    Bytes& text(const char* t) { u16_(static_cast<u16>(strlen(t) + 1)); for (const char* p = t; ; ++p) { b.push_back(static_cast<u8>(*p)); if (!*p) break; } return *this; }
};

class ValueSerializer : public ValuesPdb {
protected:
    FakeMemory memory{kBase, 0x10000};
    std::unique_ptr<ModuleRecord> module;
    std::vector<u8> output;
    VrecWriter writer = {};
    MemoryView* previous = nullptr;

    void SetUp() override {
        ValuesPdb::SetUp();
        module = fake_module(types);
        vrec_set_expand_hook(test_hook);
        g_expand_all = false;
        g_expanded.clear();
    }
    void TearDown() override {
        vrec_set_expand_hook(nullptr);
        ValuesPdb::TearDown();
    }

    u32 type_of(const char* global) {
        u32 type = global_type(global);
        EXPECT_NE(type, 0u) << global;
        return type;
    }
    // Serializes one watch root (node id 0) and returns the bytes written.
    u64 emit(u32 type, u64 address, u64 capacity = 1 << 20, u8 not_current = 0) {
        output.assign(capacity + kGuard, 0xEE); // guard bytes after the output's end
        vrec_writer_init(&writer, output.data(), capacity, &memory.view, previous, kSomeWatch, 0);
        u32 root = 0;
        vrec_emit_value(&writer, &root, type, address, module.get(), not_current, 0);
        return vrec_written(&writer);
    }
    std::string tree(const char* global, u64 address) {
        u64 n = emit(type_of(global), address);
        ReadStream stream = vrec_read_stream(output.data(), n, true);
        EXPECT_EQ(stream.error, "") << global;
        EXPECT_FALSE(stream.truncated) << global;
        return TreeText(stream);
    }
    ReadNode root(const char* global, u64 address) {
        u64 n = emit(type_of(global), address);
        ReadStream stream = vrec_read_stream(output.data(), n, true);
        EXPECT_EQ(stream.error, "") << global;
        EXPECT_EQ(stream.roots.size(), 1u) << global;
        return stream.roots.empty() ? ReadNode() : stream.roots[0];
    }
};

TEST_F(ValueSerializer, IntWatchByteForByte) {
    memory.put<i32>(kBase + 8, 5);
    ASSERT_EQ(emit(type_of("g_int"), kBase + 8), 44u);
    Bytes expected;
    expected.u64_(44).u16_(0x74).u32_(0).u64_(kBase + 8).u32_(0).u64_(4).text("int").u32_(5);
    EXPECT_EQ(std::vector<u8>(output.begin(), output.begin() + 44), expected.b);

    // Cut at 40: header and text stay, the value is dropped, and the end says 40.
    ASSERT_EQ(emit(type_of("g_int"), kBase + 8, 40), 40u);
    Bytes cut;
    cut.u64_(40).u16_(0x74).u32_(0).u64_(kBase + 8).u32_(0).u64_(4).text("int");
    EXPECT_EQ(std::vector<u8>(output.begin(), output.begin() + 40), cut.b);
    EXPECT_TRUE(writer.full);
}

TEST_F(ValueSerializer, CollapsedStructByteForByte) {
    memory.put<i32>(kBase, 1);
    memory.put<i32>(kBase + 4, 2);
    u64 n = emit(type_of("g_foo"), kBase);
    Bytes tokens;
    tokens.u8_(3).u8_(7).text("a").u8_(11).u16_(0x74).u8_(4).u32_(1).u8_(0).u8_(7).text("b").u8_(11).u16_(0x74).u8_(4).u32_(2)
        .u8_(4).u8_(13);
    Bytes expected;
    u64 total = 34 + 2 + 5 + 8 + 8 + tokens.b.size();
    expected.u64_(total).u16_(0x1003).u32_(0).u64_(kBase).u32_(2).u64_(8).text("Foo ").u64_(8).u64_(tokens.b.size());
    expected.b.insert(expected.b.end(), tokens.b.begin(), tokens.b.end());
    ASSERT_EQ(n, total);
    EXPECT_EQ(std::vector<u8>(output.begin(), output.begin() + n), expected.b);
}

// An expanded pointer whose pointee type writes nothing: the children length covers one kind-0
// record, so the child it announces is there.
TEST_F(ValueSerializer, ExpandedPointerToMemberFunctionByteForByte) {
    memory.put<u64>(kBase, 0x1234);
    g_expanded = {0};
    u64 n = emit(type_of("g_member_fn_ptr"), kBase);
    Bytes expected;
    expected.u64_(106).u16_(0x1002).u32_(0).u64_(kBase).u32_(3).u64_(8).u16_(0).u64_(0x1234);
    expected.u64_(12).u8_(10).u64_(0x1234).u8_(3).u8_(4).u8_(13);                  // preview block
    expected.u64_(34).u64_(106).u16_(0).u32_(1).u64_(0).u32_(0).u64_(0);          // children: one kind-0 record
    ASSERT_EQ(n, expected.b.size());
    EXPECT_EQ(std::vector<u8>(output.begin(), output.begin() + n), expected.b);
}

TEST_F(ValueSerializer, TreesOfTheDebuggeeTypes) {
    memory.put<i32>(kBase, 1);
    memory.put<i32>(kBase + 4, 2);
    memory.put<u64>(kBase + 0x100, kBase); // a Foo* to the Foo above
    EXPECT_EQ(tree("g_foo", kBase), "0x1003 #0 \"Foo \" f=0x2 size=8 [{a=1 b=2}]\n");

    g_expanded = {0};
    EXPECT_EQ(tree("g_foo", kBase),
              "0x1003 #0 \"Foo \" f=0x3 size=8 [{a=1 b=2}] n=2\n"
              "  a: 0x74 #1 \"int\" f=0x0 =1\n"
              "  b: 0x74 #2 \"int\" f=0x0 =2\n");

    // The pointer's child is the struct, whose first member takes the id the child gave back.
    EXPECT_EQ(tree("g_ptr_foo", kBase + 0x100),
              "0x1002 #0 \"Foo *\" f=0x20003 =0x10000 [0x10000{{a=1 b=2}}]\n"
              "  0x1003 #1 \"Foo \" f=0x3 size=8 [{a=1 b=2}] n=2\n"
              "    a: 0x74 #1 \"int\" f=0x0 =1\n"
              "    b: 0x74 #2 \"int\" f=0x0 =2\n");
    g_expanded.clear();
    EXPECT_EQ(tree("g_ptr_foo", kBase + 0x100), "0x1002 #0 \"Foo *\" f=0x2 =0x10000 [0x10000{{a=1 b=2}}]\n");
}

TEST_F(ValueSerializer, PreviewLimits) {
    for (int i = 0; i < 10; ++i) memory.put<i32>(kBase + 4 * i, i);
    ReadNode eight = root("g_eight", kBase);
    EXPECT_EQ(eight.preview, "{m0=0 m1=1 m2=2 m3=3 m4=4 m5=5...}");

    ReadNode array = root("g_array_int", kBase);
    EXPECT_EQ(array.preview, "{0,1,2,3...}");
    EXPECT_EQ(array.preview_codes, "3 11:0x74:4 5 11:0x74:4 5 11:0x74:4 5 11:0x74:4 6 4 13");
    EXPECT_EQ(array.count, 10u);
    EXPECT_EQ(array.flags, 0x2u);

    memory.put<i32>(kBase, 1);
    memory.put<i32>(kBase + 4, 2);
    EXPECT_EQ(root("g_foo", kBase).preview_codes, "3 7:a 11:0x74:4 0 7:b 11:0x74:4 4 13");

    // Five levels of structs: the fifth is cut to {...}.
    EXPECT_EQ(root("g_deep", kBase).preview, "{a={b={c={d={...}}}}}");
}

TEST_F(ValueSerializer, CharTextsInPreviews) {
    std::string text;
    for (int i = 0; i < 70; ++i) text += static_cast<char>('A' + i % 26);
    memory.put_bytes(kBase, text.c_str(), text.size() + 1);
    EXPECT_EQ(root("g_array_chars", kBase).preview, "\"" + text.substr(0, 61) + "...\"");
    // Nested one level, 32 characters at most.
    EXPECT_EQ(root("g_named", kBase).preview, "{name=\"" + text.substr(0, 29) + "...\"}");

    // Control bytes and bytes from 0x80 show as dots.
    const char odd[] = "a\tb\x80" "c";
    memory.put_bytes(kBase + 0x200, odd, sizeof odd);
    memory.put<u64>(kBase + 0x300, kBase + 0x200);
    EXPECT_EQ(root("g_ptr_char", kBase + 0x300).preview, "\"a.b.c\"");

    // A char pointer to unreadable memory previews as the unreadable mark and ends the line.
    memory.put<u64>(kBase + 0x300, kUnmapped);
    g_expanded = {0};
    EXPECT_EQ(tree("g_ptr_char", kBase + 0x300),
              "0x1002 #0 \"char *\" f=0x3 =0xdead0000 [?]\n"
              "  0x70 #1 \"char\" f=0x4 =0\n");
}

TEST_F(ValueSerializer, BitFieldsEnumsAndArrays) {
    memory.put<u32>(kBase, 0x3F5); // low 5, mid 7, sign 0b111: -1 in the row and in the preview
    g_expanded = {0};
    EXPECT_EQ(tree("g_packed", kBase),
              "0x1003 #0 \"Packed \" f=0x3 size=4 [{low=5 mid=7 sign=-1}] n=3\n"
              "  low: 0x1007 #1 \"unsigned int (Bits 0..3)\" f=0x0 =5 bits 0+4\n"
              "  mid: 0x1007 #2 \"unsigned int (Bits 4..6)\" f=0x0 =7 bits 4+3\n"
              "  sign: 0x1007 #3 \"int (Bits 7..9)\" f=0x0 =-1 bits 7+3\n");

    memory.put<i32>(kBase + 0x40, 2);
    memory.put<u64>(kBase + 0x48, kBase + 0x40);
    ReadNode color = root("g_color", kBase + 0x40);
    EXPECT_EQ(color.kind, 0x1001);
    EXPECT_EQ(color.value, 2u);
    EXPECT_EQ(color.enumerator, "kBlue");
    EXPECT_EQ(color.text, "Color");
    EXPECT_EQ(root("g_ptr_color", kBase + 0x48).preview, "0x10040{kBlue(2)}");
    memory.put<i32>(kBase + 0x40, 7);
    EXPECT_EQ(root("g_ptr_color", kBase + 0x48).preview, "0x10040{7}");
    ReadNode no_name = root("g_color", kBase + 0x40);
    EXPECT_EQ(no_name.enumerator, "");
    EXPECT_EQ(no_name.value, 7u);

    memory.put<u8>(kBase + 0x50, 2);
    ReadNode shade = root("g_shade", kBase + 0x50);
    EXPECT_EQ(shade.enumerator, "kDark");
    EXPECT_EQ(shade.size, 1u);
    EXPECT_EQ(shade.value_size, 1u);

    // 5000 ints: capped, 2048 children.
    g_expanded = {0};
    ReadNode big = root("g_big", kBase);
    EXPECT_EQ(big.flags, 0xBu);
    EXPECT_EQ(big.count, 2048u);
    EXPECT_EQ(big.children.size(), 2048u);
    EXPECT_EQ(big.size, 20000u);
    EXPECT_EQ(big.children.back().id, 2048u);
}

TEST_F(ValueSerializer, EveryAnnouncedChildIsWritten) {
    // A pointer to a member function: its pointee type writes nothing, so the child is a kind-0 record.
    g_expand_all = true;
    memory.put<u64>(kBase, 0x1234);
    ReadNode pmf = root("g_member_fn_ptr", kBase);
    EXPECT_EQ(pmf.kind, 0x1002);
    ASSERT_EQ(pmf.children.size(), 1u);
    EXPECT_EQ(pmf.children[0].kind, 0);

    // A pointer to a struct that is never defined.
    memory.put<u64>(kBase, kBase + 0x80);
    ReadNode never = root("g_ptr_never", kBase);
    EXPECT_EQ(never.flags & 0x20003u, 0x20003u);
    ASSERT_EQ(never.children.size(), 1u);
    EXPECT_EQ(never.children[0].kind, 0);
}

// The children the stream announces for a type equal the children written, for every declaration.
TEST_F(ValueSerializer, ChildCountsAgreeWithTheStream) {
    const char* globals[] = {"g_int", "g_ptr_int", "g_ptr_ptr_int", "g_ptr_foo", "g_ptr_never", "g_ptr_color",
                             "g_array_int", "g_array_2_3", "g_ptr_array_int", "g_array_foo", "g_array_fp",
                             "g_fp_int_char", "g_member_ptr", "g_member_fn_ptr", "g_foo", "g_widget", "g_bits",
                             "g_derived", "g_packed", "g_eight", "g_node", "g_deep", "g_big", "g_color",
                             "g_const_int_array", "g_ptr_const_foo", "g_ref_int", "g_ptr_char", "g_thing"};
    g_expand_all = true;
    // Every pointer points back at the start of the buffer, so that each has a readable pointee.
    for (u64 a = kBase; a + 8 <= kBase + 0x8000; a += 8) memory.put<u64>(a, kBase);
    for (const char* global : globals) {
        u32 type = type_of(global);
        ReadNode node = root(global, kBase);
        const ReadNode* parent = &node;
        if (node.flags & 0x20000) {
            ASSERT_EQ(node.children.size(), 1u) << global;
            parent = &node.children[0];
        }
        EXPECT_EQ(parent->children.size(), vrec_child_count(module.get(), type)) << global;
    }
}

TEST_F(ValueSerializer, ChangedAndNotCurrentFlags) {
    FakeMemory before(kBase, 0x1000);
    previous = &before.view;
    memory.put<i32>(kBase, 1);
    memory.put<i32>(kBase + 4, 2);
    before.put<i32>(kBase, 1);
    before.put<i32>(kBase + 4, 3);
    g_expanded = {0};
    EXPECT_EQ(tree("g_foo", kBase),
              "0x1003 #0 \"Foo \" f=0x3 size=8 [{a=1 b=2}] n=2\n"
              "  a: 0x74 #1 \"int\" f=0x0 =1\n"
              "  b: 0x74 #2 \"int\" f=0x4000 =2\n");
    u64 n = emit(type_of("g_foo"), kBase, 1 << 20, 1);
    std::string flags = TreeText(vrec_read_stream(output.data(), n, true));
    EXPECT_EQ(flags,
              "0x1003 #0 \"Foo \" f=0x13 size=8 [{a=1 b=2}] n=2\n"
              "  a: 0x74 #1 \"int\" f=0x10 =1\n"
              "  b: 0x74 #2 \"int\" f=0x4010 =2\n");

    // Bit fields compare their extracted values, enums and pointers their values.
    memory.put<u32>(kBase + 0x10, 0x3F5);
    before.put<u32>(kBase + 0x10, 0x3E5);
    EXPECT_EQ(tree("g_packed", kBase + 0x10),
              "0x1003 #0 \"Packed \" f=0x3 size=4 [{low=5 mid=7 sign=-1}] n=3\n"
              "  low: 0x1007 #1 \"unsigned int (Bits 0..3)\" f=0x0 =5 bits 0+4\n"
              "  mid: 0x1007 #2 \"unsigned int (Bits 4..6)\" f=0x4000 =7 bits 4+3\n"
              "  sign: 0x1007 #3 \"int (Bits 7..9)\" f=0x0 =-1 bits 7+3\n");
    memory.put<i32>(kBase + 0x20, 2);
    before.put<i32>(kBase + 0x20, 1);
    EXPECT_EQ(root("g_color", kBase + 0x20).flags, 0x4000u);
    before.put<i32>(kBase + 0x20, 2);
    EXPECT_EQ(root("g_color", kBase + 0x20).flags, 0u);
    memory.put<u64>(kBase + 0x30, kBase);
    before.put<u64>(kBase + 0x30, kBase + 8);
    g_expanded.clear();
    EXPECT_EQ(root("g_ptr_foo", kBase + 0x30).flags, 0x4002u);
    // Memory the previous stop could not read counts as unchanged.
    EXPECT_EQ(root("g_int", kBase + 0x2000).flags, 0u);
    previous = nullptr;
}

TEST_F(ValueSerializer, ArrayViewsAndPointerChains) {
    for (int i = 0; i < 8; ++i) memory.put<i32>(kBase + 4 * i, 10 + i);
    output.assign(4096, 0);
    vrec_writer_init(&writer, output.data(), output.size(), &memory.view, nullptr, kSomeWatch, 0);
    u32 id = 0;
    vrec_emit_array_of(&writer, 0x74, kBase, 3, module.get(), 0, &id, true);
    ReadStream view = vrec_read_stream(output.data(), vrec_written(&writer), true);
    EXPECT_EQ(TreeText(view),
              "0x1006 #0 \"int [3]\" f=0x3 n=3 [{10,11,12}]\n"
              "  0x74 #1 \"int\" f=0x0 =10\n"
              "  0x74 #2 \"int\" f=0x0 =11\n"
              "  0x74 #3 \"int\" f=0x0 =12\n");

    vrec_writer_init(&writer, output.data(), output.size(), &memory.view, nullptr, kSomeWatch, 0);
    vrec_emit_array_of(&writer, 0x74, kBase, 5000, module.get(), 0, &id, false);
    ReadStream capped = vrec_read_stream(output.data(), vrec_written(&writer), true);
    EXPECT_EQ(TreeText(capped), "0x1006 #0 \"int [5000]\" f=0xa n=2048 [{10,11,12,13...}]\n");

    memory.put<u64>(kBase + 0x100, kBase);
    g_expand_all = true;
    vrec_writer_init(&writer, output.data(), output.size(), &memory.view, nullptr, kSomeWatch, 0);
    vrec_emit_pointer_chain(&writer, 0x74, kBase + 0x100, 2, module.get(), 0, &id);
    ReadStream chain = vrec_read_stream(output.data(), vrec_written(&writer), true);
    // The chain's preview reads the type at the value itself: here the low half of the pointer stored there.
    EXPECT_EQ(TreeText(chain),
              "0x1002 #0 \"int * *\" f=0x3 =0x10100 [{0x10100{65536}}]\n"
              "  0x1002 #1 \"int *\" f=0x3 =0x10000 [0x10000{10}]\n"
              "    0x74 #2 \"int\" f=0x0 =10\n");

    // A structure's name ends in a space of its own: the chain's text has one before each '*'.
    vrec_writer_init(&writer, output.data(), output.size(), &memory.view, nullptr, kSomeWatch, 0);
    vrec_emit_pointer_chain(&writer, type_of("g_foo"), kBase + 0x100, 2, module.get(), 0, &id);
    ReadStream foo_chain = vrec_read_stream(output.data(), vrec_written(&writer), true);
    ASSERT_FALSE(foo_chain.roots.empty());
    EXPECT_EQ(foo_chain.roots[0].text, "Foo * *");
    ASSERT_FALSE(foo_chain.roots[0].children.empty());
    EXPECT_EQ(foo_chain.roots[0].children[0].text, "Foo *");
}

TEST_F(ValueSerializer, MoreKindsOfRecords) {
    memory.put<i32>(kBase, 7);
    EXPECT_EQ(tree("g_const_int", kBase), "0x74 #0 \"const int\" f=0x0 =7\n");
    ReadNode unreadable = root("g_int", kUnmapped);
    EXPECT_EQ(vrec_node_string(unreadable), "0x74 #0 \"int\" f=0x4 =0");
    EXPECT_EQ(unreadable.bytes.size(), 4u);

    memory.put<float>(kBase + 0x10, 1.0f);
    EXPECT_EQ(tree("g_bits", kBase + 0x10), "0x1004 #0 \"Bits \" f=0x2 size=4 [{i=1065353216 f=1}]\n");

    memory.put<u64>(kBase + 0x20, 0x401000);
    EXPECT_EQ(tree("g_fp_int_char", kBase + 0x20), "0x1005 #0 \"int (int, char)\" f=0x0 =0x401000\n");

    // Base-class members stand before the derived class's own.
    memory.put<i32>(kBase + 0x30, 1);
    memory.put<i32>(kBase + 0x34, 2);
    memory.put<i32>(kBase + 0x38, 3);
    g_expanded = {0};
    EXPECT_EQ(tree("g_derived", kBase + 0x30),
              "0x1003 #0 \"Derived \" f=0x3 size=12 [{a=1 b=2 c=3}] n=3\n"
              "  a: 0x74 #1 \"int\" f=0x0 =1\n"
              "  b: 0x74 #2 \"int\" f=0x0 =2\n"
              "  c: 0x74 #3 \"int\" f=0x0 =3\n");

    memory.put<u64>(kBase + 0x40, kBase);
    g_expanded.clear();
    EXPECT_EQ(tree("g_ref_int", kBase + 0x40), "0x1002 #0 \"int &\" f=0x2 =0x10000 [0x10000{7}]\n");

    // The frozen state of the watch marks every record.
    writer.frozen = 0;
    output.assign(256, 0);
    vrec_writer_init(&writer, output.data(), output.size(), &memory.view, nullptr, kSomeWatch, 0x40);
    writer.frozen = 1;
    u32 id = 0;
    vrec_emit_value(&writer, &id, type_of("g_int"), kBase, module.get(), 0, 0);
    EXPECT_EQ(vrec_node_string(vrec_read_stream(output.data(), vrec_written(&writer), true).roots.at(0)),
              "0x74 #0 \"int\" f=0x140 =7");

    // A type index without a record writes nothing.
    EXPECT_EQ(emit(kCvFirstTypeIndex + static_cast<u32>(types.count), kBase), 0u);
}

TEST_F(ValueSerializer, WideTextsAndTextsAtTheEndOfMemory) {
    const wchar_t wide[] = L"hi\x01";
    memory.put_bytes(kBase, wide, sizeof wide);
    memory.put<u64>(kBase + 0x40, kBase);
    EXPECT_EQ(root("g_ptr_wide", kBase + 0x40).preview, "\"hi.\"");
    const wchar_t word[] = L"wide";
    memory.put_bytes(kBase + 0x80, word, sizeof word);
    EXPECT_EQ(root("g_wide_text", kBase + 0x80).preview, "\"wide\"");

    // A text whose terminator is the last readable byte still previews.
    u64 last = kBase + memory.bytes.size() - 4;
    memory.put_bytes(last, "end", 4);
    memory.put<u64>(kBase + 0x40, last);
    EXPECT_EQ(root("g_ptr_char", kBase + 0x40).preview, "\"end\"");
    // Without a terminator before the unreadable page it is unreadable.
    memory.put_bytes(last, "ends", 4);
    EXPECT_EQ(root("g_ptr_char", kBase + 0x40).preview, "?");
}

TEST_F(ValueSerializer, NamedValueLists) {
    memory.put<i32>(kBase, 5);
    memory.put<i32>(kBase + 8, 1);
    memory.put<i32>(kBase + 12, 2);
    NamedValue entries[3] = {};
    entries[0].name = "x";
    entries[0].value.kind = kValueLvalue;
    entries[0].value.object.type_index = type_of("g_int");
    entries[0].value.object.address = kBase;
    entries[0].value.object.module = module.get();
    entries[1].name = "k"; // held in a register: a value of its own, at no address
    entries[1].value.kind = kValueInteger;
    entries[1].value.integer.type = 0x74;
    entries[1].value.integer.bits = 3;
    entries[2].name = "foo";
    entries[2].value = entries[0].value;
    entries[2].value.object.type_index = type_of("g_foo");
    entries[2].value.object.address = kBase + 8;
    entries[2].value.not_current = 1;
    entries[0].next = &entries[1];
    entries[1].next = &entries[2];

    output.assign(4096, 0);
    auto list_tree = [&](u32 count) {
        vrec_writer_init(&writer, output.data(), output.size(), &memory.view, nullptr, kSomeWatch, 0);
        u32 id = 0;
        vrec_emit_synthetic_list(&writer, "Locals", count, entries, &id);
        return TreeText(vrec_read_stream(output.data(), vrec_written(&writer), true));
    };
    EXPECT_EQ(list_tree(3), "0x1003 #0 \"Locals\" f=0x202 size=0 []\n");
    g_expanded = {0};
    EXPECT_EQ(list_tree(3),
              "0x1003 #0 \"Locals\" f=0x203 size=0 [] n=3\n"
              "  x: 0x74 #1 \"int\" f=0x0 =5\n"
              "  k: 0x74 #2 \"int\" f=0x0 =3\n"
              "  foo: 0x1003 #3 \"Foo \" f=0x12 size=8 [{a=1 b=2}]\n");
    // A count beyond the list: only the entries that are there are announced.
    EXPECT_EQ(list_tree(7),
              "0x1003 #0 \"Locals\" f=0x203 size=0 [] n=3\n"
              "  x: 0x74 #1 \"int\" f=0x0 =5\n"
              "  k: 0x74 #2 \"int\" f=0x0 =3\n"
              "  foo: 0x1003 #3 \"Foo \" f=0x12 size=8 [{a=1 b=2}]\n");
    EXPECT_EQ(list_tree(1),
              "0x1003 #0 \"Locals\" f=0x203 size=0 [] n=1\n"
              "  x: 0x74 #1 \"int\" f=0x0 =5\n");
}

// Entries of optimised code: values held in registers show as values of their type at no address,
// a variable that lives nowhere at the instruction as the one text for it, and a value the list
// cannot show as no value.
TEST_F(ValueSerializer, NamedValueListsOfOptimisedCode) {
    NamedValue entries[6] = {};
    entries[0].name = "count";
    entries[0].value.kind = kValueInteger;
    entries[0].value.integer.type = 0x74;
    entries[0].value.integer.bits = static_cast<u32>(-7);
    entries[1].name = "gone";
    entries[1].value.kind = kValueOptimizedOut;
    entries[2].name = "ratio";
    entries[2].value.kind = kValueFloating;
    entries[2].value.floating.type = 0x41;
    entries[2].value.floating.f64_value = 2.5;
    entries[2].value.not_current = 1;
    entries[3].name = "where";
    entries[3].value.kind = kValueAddress;
    entries[3].value.object.type_index = 0x74;
    entries[3].value.object.address = 0x1234;
    entries[3].value.pointer_depth = 1;
    entries[4].name = "letter";
    entries[4].value.kind = kValueCharacter;
    entries[4].value.character.value = 'q';
    entries[5].name = "lanes"; // a vector register: not a value of a list row
    entries[5].value.kind = kValueXmm;
    for (int i = 0; i < 5; ++i) entries[i].next = &entries[i + 1];
    output.assign(4096, 0);
    vrec_writer_init(&writer, output.data(), output.size(), &memory.view, nullptr, kSomeWatch, 0);
    u32 id = 0;
    g_expanded = {0};
    vrec_emit_synthetic_list(&writer, "Locals", 6, entries, &id);
    ReadStream stream = vrec_read_stream(output.data(), vrec_written(&writer), true);
    EXPECT_EQ(stream.error, "");
    EXPECT_EQ(TreeText(stream),
              "0x1003 #0 \"Locals\" f=0x203 size=0 [] n=6\n"
              "  count: 0x74 #1 \"int\" f=0x0 =-7\n"
              "  gone: 0x1008 #2 \"<optimized out>\" f=0x0\n"
              "  ratio: 0x41 #3 \"double\" f=0x10 =2.5\n"
              "  where: 0x1002 #4 \"int *\" f=0x0 =0x1234 []\n"
              "  letter: 0x70 #5 \"char\" f=0x0 =113\n"
              "  lanes: 0x0 #6\n");
}

// A stream cut at any length reads as a prefix of the whole one: the same bytes except the fields
// filled in afterwards, and no misreading.
TEST_F(ValueSerializer, CutStreamsArePrefixes) {
    memory.put<i32>(kBase, 1);
    memory.put<i32>(kBase + 4, 2);
    memory.put<u64>(kBase + 0x100, kBase);
    memory.put<u32>(kBase + 0x200, 0x3F5);
    g_expand_all = true;
    struct Root {
        const char* global;
        u64 address;
    } roots[] = {{"g_ptr_foo", kBase + 0x100}, {"g_packed", kBase + 0x200}, {"g_array_2_3", kBase},
                 {"g_color", kBase}, {"g_int", kBase}, {"g_member_fn_ptr", kBase}};
    for (const Root& r : roots) {
        u64 whole = emit(type_of(r.global), r.address);
        std::vector<u8> full(output.begin(), output.begin() + whole);
        ReadStream complete = vrec_read_stream(full.data(), whole, true);
        ASSERT_EQ(complete.error, "") << r.global;
        std::set<u64> patched;
        for (u64 at : complete.patched_fields)
            for (u64 i = 0; i < 8; ++i) patched.insert(at + i);
        for (u64 capacity = 0; capacity < whole; ++capacity) {
            u64 n = emit(type_of(r.global), r.address, capacity);
            ASSERT_LE(n, capacity) << r.global;
            for (u64 i = capacity; i < capacity + kGuard; ++i) ASSERT_EQ(output[i], 0xEE) << r.global;
            for (u64 i = 0; i < n; ++i)
                if (!patched.count(i)) ASSERT_EQ(output[i], full[i]) << r.global << " cut at " << capacity << " byte " << i;
            ReadStream cut = vrec_read_stream(output.data(), n, true);
            EXPECT_EQ(cut.error, "") << r.global << " cut at " << capacity;
        }
    }
}

} // namespace
