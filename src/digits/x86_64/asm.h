// Shared pieces of the x86-64 kernels (System V ABI, AT&T syntax). Every
// kernel is a leaf that keeps to the caller-saved registers, so it saves
// nothing and uses no stack.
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

#endif
