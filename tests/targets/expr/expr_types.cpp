// Types named by the expression tests' casts and sizeof; main uses each so the PDB describes it.
#include <stdio.h>

struct Foo {
    int a;
    float b;
};

struct Node {
    Node* next;
    int value;
};

enum Color { Red, Green, Blue };

// The underlying type is unsigned char, so a Shape is one byte wide.
enum class Shape : unsigned char { Circle, Square };

namespace ns {
struct Widget {
    long long w[3];
};
} // namespace ns

struct Outer {
    struct Inner {
        short i;
    };
    Inner inner;
    char c;
};

union U {
    int i;
    double d;
};

class Kind;
Kind* make_kind();

class Kind {
public:
    int k;
    Kind* self;
};

Kind* make_kind() {
    static Kind kind = {7, nullptr};
    // Set on each call, so after make_kind returns, self points at the static kind itself.
    kind.self = &kind;
    return &kind;
}

int main() {
    Foo foo = {1, 2.0f};
    Node second = {nullptr, 2};
    Node first = {&second, 1};
    Color color = Green;
    Shape shape = Shape::Square;
    ns::Widget widget = {{1, 2, 3}};
    Outer outer = {{4}, 'x'};
    U u;
    // Only d is written; u.i below reads the first four bytes of that double.
    u.d = 1.5;
    Kind* kind = make_kind();
    // Each local is read here, so each variable, and with it its type, stays in use.
    printf("%d %d %d %d %lld %d %d %d\n", foo.a, first.next->value, static_cast<int>(color),
           static_cast<int>(shape), widget.w[2], outer.inner.i, u.i != 0, kind->k);
    return 0;
}
