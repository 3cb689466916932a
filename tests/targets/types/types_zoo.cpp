// A debuggee with one of each kind of type the type reader must understand.
#include <stdint.h>
#include <stdio.h>

#include "types_zoo.h"

// Nested and anonymous aggregates.
struct Outer {
    struct Inner {
        short a;
        double b;
    } inner;
    // Anonymous union: as_int and as_float are named directly as members of Outer and share the
    // same storage.
    union {
        int as_int;
        float as_float;
    };
    // An unnamed struct type with a named member, unlike the union above, which has no member
    // name.
    struct {
        char tag;
        long long stamp;
    } header;
    // Inner appears both as a member type and as an array element type.
    Inner more[2];
};

// On x64 the union is 16 bytes: the 12 of bytes rounded up to the 8-byte alignment of u and d.
union Variant {
    int32_t i;
    uint64_t u;
    double d;
    char bytes[12];
};

// Bit-fields across several storage units and types.
struct Flags {
    unsigned ready : 1;
    unsigned mode : 3;
    // A zero-width unnamed bit-field closes the current storage unit, so level starts in a fresh
    // unit.
    unsigned : 0;
    int level : 5;
    // 40 bits need a 64-bit declared type; an unsigned int bit-field holds at most 32.
    unsigned long long wide : 40;
    uint8_t small : 2;
    bool last : 1;
};

// Blue follows Green without an initializer, so it is 6.
enum Color { Red, Green = 5, Blue };
// West is the minimum of short, the most negative value the 16-bit underlying type allows.
enum class Direction : short { North = -1, South = 1, East = 100, West = -32768 };
// BigTop and BigHigh set the top bit, so they would read as negative if taken as signed.
enum Big : unsigned long long { BigZero = 0, BigTop = 0xFFFFFFFFFFFFFFFFull, BigHigh = 0x8000000000000000ull };
// Low is written as -max - 1 because 9223372036854775808 on its own does not fit in long long.
enum Signed64 : long long { Low = -9223372036854775807ll - 1, High = 9223372036854775807ll, MinusTwo = -2 };
enum Tiny : signed char { TinyMin = -128, TinyMax = 127 };

struct Arrays {
    int grid[3][4];
    char names[2][3][8];
    double* row_pointers[5];
};

struct Pointers {
    char** argv_like;
    int*** deep;
    const int* to_const;
    // const_pointer and cv_value are const members, so a Pointers value can only be set by
    // aggregate initialization, as g_pointers is.
    int* const const_pointer;
    volatile unsigned* to_volatile;
    const volatile long cv_value;
    int (*callback)(int, const char*);
    void (*handlers[3])(void);
    double (**table)(double);
};

// Classes with single, multiple and virtual inheritance and virtual functions.
class Animal {
public:
    // The virtual members give Animal a vtable pointer placed ahead of age.
    virtual ~Animal() {}
    virtual int legs() const; // the key function: the class is defined where it is
    int age = 3;
};
int Animal::legs() const { return 4; }

// Declared and never defined: its forward reference stays unresolved.
struct Opaque;

class Named {
public:
    const char* name = "rex";
    int name_length = 3;
};

// Named's subobject follows Animal's, so converting a Dog* to Named* shifts the address by the
// size of the Animal part.
class Dog : public Animal, public Named {
public:
    int legs() const override { return 4; }
    int age = 5; // hides Animal::age
    bool good = true;
};

class Base0 {
public:
    int base_value = 7;
};
// With virtual inheritance Left and Right share one Base0, so Diamond holds a single base_value
// reached through a virtual base offset.
class Left : public virtual Base0 {
public:
    int left = 1;
};
class Right : public virtual Base0 {
public:
    int right = 2;
};
class Diamond : public Left, public Right {
public:
    int bottom = 3;
};

// Pointers to members.
struct Calculator {
    int total;
    int add(int x) { return total += x; }
};
// A pointer to a non-virtual member function of a class without bases.
typedef int (Calculator::*CalcMethod)(int);
typedef int Calculator::*CalcField;

struct MemberPointers {
    CalcMethod method;
    CalcField field;
};

// Templates.
template <typename A, typename B>
struct Pair {
    A first;
    B second;
};

// A type parameter plus an int non-type parameter; N sets the length of items.
template <typename T, int N>
class FixedStack {
public:
    T items[N];
    int top = 0;
    // top is not checked against N, so callers may push at most N values.
    void push(T value) { items[top++] = value; }
};

