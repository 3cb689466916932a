/*
 * Builds node pools for tests and prints tokens, types, trees, format nodes and column lists as
 * short strings, so a test can compare parser output with one EXPECT_EQ. tokenize feeds
 * expr_next_token results to token_string. parse_string runs expr_parse, prints the result through
 * watch_string, which calls tree_string and format_string, and then frees it. kOperatorText is
 * shared by the token and tree printers. parse_string also checks that the pool's free count
 * returns to its starting value after every parse.
 */
#include "expr_test_helpers.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include "expr/expr_parser.h"
#include "symbols/pdb.h"

TestPool::TestPool() : TestPool(kExprPoolNodeCount) {}

// The pool is laid over the vector's own storage, so the vector must not be resized while the pool
// is in use.
TestPool::TestPool(u32 count) : nodes(count) { expr_pool_init(&pool, nodes.data(), count); }

namespace {

// Operator text indexed by token kind, with nullptr for kinds printed another way. Binary, unary
// and member nodes index it with their op field, so an operator prints the same in token and tree
// output.
const char* const kOperatorText[] = {
    nullptr, nullptr, nullptr, nullptr, "[", "]", "(", ")", "{", "}", ".", "->", nullptr,
    "*", "+", "-", "~", "!", "/", "%", "<<", ">>", "<", "<=", ">", ">=", "==", "!=",
    "^", "|", "||", "&", "&&", "?", ":", ";", ",", "@",
};

// %g drops trailing zeros, so 1.5 prints as 1.5 and 1.0 as 1.
std::string format_double(double v) {
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%g", v);
    return buffer;
}

} // namespace

// The offset is cursor minus text, taken after the token, so it marks where the token ends: for
// a+b the first token prints id(a)@1.
std::string token_string(const ExprToken& t, const char* text, const char* cursor) {
    std::string s;
    switch (t.kind) {
    case kTokIdentifier: s = "id(" + std::string(t.text, t.length) + ")"; break;
    case kTokInteger: s = "int(" + std::to_string(t.integer) + ")" + (t.wrapped ? "!" : ""); break;
    case kTokFloat:
        s = t.float_type == kCvReal32 ? "f32(" + format_double(t.f32_value) + ")"
                                                 : "f64(" + format_double(t.f64_value) + ")";
        break;
    case kTokCharacter: s = "chr(" + std::to_string(t.character) + ")"; break;
    case kTokError: s = t.text ? "err(" + std::string(t.text, t.length) + ")" : "err"; break;
    case kTokBadExponent: s = "exp(" + std::string(t.text, t.length) + ")"; break;
    case kTokEnd: s = "end"; break;
    // A kind outside the table or with a null entry prints ?kind plus its number instead of
    // reading past the array.
    default: s = t.kind < sizeof(kOperatorText) / sizeof(kOperatorText[0]) && kOperatorText[t.kind]
                     ? kOperatorText[t.kind] : "?kind" + std::to_string(t.kind);
    }
    return s + "@" + std::to_string(cursor - text);
}

std::string tokenize(const char* text) {
    std::string out;
    const char* cursor = text;
    // The guard stops the walk after 1000 tokens if kTokEnd never arrives.
    for (int guard = 0; guard < 1000; guard++) {
        ExprToken t = expr_next_token(&cursor);
        if (t.kind == kTokEnd) break;
        if (!out.empty()) out += " ";
        out += token_string(t, text, cursor);
    }
    return out;
}

std::string type_string(ExprTypeRef type, u32 pointer_depth) {
    std::string s;
    if (type.basic_type) {
        char buffer[16];
        // Basic types print as at least two hex digits, so 5 prints as 0x05.
        snprintf(buffer, sizeof(buffer), "0x%02x", type.basic_type);
        s = buffer;
    } else {
        // The names the tests use for user types, recognised by their PDB hash.
        static const char* const kNames[] = {"Foo", "Bar", "Node", "E", "U", "x", "a", "unsigned", "union",
                                             "Color", "Shape", "Outer::Inner", "ns::Widget", "Kind"};
        // ? stays when no listed name hashes to name_hash; if several matched, the last in the
        // list would win.
        s = "?";
        for (const char* name : kNames) {
            if (pdb_name_hash(name, static_cast<u32>(strlen(name))) == type.name_hash) s = name;
        }
    }
    // One * per pointer level, so Node at depth 1 prints Node*.
    return s + std::string(pointer_depth, '*');
}

