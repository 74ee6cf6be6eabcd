// Products of a limb array by one limb:
//   limb zolt_mul_1_*(limb* w, const limb* u, uint64 n, limb d)
//     w = u·d mod 2^(64n); returns the high limb;
//   limb zolt_addmul_1_*(limb* w, const limb* u, uint64 n, limb d)
//     w += u·d mod 2^(64n); returns the carry limb
//     ((2^64-1)^2 + 2(2^64-1) = 2^128 - 1: it fits).
// w may be u for mul_1 (each limb is read before it is written); addmul_1
// needs them apart or equal only at the same position. n = 0 returns 0.
//
// The _adx versions (BMI2 and ADX): mulx leaves the flags alone, so the
// carries of the high halves run through CF (adcx) and those of the
// addition into w through OF (adox), two chains that never meet; the loop is
// steered by lea and jrcxz, which touch neither flag. The _x64 versions use
// mul and adc alone, one limb a step.
#include "asm.h"

ZOLT_FUNC(zolt_mul_1_adx)
    mov     %rdx, %r10
    mov     %rcx, %rdx          // mulx multiplies by %rdx
    mov     %r10, %r11
    shr     $2, %r10            // blocks of four
    and     $3, %r11            // single limbs first
    xor     %r8d, %r8d          // the high limb below; clears CF
    mov     %r11, %rcx
    jrcxz   2f
1:  mulx    (%rsi), %rax, %r9
    adc     %r8, %rax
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
    adc     %r8, %rax
    mov     %rax, (%rdi)
    mulx    8(%rsi), %rax, %r8
    adc     %r9, %rax
    mov     %rax, 8(%rdi)
    mulx    16(%rsi), %rax, %r9
    adc     %r8, %rax
    mov     %rax, 16(%rdi)
    mulx    24(%rsi), %rax, %r8
    adc     %r9, %rax
    mov     %rax, 24(%rdi)
    lea     32(%rsi), %rsi
    lea     32(%rdi), %rdi
    lea     -1(%rcx), %rcx
    jrcxz   4f
    jmp     3b
4:  mov     $0, %eax
    adc     %r8, %rax
    ret
ZOLT_END(zolt_mul_1_adx)

ZOLT_FUNC(zolt_addmul_1_adx)
    mov     %rdx, %r10
    mov     %rcx, %rdx
    mov     %r10, %r11
    shr     $2, %r10
    and     $3, %r11
    xor     %r8d, %r8d          // clears CF and OF
    mov     %r11, %rcx
    jrcxz   2f
1:  mulx    (%rsi), %rax, %r9
    adcx    %r8, %rax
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
    adox    (%rdi), %rax
    mov     %rax, (%rdi)
    mulx    8(%rsi), %rax, %r8
    adcx    %r9, %rax
    adox    8(%rdi), %rax
    mov     %rax, 8(%rdi)
    mulx    16(%rsi), %rax, %r9
    adcx    %r8, %rax
    adox    16(%rdi), %rax
    mov     %rax, 16(%rdi)
    mulx    24(%rsi), %rax, %r8
    adcx    %r9, %rax
    adox    24(%rdi), %rax
    mov     %rax, 24(%rdi)
    lea     32(%rsi), %rsi
    lea     32(%rdi), %rdi
    lea     -1(%rcx), %rcx
    jrcxz   4f
    jmp     3b
4:  mov     $0, %eax
    adcx    %rax, %r8
    adox    %rax, %r8
    mov     %r8, %rax
    ret
ZOLT_END(zolt_addmul_1_adx)

ZOLT_FUNC(zolt_mul_1_x64)
    mov     %rdx, %r10          // mul writes %rdx
    xor     %r8d, %r8d
    test    %r10, %r10
    jz      2f
1:  mov     (%rsi), %rax
    mul     %rcx
    add     %r8, %rax
    adc     $0, %rdx
    mov     %rax, (%rdi)
    mov     %rdx, %r8
    lea     8(%rsi), %rsi
    lea     8(%rdi), %rdi
    dec     %r10
    jnz     1b
2:  mov     %r8, %rax
    ret
ZOLT_END(zolt_mul_1_x64)

ZOLT_FUNC(zolt_addmul_1_x64)
    mov     %rdx, %r10
    xor     %r8d, %r8d
    test    %r10, %r10
    jz      2f
1:  mov     (%rsi), %rax
    mul     %rcx
    add     %r8, %rax
    adc     $0, %rdx
    add     %rax, (%rdi)
    adc     $0, %rdx
    mov     %rdx, %r8
    lea     8(%rsi), %rsi
    lea     8(%rdi), %rdi
    dec     %r10
    jnz     1b
2:  mov     %r8, %rax
    ret
ZOLT_END(zolt_addmul_1_x64)

    .section .note.GNU-stack, "", @progbits
