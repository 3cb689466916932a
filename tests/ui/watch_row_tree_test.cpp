// The row tree of a watch against a model of the value's tree: row numbers, shown rows, expansion
// kept across collapses, and the container of every row.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ui/watch/watch_row_tree.h"

namespace {

// A value's tree: node 0 is the root; descriptors are node index + 1.
struct ModelValue {
    std::vector<std::vector<int>> children;
    int asked_children = 0;

    int Add(int parent) {
        children.push_back({});
        int index = static_cast<int>(children.size()) - 1;
        if (parent >= 0) children[parent].push_back(index);
        return index;
    }
    WatchChildSource Source() { return WatchChildSource{this, Count, ChildAt}; }

    static u64 Count(void* user, ValueDescriptor d) {
        ModelValue* m = static_cast<ModelValue*>(user);
        if (d == 0 || d > m->children.size()) return 0;
        return m->children[d - 1].size();
    }
    static bool ChildAt(void* user, ValueDescriptor d, u64 k, ValueDescriptor* out) {
        ModelValue* m = static_cast<ModelValue*>(user);
        m->asked_children++;
        if (d == 0 || d > m->children.size() || k >= m->children[d - 1].size()) return false;
        *out = static_cast<ValueDescriptor>(m->children[d - 1][k] + 1);
        return true;
    }
};

// R{a{a0{2 leaves}, a1}, b{5 leaves}, c}
struct SmallValue : ModelValue {
    int root, a, a0, a1, b, c;
    SmallValue() {
        root = Add(-1);
        a = Add(root);
        a0 = Add(a);
        Add(a0);
        Add(a0);
        a1 = Add(a);
        b = Add(root);
        for (int i = 0; i < 5; i++) Add(b);
        c = Add(root);
    }
};

class RowTree : public ::testing::Test {
protected:
    void SetUp() override {
        tree.nodes = nullptr;
        tree.count = tree.capacity = 0;
        ticket_lock_init(&tree.lock);
    }
    void TearDown() override { free(tree.nodes); }

    void Expand(ModelValue& m, u32 row) {
        WatchChildSource source = m.Source();
        WatchRowsExpandFrom(&tree, 1, row, &source);
    }
    // Nodes as (depth, parent distance, collapsed ancestors, collapsed, row, shown, descriptor).
    std::string Nodes() const {
        std::string out;
        for (i32 i = 0; i < tree.count; i++) {
            const WatchRowNode& n = tree.nodes[i];
            char line[96];
            snprintf(line, sizeof(line), "(%u,%u,%u,%u,%u,%u,%llu)", n.depth, n.parent_distance, n.collapsed_ancestors,
                     n.collapsed, n.row, n.shown_rows, static_cast<unsigned long long>(n.descriptor));
            out += line;
        }
        return out;
    }
    std::vector<i32> Containers(i32 rows) const {
        std::vector<i32> out;
        for (i32 r = 0; r < rows; r++) out.push_back(WatchRowsVisibleToNode(&tree, r));
        return out;
    }
    bool Expanded(u32 row) { return WatchRowIsExpanded(&tree, row); }

    WatchRowTree tree;
};

TEST_F(RowTree, ExpandAndCollapseStepByStep) {
    SmallValue v;
    WatchRowsCollapse(&tree, 0);
    EXPECT_EQ(tree.count, 0) << "a collapse of an empty tree changes nothing";

    Expand(v, 7);
    EXPECT_EQ(Nodes(), "(0,0,0,0,0,4,1)") << "the first expansion makes the root whatever the row";

    Expand(v, 1);
    EXPECT_EQ(Nodes(), "(0,0,0,0,0,6,1)(1,1,0,0,1,3,2)");
    // Row 4 is b: child 4 - 0 - 1 - (3 - 1) = 1 of the root.
    Expand(v, 4);
    EXPECT_EQ(Nodes(), "(0,0,0,0,0,11,1)(1,1,0,0,1,3,2)(1,2,0,0,4,6,7)");
    Expand(v, 2);
    const std::string step4 = "(0,0,0,0,0,13,1)(1,1,0,0,1,5,2)(2,1,0,0,2,3,3)(1,3,0,0,6,6,7)";
    EXPECT_EQ(Nodes(), step4);
    EXPECT_EQ(Containers(14), (std::vector<i32>{0, 0, 1, 2, 2, 1, 0, 3, 3, 3, 3, 3, 0, -1}));
    for (u32 r = 0; r < 13; r++) EXPECT_EQ(Expanded(r), r == 0 || r == 1 || r == 2 || r == 6) << r;

    WatchRowsCollapse(&tree, 1);
    EXPECT_EQ(Nodes(), "(0,0,0,0,0,9,1)(1,1,0,1,1,5,2)(2,1,1,0,2,3,3)(1,3,0,0,2,6,7)");
    EXPECT_EQ(Containers(10), (std::vector<i32>{0, 0, 0, 3, 3, 3, 3, 3, 0, -1}));
    for (u32 r = 0; r < 9; r++) EXPECT_EQ(Expanded(r), r == 0 || r == 2) << r;

    Expand(v, 1);
    EXPECT_EQ(Nodes(), step4) << "expanding again restores rows and counts exactly";
    int asked = v.asked_children;
    Expand(v, 1);
    EXPECT_EQ(Nodes(), step4) << "an expanded row stays as it is";
    EXPECT_EQ(v.asked_children, asked);

    WatchRowsCollapse(&tree, 0);
    EXPECT_EQ(Nodes(), "(0,0,0,1,0,13,1)(1,1,1,0,1,5,2)(2,1,1,0,2,3,3)(1,3,1,0,6,6,7)");
    EXPECT_EQ(Containers(2), (std::vector<i32>{0, -1}));
    Expand(v, 0);
    EXPECT_EQ(Nodes(), step4);
}

TEST_F(RowTree, StaleRequestsLeaveTheTreeAlone) {
    SmallValue v;
    Expand(v, 0);
    Expand(v, 1);
    std::string before = Nodes();
    // The root collapsed twice (a second request before the new result arrived) must still come
    // back whole with one expansion.
    WatchRowsCollapse(&tree, 0);
    WatchRowsCollapse(&tree, 0);
    Expand(v, 0);
    EXPECT_EQ(Nodes(), before);
    // Rows beyond what the watch shows, and rows hidden under a collapsed root.
    Expand(v, 6);
    Expand(v, 60);
    EXPECT_EQ(Nodes(), before);
    WatchRowsCollapse(&tree, 0);
    std::string collapsed = Nodes();
    Expand(v, 2);
    WatchRowsCollapse(&tree, 2);
    EXPECT_EQ(Nodes(), collapsed);
    // A collapse of a row without a node, or of a collapsed row.
    Expand(v, 0);
    WatchRowsCollapse(&tree, 5);
    WatchRowsCollapse(&tree, 1);
    std::string once = Nodes();
    WatchRowsCollapse(&tree, 1);
    EXPECT_EQ(Nodes(), once);
}

// The reference: rows in display order from the model and the set of expanded model nodes.
struct Reference {
    const ModelValue* model;
    std::set<int> expanded;
    std::vector<int> rows;  // model node of each shown row

