// Addition and subtraction of limb arrays with carry and borrow:
//   mp_limb zolt_add_n(limb* w, const limb* u, const limb* v, uint64 n)
//   mp_limb zolt_sub_n(limb* w, const limb* u, const limb* v, uint64 n)
// return the carry (borrow), 0 or 1. w may be u or v: each limb is read
// before its position is written. The carry runs through CF for the whole
// array; the loop counters use dec and jrcxz, which leave CF alone. Blocks of
// four limbs after the n mod 4 single limbs.
#include "asm.h"

#define ADDSUB(name, op)                                  \
ZOLT_FUNC(name)                                           ;\
    mov     %rcx, %r8                                     ;\
    shr     $2, %rcx                                      ;\
    and     $3, %r8d            /* clears CF */           ;\
    jz      2f                                            ;\
1:  mov     (%rsi), %rax                                  ;\
    op      (%rdx), %rax                                  ;\
    mov     %rax, (%rdi)                                  ;\
    lea     8(%rsi), %rsi                                 ;\
    lea     8(%rdx), %rdx                                 ;\
    lea     8(%rdi), %rdi                                 ;\
    dec     %r8                                           ;\
    jnz     1b                                            ;\
2:  jrcxz   4f                                            ;\
3:  mov     (%rsi), %rax                                  ;\
    mov     8(%rsi), %r8                                  ;\
    mov     16(%rsi), %r9                                 ;\
    mov     24(%rsi), %r10                                ;\
    op      (%rdx), %rax                                  ;\
    op      8(%rdx), %r8                                  ;\
    op      16(%rdx), %r9                                 ;\
    op      24(%rdx), %r10                                ;\
    mov     %rax, (%rdi)                                  ;\
    mov     %r8, 8(%rdi)                                  ;\
    mov     %r9, 16(%rdi)                                 ;\
    mov     %r10, 24(%rdi)                                ;\
    lea     32(%rsi), %rsi                                ;\
    lea     32(%rdx), %rdx                                ;\
    lea     32(%rdi), %rdi                                ;\
    dec     %rcx                                          ;\
    jnz     3b                                            ;\
4:  setc    %al                                           ;\
    movzbl  %al, %eax                                     ;\
    ret                                                   ;\
ZOLT_END(name)

ADDSUB(zolt_add_n, adc)
ADDSUB(zolt_sub_n, sbb)

    .section .note.GNU-stack, "", @progbits
