// The last pass of the schoolbook square:
//   void zolt_sqr_diag_adx(limb* w, const limb* x, uint64 m)
//     w (2m limbs) = 2·w + Σ x[i]²·2^(128i),
// w holding the sum of the cross products, below x²/2, so that neither the
// doubling nor the sum carries out of w. The doubling runs through CF
// (adcx of each limb to itself shifts the array left by one bit, the top bit
// of each limb entering the next), the squares through OF (adox): one pass,
// two chains. Needs BMI2 (mulx) and ADX.
#include "asm.h"

ZOLT_FUNC(zolt_sqr_diag_adx)
    mov     %rdx, %rcx
    xor     %eax, %eax          // clears CF and OF
    jrcxz   2f
1:  mov     (%rsi), %rdx
    mulx    %rdx, %rax, %r9
    mov     (%rdi), %r10
    mov     8(%rdi), %r11
    adcx    %r10, %r10
    adcx    %r11, %r11
    adox    %rax, %r10
    adox    %r9, %r11
    mov     %r10, (%rdi)
    mov     %r11, 8(%rdi)
    lea     8(%rsi), %rsi
    lea     16(%rdi), %rdi
    lea     -1(%rcx), %rcx
    jrcxz   2f
    jmp     1b
2:  ret
ZOLT_END(zolt_sqr_diag_adx)

    .section .note.GNU-stack, "", @progbits