std::string tree_string(const ExprNode* n) {
    if (!n) return "null";
    switch (n->kind) {
    case kExprFramePrefix:
        return "({" + (n->frame.frame == kExprEveryFrame ? std::string("*") : std::to_string(n->frame.frame)) +
               "} " + tree_string(n->frame.expression) + ")";
    case kExprBinary:
        return std::string("(") + kOperatorText[n->binary.op] + " " + tree_string(n->binary.left) + " " +
               tree_string(n->binary.right) + ")";
    case kExprUnary: return std::string("(") + kOperatorText[n->unary.op] + " " + tree_string(n->unary.operand) + ")";
    case kExprSizeofType: return "(sizeof (" + type_string(n->type.type, n->type.pointer_depth) + "))";
    case kExprSizeofExpr: return "(sizeof " + tree_string(n->sizeof_expr.operand) + ")";
    case kExprCast:
        return "(cast " + type_string(n->type.type, n->type.pointer_depth) + " " + tree_string(n->type.operand) + ")";
    case kExprIndex: return "([] " + tree_string(n->index.base) + " " + tree_string(n->index.index) + ")";
    case kExprIdentifier: return std::string(n->identifier.text, n->identifier.length);
    case kExprGroup: return "(grp " + tree_string(n->group.operand) + ")";
    case kExprInteger:
        // 0x74 prints as i4:, 0x77 as u8:, any other type as ?:.
        return (n->integer.type == 0x74 ? "i4:" : n->integer.type == 0x77 ? "u8:" : "?:") +
               std::to_string(n->integer.value);
    case kExprCharacter: return "c:" + std::to_string(n->character.value);
    case kExprFloat:
        return n->floating.type == kCvReal32 ? "f32:" + format_double(n->floating.f32_value)
                                                        : "f64:" + format_double(n->floating.f64_value);
    case kExprMember:
        return std::string("(") + kOperatorText[n->member.op] + " " + tree_string(n->member.base) + " " +
               std::string(n->member.name, n->member.name_length) + ")";
    default: return "?node" + std::to_string(n->kind);
    }
}

std::string format_string(const ExprNode* f) {
    char buffer[96];
    snprintf(buffer, sizeof(buffer), "fmt(f=0x%x n=", f->format.flags);
    // The first half is copied into s here, before the next snprintf reuses the buffer.
    std::string s = buffer + tree_string(f->format.count);
    snprintf(buffer, sizeof(buffer), " c=%u r=%u d=%u l=%u)", f->format.columns, f->format.rows,
             f->format.dump_kind, f->format.lane);
    return s + buffer;
}

std::string watch_string(const ExprNode* tree, const ExprNode* format, const ExprNode* columns) {
    std::string s = tree_string(tree);
    if (format) s += " " + format_string(format);
    if (columns) {
        s += " {";
        // Columns are a linked list through column.next; a separator goes before every entry but
        // the first.
        for (const ExprNode* c = columns; c; c = c->column.next) {
            if (c != columns) s += "; ";
            s += std::string(c->column.label, c->column.label_length) + ": " + tree_string(c->column.expression);
            if (c->column.format) s += " " + format_string(c->column.format);
        }
        s += "}";
    }
    return s;
}

std::string parse_string(TestPool& p, const char* text, bool with_columns, u32* out_failure) {
    // Baseline that every later free-count check must return to.
    const u32 before = p.pool.free_count;
    ExprNode* tree = nullptr;
    ExprNode* format = nullptr;
    ExprNode* columns = nullptr;
    u32 failure = 0;
    bool ok = expr_parse(&p.pool, text, &tree, &format, with_columns ? &columns : nullptr, &failure);
    if (out_failure) *out_failure = failure;
    if (!ok) {
        // A failed parse must already have given back every node it took and set a nonzero failure
        // code.
        EXPECT_EQ(p.pool.free_count, before) << "nodes lost by the failed parse of: " << text;
        EXPECT_EQ(failure != 0, true) << text;
        return "error";
    }
    std::string s = watch_string(tree, format, columns);
    // All three results are freed before the checks, so a node held by any of them counts as lost.
    expr_free_tree(&p.pool, tree);
    expr_free_tree(&p.pool, format);
    expr_free_tree(&p.pool, columns);
    EXPECT_EQ(p.pool.free_count, before) << "nodes lost by the tree of: " << text;
    // record_pool_walk_free must report the same baseline, a second check beside free_count.
    EXPECT_EQ(record_pool_walk_free(&p.pool), before) << text;
    return s;
}
