// Kernels of the linear steps of the Toom products. Addition and
// subtraction of a shifted limb array:
//   limb zolt_addlsh_n(limb* w, const limb* u, const limb* v, uint64 n, unsigned s)
//   limb zolt_sublsh_n(limb* w, const limb* u, const limb* v, uint64 n, unsigned s)
// w = u + v·2^s and w = u - v·2^s (mod 2^(64n)), 1 <= s <= 63, n >= 1;
// they return the bits of v shifted out plus the carry (borrow), below 2^s
// + 1. w may be u or v: each limb is read before its position is written.
// The shifted limbs of a block of four are formed by shld first (which sets
// the flags), then the carry saved from the previous block (0 or -1 in rbp)
// is restored and runs through the block's adc or sbb. Single limbs for the
// n mod 4 first. Keeps rbx, rbp and r12 on the stack.
#include "asm.h"

// One limb: x = v[0]·2^s + prev >> (64 - s) into rax, prev = v[0].
#define SHIFT_ONE                                         \
    mov     (%rdx), %rax                                  ;\
    mov     %rax, %r12                                    ;\
    shld    %cl, %r8, %rax                                ;\
    mov     %r12, %r8

#define ADDLSH(name, onelimb, block)                      \
ZOLT_FUNC(name)                                           ;\
    push    %rbx                                          ;\
    push    %rbp                                          ;\
    push    %r12                                          ;\
    mov     %rcx, %r9                                     ;\
    mov     %r8d, %ecx                                    ;\
    xor     %r8d, %r8d          /* prev */                ;\
    xor     %ebp, %ebp          /* saved carry */         ;\
    mov     %r9, %r10                                     ;\
    shr     $2, %r9                                       ;\
    and     $3, %r10d                                     ;\
    jz      2f                                            ;\
1:  SHIFT_ONE                                             ;\
    add     %rbp, %rbp                                    ;\
    onelimb                                               ;\
    sbb     %rbp, %rbp                                    ;\
    lea     8(%rsi), %rsi                                 ;\
    lea     8(%rdx), %rdx                                 ;\
    lea     8(%rdi), %rdi                                 ;\
    dec     %r10                                          ;\
    jnz     1b                                            ;\
2:  test    %r9, %r9                                      ;\
    jz      4f                                            ;\
3:  mov     (%rdx), %rax                                  ;\
    mov     8(%rdx), %r10                                 ;\
    mov     16(%rdx), %r11                                ;\
    mov     24(%rdx), %rbx                                ;\
    mov     %rbx, %r12                                    ;\
    shld    %cl, %r11, %rbx                               ;\
    shld    %cl, %r10, %r11                               ;\
    shld    %cl, %rax, %r10                               ;\
    shld    %cl, %r8, %rax                                ;\
    mov     %r12, %r8                                     ;\
    add     %rbp, %rbp                                    ;\
    block                                                 ;\
    sbb     %rbp, %rbp                                    ;\
    lea     32(%rsi), %rsi                                ;\
    lea     32(%rdx), %rdx                                ;\
    lea     32(%rdi), %rdi                                ;\
    dec     %r9                                           ;\
    jnz     3b                                            ;\
4:  xor     %eax, %eax                                    ;\
    shld    %cl, %r8, %rax                                ;\
    sub     %rbp, %rax                                    ;\
    pop     %r12                                          ;\
    pop     %rbp                                          ;\
    pop     %rbx                                          ;\
    ret                                                   ;\
ZOLT_END(name)

#define ADD_ONE                                           \
    adc     (%rsi), %rax                                  ;\
    mov     %rax, (%rdi)

#define ADD_BLOCK                                         \
    adc     (%rsi), %rax                                  ;\
    adc     8(%rsi), %r10                                 ;\
    adc     16(%rsi), %r11                                ;\
    adc     24(%rsi), %rbx                                ;\
    mov     %rax, (%rdi)                                  ;\
    mov     %r10, 8(%rdi)                                 ;\
    mov     %r11, 16(%rdi)                                ;\
    mov     %rbx, 24(%rdi)

#define SUB_ONE                                           \
    mov     (%rsi), %r12                                  ;\
    sbb     %rax, %r12                                    ;\
    mov     %r12, (%rdi)

#define SUB_BLOCK                                         \
    mov     (%rsi), %r12                                  ;\
    sbb     %rax, %r12                                    ;\
    mov     %r12, (%rdi)                                  ;\
    mov     8(%rsi), %r12                                 ;\
    sbb     %r10, %r12                                    ;\
    mov     %r12, 8(%rdi)                                 ;\
    mov     16(%rsi), %r12                                ;\
    sbb     %r11, %r12                                    ;\
    mov     %r12, 16(%rdi)                                ;\
    mov     24(%rsi), %r12                                ;\
    sbb     %rbx, %r12                                    ;\
    mov     %r12, 24(%rdi)

ADDLSH(zolt_addlsh_n, ADD_ONE, ADD_BLOCK)
ADDLSH(zolt_sublsh_n, SUB_ONE, SUB_BLOCK)

// Exact division by a divisor d of 2^64 - 1, in place:
//   void zolt_divexact_dbm1(limb* a, uint64 n, limb m)
// m = (2^64 - 1)/d, n >= 1. a = d·q gives a·m = q·2^64 - q: each quotient
// limb is the running difference h less the low limb of a[i]·m, then h
// drops by the high limb and the borrow (sub and sbb: two cycles of chain
// per limb, the products independent of it). Modulo 2^(64n), so a number in
// two's complement divides as well.
ZOLT_FUNC(zolt_divexact_dbm1)
    mov     %rdx, %r9
    xor     %r8d, %r8d
1:  mov     (%rdi), %rax
    mul     %r9
    sub     %rax, %r8
    mov     %r8, (%rdi)
    sbb     %rdx, %r8
    lea     8(%rdi), %rdi
    dec     %rsi
    jnz     1b
    ret
ZOLT_END(zolt_divexact_dbm1)

    .section .note.GNU-stack, "", @progbits
