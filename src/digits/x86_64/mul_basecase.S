// The schoolbook product (Knuth, TAOCP vol. 2, §4.3.1, Algorithm M) in one
// routine, BMI2 and ADX:
//   limb zolt_mul_basecase_adx(limb* w, const limb* u, uint64 um,
//                              const limb* v, uint64 vm, limb utop, limb vtop)
//     u·v for um >= vm >= 1, um >= 2, where the top limbs u[um-1] and
//     v[vm-1] are not read but given as utop and vtop (so that a factor
//     ending in half a limb is multiplied in place, its top digit
//     zero-extended): the low um + vm - 1 limbs into w, apart from u and v,
//     and the top limb returned (so that w needs no room for it when it is
//     known to be zero).
// The first row writes u·v[0] (one chain, CF), each further row adds
// u·v[i] at limb i (the high halves through CF, the sum into w through OF)
// and stores its carry limb at i + um, which no earlier row reached. The
// rows share one computed entry (rows.h), found once per call, for their
// um - 1 limbs from memory, and end with the step for utop. The row of vtop
// reads its multiplier from a stack slot instead of v. Factors of up to
// four limbs have straight-line code of their own (below).
#include "asm.h"
#include "rows.h"

ZOLT_FUNC(zolt_mul_basecase_adx)
    cmp     $4, %rdx
    ja      .Lgeneral
    lea     .Lsmall_entry(%rip), %rax   // um from 2 to 4, vm from 1 to um
    lea     -9(%r8,%rdx,4), %r10        // 4(um - 2) + vm - 1
    movslq  (%rax,%r10,4), %r10
    add     %rax, %r10
    ZOLT_JUMP(%r10)
.Lgeneral:
    push    %rbx
    push    %rbp
    push    %r12
    push    %r13
    push    %r15
    push    8*6(%rsp)           // vtop's slot
    mov     %rsp, %r15
    mov     %r9, %r13           // utop
    mov     %rcx, %rbp          // the row's multiplier
    lea     -1(%r8), %r12       // rows after this one
    test    %r12, %r12
    cmovz   %r15, %rbp
    lea     -8(%rsi,%rdx,8), %rsi   // u + um - 1: the memory part ends here
    lea     -8(%rdi,%rdx,8), %rdi   // the row's limb for utop
    lea     -1(%rdx), %r11
    neg     %r11
    mov     %r11d, %ecx
    and     $3, %ecx            // the first step, (1 - um) mod 4
    sub     %rcx, %r11          // the rows' first index
    lea     .Lmul_entry(%rip), %rax
    movslq  (%rax,%rcx,4), %r10
    add     %rax, %r10
    lea     .Laddmul_entry(%rip), %rax
    movslq  (%rax,%rcx,4), %rbx
    add     %rax, %rbx
    mov     (%rbp), %rdx
    mov     %r11, %rcx
    xor     %r8d, %r8d
    xor     %r9d, %r9d          // clears CF and OF
    ZOLT_JUMP(%r10)

    .p2align 4
.Lm0: MUL_STEP(0, %r8, %r9)
.Lm1: MUL_STEP(1, %r9, %r8)
.Lm2: MUL_STEP(2, %r8, %r9)
.Lm3: MUL_STEP(3, %r9, %r8)
    lea     4(%rcx), %rcx
    jrcxz   1f
    jmp     .Lm0
1:  mulx    %r13, %rax, %r9
    adcx    %r8, %rax
    mov     %rax, (%rdi)
    mov     $0, %eax
    adcx    %rax, %r9

.Lnext:
    dec     %r12
    js      .Ldone
    mov     %r9, 8(%rdi)
    lea     8(%rbp), %rbp
    test    %r12, %r12
    cmovz   %r15, %rbp
    lea     8(%rdi), %rdi
    mov     (%rbp), %rdx
    mov     %r11, %rcx
    xor     %r8d, %r8d
    xor     %r9d, %r9d
    ZOLT_JUMP(%rbx)

    .p2align 4
.La0: ADDMUL_STEP(0, %r8, %r9)
.La1: ADDMUL_STEP(1, %r9, %r8)
.La2: ADDMUL_STEP(2, %r8, %r9)
.La3: ADDMUL_STEP(3, %r9, %r8)
    lea     4(%rcx), %rcx
    jrcxz   2f
    jmp     .La0
