/*
 * Takes expression nodes from a RecordPool and gives whole trees back without recursion.
 * expr_node_take zeroes each node and sets its kind. expr_free_tree hands a node back to the pool
 * at once, then reuses the freed node's payload to park its up to three children and link it into
 * a pending list, which a loop drains. This works because the pool's free link occupies only the
 * node's first word, which the static_assert pins.
 */
#include "expr/expr_node.h"

#include <stddef.h>
#include <string.h>

// The pending payload lies after the first word, so writing it after record_pool_give leaves the
// free link intact.
static_assert(offsetof(ExprNode, next_free) == 0, "a free node links through its first word");

void expr_pool_init(ExprNodePool* pool, ExprNode* nodes, u32 count) {
    record_pool_init_block(pool, nodes, sizeof(ExprNode), count);
}

bool expr_pool_reserve(ExprNodePool* pool, u32 count) { return record_pool_reserve(pool, sizeof(ExprNode), count); }

ExprNode* expr_node_take(ExprNodePool* pool, u32 kind) {
    ExprNode* node = record_pool_take_as<ExprNode>(pool);
    if (!node) return nullptr;
    // Zeroing leaves unused child pointers null and the identifier lookup cache zero, as name
    // resolution expects.
    memset(node, 0, sizeof(*node));
    node->kind = kind;
    return node;
}

namespace {

// Child slots may be null (a column's format or next). A column's next sibling counts as a child,
// so freeing the first column frees the whole chain.
u32 node_children(const ExprNode* node, ExprNode* out[3]) {
    switch (node->kind) {
    case kExprFramePrefix: out[0] = node->frame.expression; return 1;
    case kExprBinary: out[0] = node->binary.left; out[1] = node->binary.right; return 2;
    case kExprUnary: out[0] = node->unary.operand; return 1;
    case kExprSizeofExpr: out[0] = node->sizeof_expr.operand; return 1;
    case kExprCast: out[0] = node->type.operand; return 1;
    case kExprIndex: out[0] = node->index.base; out[1] = node->index.index; return 2;
    case kExprGroup: out[0] = node->group.operand; return 1;
    case kExprMember: out[0] = node->member.base; return 1;
    case kExprFormat: out[0] = node->format.count; return 1;
    case kExprColumn:
        out[0] = node->column.expression;
        out[1] = node->column.format;
        out[2] = node->column.next;
        return 3;
    default: return 0; // sizeof of a type, identifiers and literals have no children
    }
}

// Gives the node back and parks its children in its payload on the pending list.
void release_node(ExprNodePool* pool, ExprNode* node, ExprNode** pending) {
    ExprNode* children[3] = {nullptr, nullptr, nullptr};
    // The children must be read before the give, because the free link overwrites kind, which
    // node_children switches on.
    node_children(node, children);
    record_pool_give(pool, node);
    for (u32 i = 0; i < 3; i++) node->pending.children[i] = children[i];
    node->pending.next_pending = *pending;
    *pending = node;
}

} // namespace

void expr_free_tree(ExprNodePool* pool, ExprNode* node) {
    // Iterative, so that a deep tree (a long chain of operators or columns) cannot exhaust the stack.
    if (!node) return;
    ExprNode* pending = nullptr;
    release_node(pool, node, &pending);
    // Each pass pops one carrier and releases its children, which become carriers in turn. Tree
    // depth only grows the pending list, never the call stack.
    while (pending) {
        ExprNode* carrier = pending;
        pending = carrier->pending.next_pending;
        ExprNode* children[3];
        memcpy(children, carrier->pending.children, sizeof(children));
        for (ExprNode* child : children) {
            if (child) release_node(pool, child, &pending);
        }
    }
}