// A field list long enough to need continuation records.
#define ZOO_HEX16(m, p) m(p##0) m(p##1) m(p##2) m(p##3) m(p##4) m(p##5) m(p##6) m(p##7) \
                        m(p##8) m(p##9) m(p##a) m(p##b) m(p##c) m(p##d) m(p##e) m(p##f)
// Each level multiplies by 16 and appends a hex digit, so ZOO_HEX4096(m, v) expands m(v000)
// through m(vfff), 4096 calls.
#define ZOO_HEX256(m, p) ZOO_HEX16(m, p##0) ZOO_HEX16(m, p##1) ZOO_HEX16(m, p##2) ZOO_HEX16(m, p##3) \
                         ZOO_HEX16(m, p##4) ZOO_HEX16(m, p##5) ZOO_HEX16(m, p##6) ZOO_HEX16(m, p##7) \
                         ZOO_HEX16(m, p##8) ZOO_HEX16(m, p##9) ZOO_HEX16(m, p##a) ZOO_HEX16(m, p##b) \
                         ZOO_HEX16(m, p##c) ZOO_HEX16(m, p##d) ZOO_HEX16(m, p##e) ZOO_HEX16(m, p##f)
#define ZOO_HEX4096(m, p) ZOO_HEX256(m, p##0) ZOO_HEX256(m, p##1) ZOO_HEX256(m, p##2) ZOO_HEX256(m, p##3) \
                          ZOO_HEX256(m, p##4) ZOO_HEX256(m, p##5) ZOO_HEX256(m, p##6) ZOO_HEX256(m, p##7) \
                          ZOO_HEX256(m, p##8) ZOO_HEX256(m, p##9) ZOO_HEX256(m, p##a) ZOO_HEX256(m, p##b) \
                          ZOO_HEX256(m, p##c) ZOO_HEX256(m, p##d) ZOO_HEX256(m, p##e) ZOO_HEX256(m, p##f)
#define ZOO_ENUMERATOR(n) many_##n,
#define ZOO_MEMBER(n) short field_##n;

// The 4096 enumerators count up from 0, so many_end equals 4096.
enum ManyValues { ZOO_HEX4096(ZOO_ENUMERATOR, v) many_end };
struct ManyFields {
    // 4096 short members, field_f000 through field_ffff, 8192 bytes in total.
    ZOO_HEX4096(ZOO_MEMBER, f)
};

// Braces follow member order: inner, the anonymous union through its first member (as_int = 42),
// header, then both elements of more.
Outer g_outer = {{1, 2.0}, {42}, {'h', 99}, {{3, 4.0}, {5, 6.0}}};
// Brace-initializing a union sets its first member, so i is 7.
Variant g_variant = {7};
// The zero-width field takes no initializer, so the values go to ready, mode, level, wide, small
// and last in order; -3 fits level's 5 signed bits.
Flags g_flags = {1, 5, -3, 0x123456789ull, 2, true};
Color g_color = Green;
Direction g_direction = Direction::West;
Big g_big = BigTop;
Signed64 g_signed64 = MinusTwo;
Tiny g_tiny = TinyMin;
Arrays g_arrays = {};
int g_target = 11;
const int* g_const_target = &g_target;
// In member order: to_const and const_pointer get &g_target, cv_value is 8, and the empty braces
// zero handlers.
Pointers g_pointers = {nullptr, nullptr, &g_target, &g_target, nullptr, 8, nullptr, {}, nullptr};
Dog g_dog;
// Zero-initialized and never dereferenced, since Opaque has no definition to point into.
Opaque* g_opaque;
Diamond g_diamond;
MemberPointers g_member_pointers = {&Calculator::add, &Calculator::total};
Pair<int, double> g_pair = {1, 2.5};
// A template instantiated with another instantiation of itself as an argument.
Pair<Pair<char, short>, const char*> g_nested_pair = {{'x', 3}, "pair"};
FixedStack<float, 4> g_stack;
ManyValues g_many_value = many_end;
ManyFields g_many_fields;
// Only the declaration of Widget is visible in this file; the pointer is set from make_widget.
Widget* g_widget;

// Adds 1 when label is non-null, so counted(42, "x") returns 43.
static int counted(int value, const char* label) { return value + (label ? 1 : 0); }

int main() {
    // Types local to a function carry a scope of their own.
    struct LocalPoint {
        int x, y;
    };
    enum LocalState { Idle, Busy };
    LocalPoint point = {1, 2};
    LocalState state = Busy;
    g_pointers.callback = counted;
    g_stack.push(1.5f);
    g_widget = make_widget(17);
    Calculator calc = {0};
    (calc.*g_member_pointers.method)(3);
    // Prints 3, 1, 17, 3 and 43: the callback gets g_outer.as_int (42) and a non-null label.
    printf("%d %d %d %d %d\n", point.x + point.y, static_cast<int>(state), widget_id(g_widget), calc.total,
           g_pointers.callback(g_outer.as_int, "x"));
    // Dog::legs returns 4, so the exit code is 0.
    return g_dog.legs() == 4 ? 0 : 1;
}