2:  mulx    %r13, %rax, %r9
    adcx    %r8, %rax
    adox    (%rdi), %rax
    mov     %rax, (%rdi)
    mov     $0, %eax
    adcx    %rax, %r9
    adox    %rax, %r9
    jmp     .Lnext

.Ldone:
    mov     %r9, %rax
    pop     %rcx                // the slot
    pop     %r15
    pop     %r13
    pop     %r12
    pop     %rbp
    pop     %rbx
    ret

    // Factors of two to four limbs: the rows' window of w stays in
    // registers, so no row waits for the stores of the one before, and
    // there is no row set-up.
.Lmul2x1:
    mov     8(%rsp), %rdx
    xor     %eax, %eax          // clears CF and OF
    mulx    (%rsi), %r8, %r10
    mulx    %r9, %rax, %r11
    adcx    %rax, %r10
    mov     $0, %eax
    adcx    %rax, %r11
    mov     %r8, 0(%rdi)
    mov     %r10, 8(%rdi)
    mov     %r11, %rax
    ret

.Lmul2x2:
    push    %r12
    push    %r13
    mov     0(%rcx), %rdx
    xor     %eax, %eax          // clears CF and OF
    mulx    (%rsi), %r8, %r10
    mulx    %r9, %rax, %r11
    adcx    %rax, %r10
    mov     $0, %eax
    adcx    %rax, %r11
    mov     %r8, (%rdi)
    mov     24(%rsp), %rdx
    mulx    (%rsi), %rax, %r12
    adox    %rax, %r10
    mulx    %r9, %rax, %r8
    adcx    %r12, %rax
    adox    %rax, %r11
    mov     $0, %eax
    adcx    %rax, %r8
    adox    %rax, %r8
    mov     %r10, 8(%rdi)
    mov     %r11, 16(%rdi)
    mov     %r8, %rax
    pop     %r13
    pop     %r12
    ret

.Lmul3x1:
    push    %rbx
    mov     16(%rsp), %rdx
    xor     %eax, %eax          // clears CF and OF
    mulx    (%rsi), %r8, %r10
    mulx    8(%rsi), %rax, %r11
    adcx    %rax, %r10
    mulx    %r9, %rax, %rbx
    adcx    %rax, %r11
    mov     $0, %eax
    adcx    %rax, %rbx
    mov     %r8, 0(%rdi)
    mov     %r10, 8(%rdi)
    mov     %r11, 16(%rdi)
    mov     %rbx, %rax
    pop     %rbx
    ret

.Lmul3x2:
    push    %rbx
    push    %r12
    push    %r13
    mov     0(%rcx), %rdx
    xor     %eax, %eax          // clears CF and OF
    mulx    (%rsi), %r8, %r10
    mulx    8(%rsi), %rax, %r11
    adcx    %rax, %r10
    mulx    %r9, %rax, %rbx
    adcx    %rax, %r11
    mov     $0, %eax
    adcx    %rax, %rbx
    mov     %r8, (%rdi)
    mov     32(%rsp), %rdx
    mulx    (%rsi), %rax, %r12
    adox    %rax, %r10
    mulx    8(%rsi), %rax, %r13
    adcx    %r12, %rax
    adox    %rax, %r11
    mulx    %r9, %rax, %r8
    adcx    %r13, %rax
    adox    %rax, %rbx
    mov     $0, %eax
    adcx    %rax, %r8
    adox    %rax, %r8
    mov     %r10, 8(%rdi)
    mov     %r11, 16(%rdi)
    mov     %rbx, 24(%rdi)
    mov     %r8, %rax
    pop     %r13
    pop     %r12
    pop     %rbx
    ret

.Lmul3x3:
    push    %rbx
    push    %r12
    push    %r13
    mov     0(%rcx), %rdx
    xor     %eax, %eax          // clears CF and OF
    mulx    (%rsi), %r8, %r10
    mulx    8(%rsi), %rax, %r11
    adcx    %rax, %r10
    mulx    %r9, %rax, %rbx
    adcx    %rax, %r11
    mov     $0, %eax
    adcx    %rax, %rbx
    mov     %r8, (%rdi)
    mov     8(%rcx), %rdx
    mulx    (%rsi), %rax, %r12
    adox    %rax, %r10
    mulx    8(%rsi), %rax, %r13
    adcx    %r12, %rax
    adox    %rax, %r11
    mulx    %r9, %rax, %r8
    adcx    %r13, %rax
    adox    %rax, %rbx
    mov     $0, %eax
    adcx    %rax, %r8
    adox    %rax, %r8
    mov     %r10, 8(%rdi)
    mov     32(%rsp), %rdx
    mulx    (%rsi), %rax, %r12
    adox    %rax, %r11
    mulx    8(%rsi), %rax, %r13
    adcx    %r12, %rax
    adox    %rax, %rbx
    mulx    %r9, %rax, %r10
    adcx    %r13, %rax
    adox    %rax, %r8
    mov     $0, %eax
    adcx    %rax, %r10
    adox    %rax, %r10
    mov     %r11, 16(%rdi)
    mov     %rbx, 24(%rdi)
    mov     %r8, 32(%rdi)
    mov     %r10, %rax
    pop     %r13
    pop     %r12
    pop     %rbx
    ret

