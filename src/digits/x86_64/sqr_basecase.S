// The schoolbook square in one routine, BMI2 and ADX:
//   limb zolt_sqr_basecase_adx(limb* w, const limb* x, uint64 m, limb xtop)
//     x² for m >= 1, where the top limb x[m-1] is not read but given as xtop
//     (so that an x ending in half a limb is squared in place, its top digit
//     zero-extended): the low 2m - 1 limbs into w, apart from x, and the top
//     limb returned (so that w needs no room for it when it is known to be
//     zero).
// The cross products x[i]·x[j], i < j, are formed once: row i adds
// x[i]·x[i+1..m) at limb 2i + 1 and stores its carry limb at i + m, which
// no earlier row reached (row 0 writes instead of adding); a row's limbs
// from memory (rows.h, each row finding its entry from its length) end with
// the step for xtop. Their sum is below x²/2, so its top limb is zero and
// the last pass doubles it (adcx of each limb to itself, CF) and adds the
// squares x[i]² at limb 2i (adox, OF) without a carry out.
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

// A row's set-up: %r11 = -L for the L limbs it reads from memory (0 for the
// last row), %rax its table of entries; a row without limbs from memory
// goes to its step for xtop.
#define ROW_START(table, top)              \
    lea     table(%rip), %rax             ;\
    lea     (%r10,%r11,8), %rdi           ;\
    mov     -8(%rsi,%r11,8), %rdx         ;\
    mov     %r11d, %ecx                   ;\
    and     $3, %ecx                      ;\
    movslq  (%rax,%rcx,4), %r8            ;\
    add     %r8, %rax                     ;\
    neg     %rcx                          ;\
    add     %r11, %rcx                    ;\
    xor     %r8d, %r8d                    ;\
    xor     %r9d, %r9d                    ;\
    jrcxz   top                           ;\
    ZOLT_JUMP(%rax)

ZOLT_FUNC(zolt_sqr_basecase_adx)
    cmp     $4, %rdx
    ja      1f
    cmp     $2, %rdx
    jb      .Lsqr1
    je      .Lsqr2
    cmp     $3, %rdx
    je      .Lsqr3
    jmp     .Lsqr4
1:  push    %rbx
    push    %rbp
    push    %r12
    mov     %rcx, %rbx          // xtop
    mov     %rdx, %r12          // m
    mov     %rdi, %rbp          // w
    lea     -8(%rsi,%rdx,8), %rsi   // x + m - 1: the memory part ends here
    lea     (%rdi,%rdx,8), %r10
    lea     -24(%r10,%rdx,8), %r10  // w + 2m - 3: row i's limb for xtop, i = m - 2 - L
    movq    $0, (%rdi)
    lea     -2(%rdx), %r11
    neg     %r11                // -L for row 0
    ROW_START(.Lsqr_mul_entry, 2f)

    .p2align 4
.Lsm0: MUL_STEP(0, %r8, %r9)
.Lsm1: MUL_STEP(1, %r9, %r8)
.Lsm2: MUL_STEP(2, %r8, %r9)
.Lsm3: MUL_STEP(3, %r9, %r8)
    lea     4(%rcx), %rcx
    jrcxz   2f
    jmp     .Lsm0
2:  mulx    %rbx, %rax, %r9
    adcx    %r8, %rax
    mov     %rax, (%rdi)
    mov     $0, %eax
    adcx    %rax, %r9
    mov     %r9, 8(%rdi)
    jmp     .Lnext

.Laddmul_row:
    ROW_START(.Lsqr_addmul_entry, 3f)

    .p2align 4
.Lsa0: ADDMUL_STEP(0, %r8, %r9)
.Lsa1: ADDMUL_STEP(1, %r9, %r8)
.Lsa2: ADDMUL_STEP(2, %r8, %r9)
.Lsa3: ADDMUL_STEP(3, %r9, %r8)
    lea     4(%rcx), %rcx
    jrcxz   3f
    jmp     .Lsa0
3:  mulx    %rbx, %rax, %r9
    adcx    %r8, %rax
    adox    (%rdi), %rax
    mov     %rax, (%rdi)
    mov     $0, %eax
    adcx    %rax, %r9
    adox    %rax, %r9
    mov     %r9, 8(%rdi)

.Lnext:
    test    %r11, %r11
    jz      .Ldiag              // the last row read no limb from memory
    inc     %r11
    jmp     .Laddmul_row

    // w = 2·w + Σ x[i]²·2^(128i), the top limb (zero before) into %rax.
.Ldiag:
    lea     -1(%r12), %rcx
    neg     %rcx                // x[0..m-1) from memory, then xtop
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
5:  mov     %rbx, %rdx
    mulx    %rdx, %r8, %r9
    mov     (%rdi), %r10
    mov     $0, %eax
    adcx    %r10, %r10
    adcx    %rax, %rax
    adox    %r8, %r10
    adox    %r9, %rax
    mov     %r10, (%rdi)
    pop     %r12
    pop     %rbp
    pop     %rbx
    ret

    // Up to four limbs the cross products and the doubling stay in
    // registers, W1.. for limbs 1.. of the cross sum: no row set-up, and no
    // store of a row waited for by the next.
