// Shifts of limb arrays by 1..63 bits:
//   limb zolt_lshift(limb* w, const limb* u, uint64 n, unsigned s)
//     w = u·2^s mod 2^(64n); returns the bits shifted out, right-aligned;
//   limb zolt_rshift(limb* w, const limb* u, uint64 n, unsigned s)
//     w = ⌊u/2^s⌋; returns the bits shifted out, left-aligned.
// Both run upwards, so w may be u: a limb's position is written only after
// every read of it (lshift keeps the limb below in a register, rshift reads
// the limb above before it is written). n = 0 returns 0. Blocks of four limbs
// after the n mod 4 single limbs, shld/shrd by %cl. The _bmi2 versions
// (same contracts) shift by shlx/shrx, which take their counts from any
// register and are cheaper than shld/shrd on recent cores; pairs of limbs
// after an odd single one.
#include "asm.h"

ZOLT_FUNC(zolt_lshift)
    xor     %eax, %eax          // the limb below the current one
    mov     %rdx, %r8
    and     $3, %r8
    jz      2f
1:  mov     (%rsi), %r9
    mov     %r9, %r10
    shld    %cl, %rax, %r9
    mov     %r9, (%rdi)
    mov     %r10, %rax
    lea     8(%rsi), %rsi
    lea     8(%rdi), %rdi
    dec     %r8
    jnz     1b
2:  shr     $2, %rdx
    jz      4f
3:  mov     24(%rsi), %r11
    mov     16(%rsi), %r10
    shld    %cl, %r10, %r11
    mov     8(%rsi), %r9
    shld    %cl, %r9, %r10
    mov     (%rsi), %r8
    shld    %cl, %r8, %r9
    shld    %cl, %rax, %r8
    mov     24(%rsi), %rax
    mov     %r8, (%rdi)
    mov     %r9, 8(%rdi)
    mov     %r10, 16(%rdi)
    mov     %r11, 24(%rdi)
    lea     32(%rsi), %rsi
    lea     32(%rdi), %rdi
    dec     %rdx
    jnz     3b
4:  neg     %ecx                // 64 - s, mod 64
    shr     %cl, %rax
    ret
ZOLT_END(zolt_lshift)

ZOLT_FUNC(zolt_rshift)
    xor     %eax, %eax
    test    %rdx, %rdx
    jz      5f
    mov     (%rsi), %r8         // the current limb
    neg     %ecx
    mov     %r8, %rax
    shl     %cl, %rax           // the bits out of u[0], left-aligned
    neg     %ecx
    dec     %rdx                // limbs above the current one
    mov     %rdx, %r9
    and     $3, %r9
    jz      2f
1:  mov     8(%rsi), %r10
    shrd    %cl, %r10, %r8
    mov     %r8, (%rdi)
    mov     %r10, %r8
    lea     8(%rsi), %rsi
    lea     8(%rdi), %rdi
    dec     %r9
    jnz     1b
2:  shr     $2, %rdx
    jz      4f
3:  mov     8(%rsi), %r9
    shrd    %cl, %r9, %r8
    mov     16(%rsi), %r10
    shrd    %cl, %r10, %r9
    mov     24(%rsi), %r11
    shrd    %cl, %r11, %r10
    mov     %r8, (%rdi)
    mov     32(%rsi), %r8
    shrd    %cl, %r8, %r11
    mov     %r9, 8(%rdi)
    mov     %r10, 16(%rdi)
    mov     %r11, 24(%rdi)
    lea     32(%rsi), %rsi
    lea     32(%rdi), %rdi
    dec     %rdx
    jnz     3b
4:  shr     %cl, %r8
    mov     %r8, (%rdi)
5:  ret
ZOLT_END(zolt_rshift)

ZOLT_FUNC(zolt_lshift_bmi2)
    mov     %ecx, %r8d          // s
    neg     %ecx
    mov     %ecx, %r9d          // 64 - s, mod 64
    xor     %eax, %eax          // the limb below
    test    $1, %dl
    jz      1f
    mov     (%rsi), %rax
    shlx    %r8, %rax, %rcx
    mov     %rcx, (%rdi)
    lea     8(%rsi), %rsi
    lea     8(%rdi), %rdi
1:  shr     $1, %rdx            // pairs
    jz      3f
2:  mov     (%rsi), %r10
    mov     8(%rsi), %r11
    shrx    %r9, %rax, %rax
    shlx    %r8, %r10, %rcx
    or      %rax, %rcx
    mov     %rcx, (%rdi)
    shrx    %r9, %r10, %r10
    shlx    %r8, %r11, %rcx
    or      %r10, %rcx
    mov     %rcx, 8(%rdi)
    mov     %r11, %rax
    lea     16(%rsi), %rsi
    lea     16(%rdi), %rdi
    dec     %rdx
    jnz     2b
3:  shrx    %r9, %rax, %rax
    ret
ZOLT_END(zolt_lshift_bmi2)

ZOLT_FUNC(zolt_rshift_bmi2)
    xor     %eax, %eax
    test    %rdx, %rdx
    jz      4f
    mov     %ecx, %r8d          // s
    neg     %ecx
    mov     %ecx, %r9d          // 64 - s, mod 64
    mov     (%rsi), %r10        // the current limb
    shlx    %r9, %r10, %rax     // the bits out of u[0], left-aligned
    dec     %rdx                // limbs above the current one
    test    $1, %dl
    jz      1f
    mov     8(%rsi), %r11
    shrx    %r8, %r10, %r10
    shlx    %r9, %r11, %rcx
    or      %rcx, %r10
    mov     %r10, (%rdi)
    mov     %r11, %r10
    lea     8(%rsi), %rsi
    lea     8(%rdi), %rdi
1:  shr     $1, %rdx
    jz      3f
2:  mov     8(%rsi), %r11
    shrx    %r8, %r10, %r10
    shlx    %r9, %r11, %rcx
    or      %rcx, %r10
    mov     %r10, (%rdi)
    mov     16(%rsi), %r10
    shrx    %r8, %r11, %r11
    shlx    %r9, %r10, %rcx
    or      %rcx, %r11
    mov     %r11, 8(%rdi)
    lea     16(%rsi), %rsi
    lea     16(%rdi), %rdi
    dec     %rdx
    jnz     2b
3:  shrx    %r8, %r10, %r10
    mov     %r10, (%rdi)
4:  ret
ZOLT_END(zolt_rshift_bmi2)

    .section .note.GNU-stack, "", @progbits
