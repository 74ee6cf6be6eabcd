// Shared pieces of the x86-64 kernels (System V ABI, AT&T syntax). Every
// kernel is a leaf; most keep to the caller-saved registers and use no
// stack, and those that need more registers (the schoolbook product and
// square) push the callee-saved ones they use and pop them before returning.
#ifndef ZOLT_X86_64_ASM_H
#define ZOLT_X86_64_ASM_H

#if defined(__CET__)
#define ZOLT_ENDBR endbr64
#else
#define ZOLT_ENDBR
#endif

#define ZOLT_FUNC(name)    \
    .text;                 \
    .p2align 5;            \
    .globl name;           \
    .hidden name;          \
    .type name, @function; \
    name:                  \
    ZOLT_ENDBR

#define ZOLT_END(name) .size name, .- name

// An indirect jump through a table of entry points inside one kernel: with
// control-flow protection, notrack spares those entries their endbr64.
#if defined(__CET__)
#define ZOLT_JUMP(reg) notrack jmp *reg
#else
#define ZOLT_JUMP(reg) jmp *reg
#endif

#endif
