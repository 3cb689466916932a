/* The debuggees that rewrite their own code store "mov eax, 2; ret" one byte at a time, so that a
   debugger stepping the stores sees each byte land. */
#pragma once

static void store_mov_eax_2_ret(volatile unsigned char* code) {
    code[0] = 0xB8;
    code[1] = 0x02;
    code[2] = 0x00;
    code[3] = 0x00;
    code[4] = 0x00;
    code[5] = 0xC3;
}
