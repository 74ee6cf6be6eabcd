// The limb steps of the schoolbook kernels' rows (mul_basecase.S,
// sqr_basecase.S), mulx with the adcx/adox chains. A row runs over a
// negative index %rcx towards 0, four limbs an iteration, with %rsi and
// %rdi at the ends of its factor and of its part of w; a row whose length
// is not a multiple of four enters its first iteration at a later step, its
// index lowered to match, so that no step runs twice and no separate loop
// takes the odd limbs. The multiplier is in %rdx, the low half of each
// product passes through %rax, and the high halves alternate between %r8
// and %r9 (Hs the one of the step before, Hn this step's).
#ifndef ZOLT_X86_64_ROWS_H
#define ZOLT_X86_64_ROWS_H

// w[k] = lo(u[k]·d) + Hs + CF, the new high half into Hn.
#define MUL_STEP(k, Hs, Hn)                 \
    mulx    8*k(%rsi,%rcx,8), %rax, Hn     ;\
    adcx    Hs, %rax                       ;\
    mov     %rax, 8*k(%rdi,%rcx,8)

// w[k] += lo(u[k]·d) + Hs: the high halves' carry through CF, that of the
// addition into w through OF.
#define ADDMUL_STEP(k, Hs, Hn)              \
    mulx    8*k(%rsi,%rcx,8), %rax, Hn     ;\
    adcx    Hs, %rax                       ;\
    adox    8*k(%rdi,%rcx,8), %rax         ;\
    mov     %rax, 8*k(%rdi,%rcx,8)

#endif
