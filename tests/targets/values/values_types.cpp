// One global per declaration form; the value tests format each global's type from this PDB.
#include <stdio.h>

struct Foo {
    int a;
    int b;
};
class Widget {
public:
    int id;
    double weight;
};
union Bits {
    int i;
    float f;
};
enum Color { kRed, kGreen, kBlue };
enum class Shade : unsigned char { kLight = 1, kDark = 2 };
namespace ns {
struct Thing {
    char tag;
};
}
struct Eight {
    int m0, m1, m2, m3, m4, m5, m6, m7;
};
struct Packed {
    unsigned int low : 4;
    unsigned int mid : 3;
    int sign : 3;
};
struct Derived : Foo {
    int c;
};
struct Node {
    int value;
    Node* next;
};
struct Never; // declared, never defined
struct Named {
    char name[100];
};
// Five levels of nesting, one more than a preview shows.
struct Level4 {
    int x;
};
struct Level3 {
    Level4 d;
};
struct Level2 {
    Level3 c;
};
struct Level1 {
    Level2 b;
};
struct Level0 {
    Level1 a;
};

// Basic types.
int g_int;
unsigned int g_uint;
char g_char;
signed char g_schar;
unsigned char g_uchar;
short g_short;
unsigned short g_ushort;
long g_long;
unsigned long g_ulong;
long long g_llong;
unsigned long long g_ullong;
float g_float;
double g_double;
bool g_bool;
wchar_t g_wchar;

// const and volatile in every position (extern: const globals must not be dropped).
extern const int g_const_int = 1;
volatile int g_volatile_int;
extern const volatile int g_cv_int = 2;
const int* g_ptr_const_int;
extern int* const g_const_ptr_int = nullptr;
extern const int* const g_const_ptr_const_int = nullptr;
volatile int* volatile g_vptr_vint;
const int* volatile* g_ptr_vptr_const_int;
const char* const* g_ptr_const_ptr_const_char;
const Foo* g_ptr_const_foo;
extern const int g_const_int_array[4] = {1, 2, 3, 4};

// Pointers to pointers.
int* g_ptr_int;
char* g_ptr_char;
int** g_ptr_ptr_int;
int*** g_ptr_ptr_ptr_int;
Foo** g_ptr_ptr_foo;

// Arrays of arrays, pointers to arrays.
int g_array_int[10];
int g_array_2_3[2][3];
char g_array_chars[100];
int (*g_ptr_array_int)[10];
int (*g_ptr_array_2_3)[2][3];
int* g_array_ptr_int[5];
Foo g_array_foo[3];

// Function pointers, with function-pointer arguments.
int (*g_fp_int_char)(int, char);
void (*g_fp_void)();
int (*g_fp_foo)(Foo*, const char*);
void (*g_fp_nested)(int, void (*)(char));
void (*g_fp_nested2)(void (*)(int (*)(double)), long);
int (*(*g_fp_returns_fp)(int))(char);
int (*g_array_fp[3])(int);
extern int (*const g_array_const_fp[2])(int, int) = {nullptr, nullptr};

// Member pointers.
int Foo::*g_member_ptr = &Foo::b;
void (Widget::*g_member_fn_ptr)(int);

// Classes, unions, enums.
Foo g_foo = {1, 2};
Widget g_widget;
Bits g_bits;
Color g_color = kBlue;
Color* g_ptr_color;
Shade g_shade = Shade::kDark;
ns::Thing g_thing;
Foo* g_ptr_foo = &g_foo;
Eight g_eight;
Packed g_packed;
Derived g_derived;
Node g_node;
Never* g_ptr_never;
Named g_named;
Level0 g_deep;
int g_big[5000];
const wchar_t* g_ptr_wide;
wchar_t g_wide_text[8];
int& g_ref_int = g_int;
int&& g_rref_int = 5;

int main() {
    printf("%d %d\n", g_foo.a, g_const_int_array[g_int]);
    return 0;
}
