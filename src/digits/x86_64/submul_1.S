// The multiply-and-subtract row of long division:
//   limb zolt_submul_1_*(limb* w, const limb* u, uint64 n, limb d)
//     w -= u·d mod 2^(64n); returns the borrow limb, the high limb of u·d
//     plus the borrows below it (w - u·d + borrow·2^(64n) is the new w,
//     and borrow <= d: it fits).
// w and u are apart or equal only at the same position. n = 0 returns 0.
//
// The _adx version (BMI2 and ADX): mulx leaves the flags alone, so the
// carries of the high halves run through CF (adcx) and the subtraction
// through OF (adox) as the addition of the complement, w - s - b = w + ~s +
// (1 - b): OF holds 1 - borrow, set to 1 at the start, and ~s is one not,
// which touches no flag (a subtraction, sbb, would clobber OF). The loop is
// steered by lea and jrcxz, which touch neither flag. The _x64 version uses
// mul, adc and sub alone, one limb a step.
#include "asm.h"

ZOLT_FUNC(zolt_submul_1_adx)
    mov     %rdx, %r10
    mov     %rcx, %rdx          // mulx multiplies by %rdx
    mov     %r10, %r11
    shr     $2, %r10            // blocks of four
    and     $3, %r11            // single limbs first
    xor     %r8d, %r8d          // the high limb below; clears CF and OF
    mov     $-1, %rax
    adox    %rax, %rax          // OF = 1: no borrow yet
    mov     %r11, %rcx
    jrcxz   2f
1:  mulx    (%rsi), %rax, %r9
    adcx    %r8, %rax
    not     %rax
    adox    (%rdi), %rax
    mov     %rax, (%rdi)
    mov     %r9, %r8
    lea     8(%rsi), %rsi
    lea     8(%rdi), %rdi
    lea     -1(%rcx), %rcx
    jrcxz   2f
    jmp     1b
2:  mov     %r10, %rcx
    jrcxz   4f
3:  mulx    (%rsi), %rax, %r9
    adcx    %r8, %rax
    not     %rax
    adox    (%rdi), %rax
    mov     %rax, (%rdi)
    mulx    8(%rsi), %rax, %r8
    adcx    %r9, %rax
    not     %rax
    adox    8(%rdi), %rax
    mov     %rax, 8(%rdi)
    mulx    16(%rsi), %rax, %r9
    adcx    %r8, %rax
    not     %rax
    adox    16(%rdi), %rax
    mov     %rax, 16(%rdi)
    mulx    24(%rsi), %rax, %r8
    adcx    %r9, %rax
    not     %rax
    adox    24(%rdi), %rax
    mov     %rax, 24(%rdi)
    lea     32(%rsi), %rsi
    lea     32(%rdi), %rdi
    lea     -1(%rcx), %rcx
    jrcxz   4f
    jmp     3b
4:  mov     $0, %eax
    mov     $0, %ecx
    adcx    %rax, %r8           // the last high limb's carry
    adox    %rcx, %rcx          // 1 - the last borrow
    lea     1(%r8), %rax
    sub     %rcx, %rax
    ret
ZOLT_END(zolt_submul_1_adx)

ZOLT_FUNC(zolt_submul_1_x64)
    mov     %rdx, %r10          // mul writes %rdx
    xor     %r8d, %r8d
    test    %r10, %r10
    jz      2f
1:  mov     (%rsi), %rax
    mul     %rcx
    add     %r8, %rax
    adc     $0, %rdx
    sub     %rax, (%rdi)
    adc     $0, %rdx
    mov     %rdx, %r8
    lea     8(%rsi), %rsi
    lea     8(%rdi), %rdi
    dec     %r10
    jnz     1b
2:  mov     %r8, %rax
    ret
ZOLT_END(zolt_submul_1_x64)

    .section .note.GNU-stack, "", @progbits
