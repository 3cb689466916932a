#pragma once
// The CodeView basic types (the low byte of a basic type index) that the evaluator, the type names of
// casts and the value texts name: one table for all of them.
#include "foundation/types.h"

enum BasicType : u32 {
    kCvVoid = 0x03,
    kCvHresult = 0x08,
    kCvChar = 0x10,  // signed char
    kCvShort = 0x11,
    kCvLong = 0x12,
    kCvQuad = 0x13,
    kCvOct = 0x14,
    kCvUChar = 0x20,
    kCvUShort = 0x21,
    kCvULong = 0x22,
    kCvUQuad = 0x23,
    kCvUOct = 0x24,
    kCvBool08 = 0x30,
    kCvBool16 = 0x31,
    kCvBool32 = 0x32,
    kCvBool64 = 0x33,
    kCvReal32 = 0x40,
    kCvReal64 = 0x41,
    kCvInt1 = 0x68,
    kCvUInt1 = 0x69,
    kCvRChar = 0x70,  // plain char
    kCvWChar = 0x71,
    kCvInt2 = 0x72,
    kCvUInt2 = 0x73,
    kCvInt4 = 0x74,
    kCvUInt4 = 0x75,
    kCvInt8 = 0x76,
    kCvUInt8 = 0x77,
    kCvInt16 = 0x78,
    kCvUInt16 = 0x79,
    kCvChar16 = 0x7A,
    kCvChar32 = 0x7B,
    kCvChar8 = 0x7C,
};
