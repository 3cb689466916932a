/* Types shared by the evaluator's debuggee and the tests that read its memory: the tests lay out
   buffers with these very types, so member offsets come from the compiler, not from the tests. */
#ifndef EVAL_VALUES_H
#define EVAL_VALUES_H

typedef struct EvalPoint {
    int x;
    int y;
} EvalPoint;

typedef struct EvalNode {
    int value;
    struct EvalNode* next;
} EvalNode;

typedef union EvalBits {
    unsigned int word;
    unsigned char bytes[4];
    float real;
} EvalBits;

typedef enum EvalColor { EvalRed = 1, EvalGreen = 2, EvalBlue = 40 } EvalColor;

typedef struct EvalShape {
    char tag;
    short width;
    long long area;
    double ratio;
    EvalPoint corner;
    EvalPoint* origin;
    EvalColor color;
    int cells[4];
    unsigned char flags;
} EvalShape;

typedef struct EvalBig {
    long long a;
    long long b;
    long long c;
} EvalBig;

#endif
