// Two product rows at once, mul and adc (any x86-64):
//   limb zolt_addmul_2_x64(limb* w, const limb* u, uint64 n, const limb* d)
//     w[0..n) += u·(d[0] + d[1]·2^64), n >= 1; the limb above into w[n],
//     which is written, not added to, and the top limb returned (for
//     w[n + 1]). w apart from u, or equal at the same position.
// Each u[j] is loaded for both products and each limb of w is read and
// written once for the two rows. The sum at limbs j, j + 1 and j + 2 stays in
// three registers, every carry folded into the next one by adc; the sum
// below limb j + 1 of the part done is below 2^(64(j+3)), so the third
// register never overflows.
#include "asm.h"

ZOLT_FUNC(zolt_addmul_2_x64)
    push    %rbx
    mov     (%rcx), %r8         // d[0]
    mov     8(%rcx), %r9        // d[1]
    lea     (%rsi,%rdx,8), %rsi
    lea     (%rdi,%rdx,8), %rdi
    mov     %rdx, %rbx
    neg     %rbx                // index from -n up to 0
    xor     %r10d, %r10d        // the sum at limb j
    xor     %r11d, %r11d        // at limb j + 1
1:  mov     (%rsi,%rbx,8), %rax
    mul     %r8
    xor     %ecx, %ecx          // at limb j + 2
    add     %rax, %r10
    adc     %rdx, %r11
    adc     $0, %rcx
    mov     (%rsi,%rbx,8), %rax
    mul     %r9
    add     %rax, %r11
    adc     %rdx, %rcx
    add     (%rdi,%rbx,8), %r10
    adc     $0, %r11
    adc     $0, %rcx
    mov     %r10, (%rdi,%rbx,8)
    mov     %r11, %r10
    mov     %rcx, %r11
    inc     %rbx
    jnz     1b
    mov     %r10, (%rdi)
    mov     %r11, %rax
    pop     %rbx
    ret
ZOLT_END(zolt_addmul_2_x64)

    .section .note.GNU-stack, "", @progbits