.Lmul4x1:
    push    %rbx
    push    %rbp
    mov     24(%rsp), %rdx
    xor     %eax, %eax          // clears CF and OF
    mulx    (%rsi), %r8, %r10
    mulx    8(%rsi), %rax, %r11
    adcx    %rax, %r10
    mulx    16(%rsi), %rax, %rbx
    adcx    %rax, %r11
    mulx    %r9, %rax, %rbp
    adcx    %rax, %rbx
    mov     $0, %eax
    adcx    %rax, %rbp
    mov     %r8, 0(%rdi)
    mov     %r10, 8(%rdi)
    mov     %r11, 16(%rdi)
    mov     %rbx, 24(%rdi)
    mov     %rbp, %rax
    pop     %rbp
    pop     %rbx
    ret

.Lmul4x2:
    push    %rbx
    push    %rbp
    push    %r12
    push    %r13
    mov     0(%rcx), %rdx
    xor     %eax, %eax          // clears CF and OF
    mulx    (%rsi), %r8, %r10
    mulx    8(%rsi), %rax, %r11
    adcx    %rax, %r10
    mulx    16(%rsi), %rax, %rbx
    adcx    %rax, %r11
    mulx    %r9, %rax, %rbp
    adcx    %rax, %rbx
    mov     $0, %eax
    adcx    %rax, %rbp
    mov     %r8, (%rdi)
    mov     40(%rsp), %rdx
    mulx    (%rsi), %rax, %r12
    adox    %rax, %r10
    mulx    8(%rsi), %rax, %r13
    adcx    %r12, %rax
    adox    %rax, %r11
    mulx    16(%rsi), %rax, %r12
    adcx    %r13, %rax
    adox    %rax, %rbx
    mulx    %r9, %rax, %r8
    adcx    %r12, %rax
    adox    %rax, %rbp
    mov     $0, %eax
    adcx    %rax, %r8
    adox    %rax, %r8
    mov     %r10, 8(%rdi)
    mov     %r11, 16(%rdi)
    mov     %rbx, 24(%rdi)
    mov     %rbp, 32(%rdi)
    mov     %r8, %rax
    pop     %r13
    pop     %r12
    pop     %rbp
    pop     %rbx
    ret

.Lmul4x3:
    push    %rbx
    push    %rbp
    push    %r12
    push    %r13
    mov     0(%rcx), %rdx
    xor     %eax, %eax          // clears CF and OF
    mulx    (%rsi), %r8, %r10
    mulx    8(%rsi), %rax, %r11
    adcx    %rax, %r10
    mulx    16(%rsi), %rax, %rbx
    adcx    %rax, %r11
    mulx    %r9, %rax, %rbp
    adcx    %rax, %rbx
    mov     $0, %eax
    adcx    %rax, %rbp
    mov     %r8, (%rdi)
    mov     8(%rcx), %rdx
    mulx    (%rsi), %rax, %r12
    adox    %rax, %r10
    mulx    8(%rsi), %rax, %r13
    adcx    %r12, %rax
    adox    %rax, %r11
    mulx    16(%rsi), %rax, %r12
    adcx    %r13, %rax
    adox    %rax, %rbx
    mulx    %r9, %rax, %r8
    adcx    %r12, %rax
    adox    %rax, %rbp
    mov     $0, %eax
    adcx    %rax, %r8
    adox    %rax, %r8
    mov     %r10, 8(%rdi)
    mov     40(%rsp), %rdx
    mulx    (%rsi), %rax, %r12
    adox    %rax, %r11
    mulx    8(%rsi), %rax, %r13
    adcx    %r12, %rax
    adox    %rax, %rbx
    mulx    16(%rsi), %rax, %r12
    adcx    %r13, %rax
    adox    %rax, %rbp
    mulx    %r9, %rax, %r10
    adcx    %r12, %rax
    adox    %rax, %r8
    mov     $0, %eax
    adcx    %rax, %r10
    adox    %rax, %r10
    mov     %r11, 16(%rdi)
    mov     %rbx, 24(%rdi)
    mov     %rbp, 32(%rdi)
    mov     %r8, 40(%rdi)
    mov     %r10, %rax
    pop     %r13
    pop     %r12
    pop     %rbp
    pop     %rbx
    ret

