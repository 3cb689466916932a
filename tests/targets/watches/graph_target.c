/* Data whose pointers form graphs, for watches: a two-node ring, a ladder whose every rung points
   twice at the next (paths double at each rung), and a full binary tree. main stops at its own
   breakpoint once all of them are built. */
#include <windows.h>

#include <stddef.h>

typedef struct RingNode {
    int value;
    struct RingNode* next;
} RingNode;

typedef struct Rung {
    int index;
    struct Rung* left;
    struct Rung* right;
} Rung;

typedef struct TreeNode {
    int key;
    struct TreeNode* low;
    struct TreeNode* high;
} TreeNode;

RingNode g_ring[2];
Rung g_ladder[24];
TreeNode g_tree[63];

int main(void) {
    g_ring[0].value = 1;
    g_ring[0].next = &g_ring[1];
    g_ring[1].value = 2;
    g_ring[1].next = &g_ring[0];
    for (int i = 0; i < 24; i++) {
        g_ladder[i].index = i;
        g_ladder[i].left = i + 1 < 24 ? &g_ladder[i + 1] : NULL;
        g_ladder[i].right = g_ladder[i].left;
    }
    for (int i = 0; i < 63; i++) {
        g_tree[i].key = i;
        g_tree[i].low = 2 * i + 1 < 63 ? &g_tree[2 * i + 1] : NULL;
        g_tree[i].high = 2 * i + 2 < 63 ? &g_tree[2 * i + 2] : NULL;
    }
    __debugbreak();
    return g_ring[0].next->value + g_ladder[0].left->index + g_tree[0].low->key;
}