.Lsqr1:
    mov     %rcx, %rdx
    mulx    %rdx, %rdx, %rax
    mov     %rdx, (%rdi)
    ret

.Lsqr2:
    mov     (%rsi), %rdx
    mulx    %rcx, %r8, %r9      // x0·x1: W1, W2
    xor     %eax, %eax          // clears CF and OF
    mulx    %rdx, %rax, %r10    // x0²
    mov     %rax, (%rdi)
    adcx    %r8, %r8
    adox    %r10, %r8
    mov     %r8, 8(%rdi)
    mov     %rcx, %rdx
    mulx    %rdx, %rax, %r10    // x1²
    adcx    %r9, %r9
    adox    %rax, %r9
    mov     %r9, 16(%rdi)
    mov     $0, %eax
    adcx    %rax, %rax
    adox    %r10, %rax
    ret

.Lsqr3:
    mov     (%rsi), %rdx
    xor     %eax, %eax
    mulx    8(%rsi), %r8, %r9   // x0·x1
    mulx    %rcx, %rax, %r10    // x0·x2
    adcx    %rax, %r9
    mov     $0, %eax
    adcx    %rax, %r10
    mov     8(%rsi), %rdx
    mulx    %rcx, %rax, %r11    // x1·x2
    adox    %rax, %r10
    mov     $0, %eax
    adox    %rax, %r11          // W1..W4 in r8..r11; CF and OF clear
    mov     (%rsi), %rdx
    mulx    %rdx, %rax, %rdx    // x0²
    mov     %rax, (%rdi)
    adcx    %r8, %r8
    adox    %rdx, %r8
    mov     %r8, 8(%rdi)
    mov     8(%rsi), %rdx
    mulx    %rdx, %rax, %rdx    // x1²
    adcx    %r9, %r9
    adox    %rax, %r9
    mov     %r9, 16(%rdi)
    adcx    %r10, %r10
    adox    %rdx, %r10
    mov     %r10, 24(%rdi)
    mov     %rcx, %rdx
    mulx    %rdx, %rax, %rdx    // x2²
    adcx    %r11, %r11
    adox    %rax, %r11
    mov     %r11, 32(%rdi)
    mov     $0, %eax
    adcx    %rax, %rax
    adox    %rdx, %rax
    ret

.Lsqr4:
    push    %rbx
    push    %rbp
    mov     (%rsi), %rdx
    xor     %eax, %eax
    mulx    8(%rsi), %r8, %r9   // x0·x1
    mulx    16(%rsi), %rax, %r10    // x0·x2
    adcx    %rax, %r9
    mulx    %rcx, %rax, %r11    // x0·x3
    adcx    %rax, %r10
    mov     $0, %eax
    adcx    %rax, %r11
    mov     8(%rsi), %rdx
    mulx    16(%rsi), %rax, %rbp    // x1·x2
    adox    %rax, %r10
    mulx    %rcx, %rax, %rbx    // x1·x3
    adcx    %rbp, %rax
    adox    %rax, %r11
    mov     $0, %eax
    adcx    %rax, %rbx
    adox    %rax, %rbx
    mov     16(%rsi), %rdx
    mulx    %rcx, %rax, %rbp    // x2·x3
    adox    %rax, %rbx
    mov     $0, %eax
    adox    %rax, %rbp          // W1..W6 in r8..r11, rbx, rbp; CF and OF clear
    mov     (%rsi), %rdx
    mulx    %rdx, %rax, %rdx    // x0²
    mov     %rax, (%rdi)
    adcx    %r8, %r8
    adox    %rdx, %r8
    mov     %r8, 8(%rdi)
    mov     8(%rsi), %rdx
    mulx    %rdx, %rax, %rdx    // x1²
    adcx    %r9, %r9
    adox    %rax, %r9
    mov     %r9, 16(%rdi)
    adcx    %r10, %r10
    adox    %rdx, %r10
    mov     %r10, 24(%rdi)
    mov     16(%rsi), %rdx
    mulx    %rdx, %rax, %rdx    // x2²
    adcx    %r11, %r11
    adox    %rax, %r11
    mov     %r11, 32(%rdi)
    adcx    %rbx, %rbx
    adox    %rdx, %rbx
    mov     %rbx, 40(%rdi)
    mov     %rcx, %rdx
    mulx    %rdx, %rax, %rdx    // x3²
    adcx    %rbp, %rbp
    adox    %rax, %rbp
    mov     %rbp, 48(%rdi)
    mov     $0, %eax
    adcx    %rax, %rax
    adox    %rdx, %rax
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
