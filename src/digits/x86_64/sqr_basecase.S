// The schoolbook square in one routine, BMI2 and ADX:
//   limb zolt_sqr_basecase_adx(limb* w, const limb* x, uint64 n)
//     x², n >= 1, w apart from x: the low 2n - 1 limbs into w, the top limb
//     returned (so that a caller whose x ends in a half limb needs no room
//     for it).
// The cross products x[i]·x[j], i < j, are formed once: row i adds
// x[i]·x[i+1..n) at limb 2i + 1 and stores its carry limb at i + n, which
// no earlier row reached (row 0 writes instead of adding). Their sum is
// below x²/2, so the last pass doubles it (adcx of each limb to itself, CF)
// and adds the squares x[i]² at limb 2i (adox, OF) without a carry out.
// The rows shorten by one limb each; each finds its entry (rows.h) from
// its length.
#include "asm.h"
#include "rows.h"

// Limbs 2k and 2k + 1 of w doubled, x[k]² added.
#define DIAG_STEP(k)                       \
    mov     8*k(%rsi,%rcx,8), %rdx        ;\
    mulx    %rdx, %rax, %r9               ;\
    mov     16*k(%rdi), %r10              ;\
    mov     16*k+8(%rdi), %r11            ;\
    adcx    %r10, %r10                    ;\
    adcx    %r11, %r11                    ;\
    adox    %rax, %r10                    ;\
    adox    %r9, %r11                     ;\
    mov     %r10, 16*k(%rdi)              ;\
    mov     %r11, 16*k+8(%rdi)

ZOLT_FUNC(zolt_sqr_basecase_adx)
    cmp     $1, %rdx
    ja      1f
    mov     (%rsi), %rdx
    mulx    %rdx, %rdx, %rax
    mov     %rdx, (%rdi)
    ret
1:  push    %rbx
    push    %rbp
    mov     %rdx, %rbx          // n
    mov     %rdi, %rbp          // w
    lea     (%rsi,%rdx,8), %rsi // end of x
    lea     (%rdi,%rdx,8), %r10
    lea     -8(%r10,%rdx,8), %r10   // w + 2n - 1: a row of length L ends at r10 - L
    movq    $0, (%rdi)
    lea     -1(%rdx), %r11
    neg     %r11                // -L, row 0 of length n - 1
    lea     .Lsqr_mul_entry(%rip), %rax
.Lrow:
    // %rax the entry table; the row's multiplier is x[n - L - 1].
    mov     %r11d, %ecx
    and     $3, %ecx            // the first step, (-L) mod 4
    movslq  (%rax,%rcx,4), %r8
    add     %r8, %rax
    neg     %rcx
    add     %r11, %rcx          // the first index, -L - step
    lea     (%r10,%r11,8), %rdi
    mov     -8(%rsi,%r11,8), %rdx
    xor     %r8d, %r8d
    xor     %r9d, %r9d          // clears CF and OF
    ZOLT_JUMP(%rax)

    .p2align 4
.Lsm0: MUL_STEP(0, %r8, %r9)
.Lsm1: MUL_STEP(1, %r9, %r8)
.Lsm2: MUL_STEP(2, %r8, %r9)
.Lsm3: MUL_STEP(3, %r9, %r8)
    lea     4(%rcx), %rcx
    jrcxz   2f
    jmp     .Lsm0
2:  mov     $0, %eax
    adcx    %rax, %r8
    mov     %r8, (%rdi)
    jmp     .Lnext

    .p2align 4
.Lsa0: ADDMUL_STEP(0, %r8, %r9)
.Lsa1: ADDMUL_STEP(1, %r9, %r8)
.Lsa2: ADDMUL_STEP(2, %r8, %r9)
.Lsa3: ADDMUL_STEP(3, %r9, %r8)
    lea     4(%rcx), %rcx
    jrcxz   3f
    jmp     .Lsa0
3:  mov     $0, %eax
    adcx    %rax, %r8
    adox    %rax, %r8
    mov     %r8, (%rdi)

.Lnext:
    inc     %r11
    jz      .Ldiag
    lea     .Lsqr_addmul_entry(%rip), %rax
    jmp     .Lrow

    // w = 2·w + Σ x[i]²·2^(128i), the top limb (zero before) in %rax.
.Ldiag:
    lea     -1(%rbx), %rcx
    neg     %rcx                // the limbs x[0..n-1) of whole pairs
    lea     -8(%rsi), %rsi
    mov     %rbp, %rdi
    test    $1, %ecx
    jz      6f
    xor     %eax, %eax          // clears CF and OF
    DIAG_STEP(0)                // an odd one first, then two a step
    lea     16(%rdi), %rdi
    lea     1(%rcx), %rcx
    jmp     7f
6:  xor     %eax, %eax
7:  jrcxz   5f
    .p2align 4
4:  DIAG_STEP(0)
    DIAG_STEP(1)
    lea     32(%rdi), %rdi
    lea     2(%rcx), %rcx
    jrcxz   5f
    jmp     4b
5:  mov     (%rsi), %rdx
    mulx    %rdx, %r8, %r9
    mov     (%rdi), %r10
    mov     $0, %eax
    adcx    %r10, %r10
    adcx    %rax, %rax
    adox    %r8, %r10
    adox    %r9, %rax
    mov     %r10, (%rdi)
    pop     %rbp
    pop     %rbx
    ret
ZOLT_END(zolt_sqr_basecase_adx)

    .pushsection .rodata
    .p2align 2
.Lsqr_mul_entry:
    .long   .Lsm0 - .Lsqr_mul_entry, .Lsm1 - .Lsqr_mul_entry, .Lsm2 - .Lsqr_mul_entry
    .long   .Lsm3 - .Lsqr_mul_entry
.Lsqr_addmul_entry:
    .long   .Lsa0 - .Lsqr_addmul_entry, .Lsa1 - .Lsqr_addmul_entry
    .long   .Lsa2 - .Lsqr_addmul_entry, .Lsa3 - .Lsqr_addmul_entry
    .popsection

    .section .note.GNU-stack, "", @progbits
