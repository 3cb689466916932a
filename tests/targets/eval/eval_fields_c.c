/* Enumerators of a C unit: C types them int, and the compiler writes some of their constants with a
   leaf narrower than the value. Those the code below uses are constants of the PDB; C_UNLISTED appears
   only in the table, so the enum's type record alone holds it. */
enum CKind { C_NONE, C_200 = 200, C_BIG = 0x12345, C_VOID = 0x7fffffff, C_NEG = -1, C_NEG_BIG = -100000, C_UNLISTED = 0x7ffe };

const long long g_c_values[7] = {C_NONE, C_200, C_BIG, C_VOID, C_NEG, C_NEG_BIG, C_UNLISTED};
enum CKind g_c_kind = C_VOID;

int c_kind_rank(enum CKind kind) {
    int rank = 0;
    if (kind == C_200) rank = 1;
    if (kind == C_BIG) rank = 2;
    if (kind == C_VOID) rank = 3;
    if (kind == C_NEG) rank = 4;
    if (kind == C_NEG_BIG) rank = 5;
    return rank;
}
