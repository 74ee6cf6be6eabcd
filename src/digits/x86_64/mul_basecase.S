// The schoolbook product (Knuth, TAOCP vol. 2, §4.3.1, Algorithm M) in one
// routine, BMI2 and ADX:
//   limb zolt_mul_basecase_adx(limb* w, const limb* u, uint64 un,
//                              const limb* v, uint64 vn)
//     u·v, un >= vn >= 1, w apart from u and v: the low un + vn - 1 limbs
//     into w, the top limb returned (so that a caller whose factors end in
//     half limbs needs no room for it).
// The first row writes u·v[0] (one chain, CF), each further row adds
// u·v[i] at limb i (the high halves through CF, the sum into w through OF)
// and stores its carry limb at i + un, which no earlier row reached. The
// rows share one computed entry (rows.h), found once per call, so a product
// of a few limbs pays no per-row set-up beyond a few moves.
#include "asm.h"
#include "rows.h"

ZOLT_FUNC(zolt_mul_basecase_adx)
    push    %rbx
    push    %rbp
    push    %r12
    mov     %rcx, %rbp          // v[i]
    lea     -1(%r8), %r12       // rows after the first
    lea     (%rsi,%rdx,8), %rsi // end of u
    lea     (%rdi,%rdx,8), %rdi // end of the row's part of w
    mov     %rdx, %r11
    neg     %r11
    mov     %r11d, %ecx
    and     $3, %ecx            // the first step, (-un) mod 4
    sub     %rcx, %r11          // the rows' first index, -un - step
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
1:  mov     $0, %eax
    adcx    %rax, %r8

.Lnext:
    dec     %r12
    js      .Ldone
    mov     %r8, (%rdi)
    lea     8(%rbp), %rbp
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
2:  mov     $0, %eax
    adcx    %rax, %r8
    adox    %rax, %r8
    jmp     .Lnext

.Ldone:
    mov     %r8, %rax
    pop     %r12
    pop     %rbp
    pop     %rbx
    ret
ZOLT_END(zolt_mul_basecase_adx)

    .pushsection .rodata
    .p2align 2
.Lmul_entry:
    .long   .Lm0 - .Lmul_entry, .Lm1 - .Lmul_entry, .Lm2 - .Lmul_entry, .Lm3 - .Lmul_entry
.Laddmul_entry:
    .long   .La0 - .Laddmul_entry, .La1 - .Laddmul_entry, .La2 - .Laddmul_entry
    .long   .La3 - .Laddmul_entry
    .popsection

    .section .note.GNU-stack, "", @progbits