    void Walk(int node) {
        rows.push_back(node);
        if (!expanded.count(node)) return;
        for (int child : model->children[node]) Walk(child);
    }
    void Build() {
        rows.clear();
        Walk(0);
    }
    int ShownOf(int node) const {
        if (!expanded.count(node)) return 1;
        int n = 1;
        for (int child : model->children[node]) n += ShownOf(child);
        return n;
    }
    int ContainerOf(size_t row) const {
        // The nearest shown ancestor: the row of the parent in the model.
        int node = rows[row];
        for (size_t r = row; r-- > 0;) {
            for (int child : model->children[rows[r]])
                if (child == node) return static_cast<int>(r);
        }
        return 0;
    }
};

ModelValue RandomValue(std::mt19937& random, int nodes) {
    ModelValue m;
    m.Add(-1);
    for (int i = 1; i < nodes; i++) {
        // Bias to recent nodes so the tree gets deep as well as wide.
        int span = static_cast<int>(m.children.size());
        int parent = span - 1 - static_cast<int>(random() % static_cast<unsigned>(span < 6 ? span : 6));
        if (random() % 4 == 0) parent = static_cast<int>(random() % static_cast<unsigned>(span));
        m.Add(parent);
    }
    return m;
}

TEST_F(RowTree, RandomRequestsAgreeWithTheModel) {
    std::mt19937 random(2024);
    for (int round = 0; round < 40; round++) {
        TearDown();
        SetUp();
        ModelValue m = RandomValue(random, 60);
        Reference ref{&m, {}, {}};
        for (int step = 0; step < 150; step++) {
            ref.Build();
            u32 row = static_cast<u32>(random() % ref.rows.size());
            int node = ref.rows[row];
            bool expand = !ref.expanded.count(node);
            if (m.children[node].empty()) continue;  // leaves have nothing to expand
            if (expand) {
                Expand(m, row);
                ref.expanded.insert(node);
            } else {
                WatchRowsCollapse(&tree, row);
                ref.expanded.erase(node);
            }
            ref.Build();
            ASSERT_GT(tree.count, 0);
            ASSERT_EQ(WatchRowNodeShown(&tree.nodes[0]), ref.ShownOf(0)) << "round " << round << " step " << step;
            for (size_t r = 0; r < ref.rows.size(); r++) {
                ASSERT_EQ(Expanded(static_cast<u32>(r)), ref.expanded.count(ref.rows[r]) > 0)
                    << "round " << round << " step " << step << " row " << r;
                i32 container = WatchRowsVisibleToNode(&tree, static_cast<i32>(r));
                ASSERT_GE(container, 0);
                int expected = r == 0 ? 0 : ref.ContainerOf(r);
                ASSERT_EQ(tree.nodes[container].row, static_cast<u32>(expected)) << "row " << r;
            }
            ASSERT_EQ(WatchRowsVisibleToNode(&tree, static_cast<i32>(ref.rows.size())), -1);
            // Every visible node stands at its model node's row and shows what the model shows.
            for (i32 i = 0; i < tree.count; i++) {
                const WatchRowNode& n = tree.nodes[i];
                if (n.collapsed_ancestors) continue;
                int model_node = static_cast<int>(n.descriptor) - 1;
                ASSERT_LT(n.row, ref.rows.size());
                ASSERT_EQ(ref.rows[n.row], model_node) << "node " << i;
                if (!n.collapsed) ASSERT_EQ(n.shown_rows, static_cast<u32>(ref.ShownOf(model_node)));
            }
        }
    }
}

TEST_F(RowTree, ResultDescriptorIsTheValuesRoot) {
    WatchResult r{};
    r.kind = kWatchResultValue;
    r.value.module_handle = 0x1234;
    r.value.view = 0x4000 | 10;
    r.value.type_index = 0x1005;
    ValueDescriptor d = WatchResultDescriptor(&r);
    EXPECT_EQ(d & 0xFFFF, 0x1234u);
    EXPECT_EQ((d >> 16) & 0x3FFF, 10u);
    EXPECT_EQ((d >> 30) & 3, 1u);
    EXPECT_EQ(d >> 32, 0x1005u);
    r.kind = kWatchResultError;
    EXPECT_EQ(WatchResultDescriptor(&r), 0u);
}

}  // namespace