.Lmul4x4:
    push    %rbx
    push    %rbp
    push    %r12
    push    %r13
    mov     0(%rcx), %rdx
    xor     %eax, %eax          // clears CF and OF
    mulx    (%rsi), %r8, %r10
    mulx    8(%rsi), %rax, %r11
    adcx    %rax, %r10
    mulx    16(%rsi), %rax, %rbx
    adcx    %rax, %r11
    mulx    %r9, %rax, %rbp
    adcx    %rax, %rbx
    mov     $0, %eax
    adcx    %rax, %rbp
    mov     %r8, (%rdi)
    mov     8(%rcx), %rdx
    mulx    (%rsi), %rax, %r12
    adox    %rax, %r10
    mulx    8(%rsi), %rax, %r13
    adcx    %r12, %rax
    adox    %rax, %r11
    mulx    16(%rsi), %rax, %r12
    adcx    %r13, %rax
    adox    %rax, %rbx
    mulx    %r9, %rax, %r8
    adcx    %r12, %rax
    adox    %rax, %rbp
    mov     $0, %eax
    adcx    %rax, %r8
    adox    %rax, %r8
    mov     %r10, 8(%rdi)
    mov     16(%rcx), %rdx
    mulx    (%rsi), %rax, %r12
    adox    %rax, %r11
    mulx    8(%rsi), %rax, %r13
    adcx    %r12, %rax
    adox    %rax, %rbx
    mulx    16(%rsi), %rax, %r12
    adcx    %r13, %rax
    adox    %rax, %rbp
    mulx    %r9, %rax, %r10
    adcx    %r12, %rax
    adox    %rax, %r8
    mov     $0, %eax
    adcx    %rax, %r10
    adox    %rax, %r10
    mov     %r11, 16(%rdi)
    mov     40(%rsp), %rdx
    mulx    (%rsi), %rax, %r12
    adox    %rax, %rbx
    mulx    8(%rsi), %rax, %r13
    adcx    %r12, %rax
    adox    %rax, %rbp
    mulx    16(%rsi), %rax, %r12
    adcx    %r13, %rax
    adox    %rax, %r8
    mulx    %r9, %rax, %r11
    adcx    %r12, %rax
    adox    %rax, %r10
    mov     $0, %eax
    adcx    %rax, %r11
    adox    %rax, %r11
    mov     %rbx, 24(%rdi)
    mov     %rbp, 32(%rdi)
    mov     %r8, 40(%rdi)
    mov     %r10, 48(%rdi)
    mov     %r11, %rax
    pop     %r13
    pop     %r12
    pop     %rbp
    pop     %rbx
    ret
ZOLT_END(zolt_mul_basecase_adx)

    .pushsection .rodata
    .p2align 2
.Lsmall_entry:
    .long   .Lmul2x1 - .Lsmall_entry
    .long   .Lmul2x2 - .Lsmall_entry
    .long   .Lgeneral - .Lsmall_entry
    .long   .Lgeneral - .Lsmall_entry
    .long   .Lmul3x1 - .Lsmall_entry
    .long   .Lmul3x2 - .Lsmall_entry
    .long   .Lmul3x3 - .Lsmall_entry
    .long   .Lgeneral - .Lsmall_entry
    .long   .Lmul4x1 - .Lsmall_entry
    .long   .Lmul4x2 - .Lsmall_entry
    .long   .Lmul4x3 - .Lsmall_entry
    .long   .Lmul4x4 - .Lsmall_entry
.Lmul_entry:
    .long   .Lm0 - .Lmul_entry, .Lm1 - .Lmul_entry, .Lm2 - .Lmul_entry, .Lm3 - .Lmul_entry
.Laddmul_entry:
    .long   .La0 - .Laddmul_entry, .La1 - .Laddmul_entry, .La2 - .Laddmul_entry
    .long   .La3 - .Laddmul_entry
    .popsection

    .section .note.GNU-stack, "", @progbits
