/* The GMP peer of the side-by-side benchmarks, and the generator of their inputs.
 *
 * A benchmark-only tool: run.py compiles it with `cc -O2 gmp_peer.c -lgmp`; zolt itself never
 * links GMP. Every task prints the same checksum as the other tools' scripts: the result mod
 * the Mersenne prime 2^61 - 1, or the result's full decimal text for the text tasks.
 *
 *   gmp_peer gen-num  PREFIX DIGITS SEED        random number of exactly DIGITS decimal digits
 *   gmp_peer gen-bits PREFIX BITS SEED          random odd number of exactly BITS bits
 *   gmp_peer gen-prime PREFIX BITS SEED         the first prime above a random BITS-bit number
 *   gmp_peer gen-gcd  PREFIX DIGITS GDIGITS SEED  a = g*x, b = g*y with g of GDIGITS digits
 *   gmp_peer TASK FILES... [REPS]               one benchmark task (see main)
 *
 * The tasks of the scaling section (scaling.py) that run.py has no task for: mod1 and div1
 * (FILE and a one-limb divisor), todec (the decimal text of FILE), cbrt (FILE), factorial N and
 * binomial N (C(N, N/2)), each printing the checksum except todec.
 *
 * The generator writes PREFIX.hex (lower case, no prefix) and PREFIX.dec.
 */
#include <gmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* kCheckModulus = "2305843009213693951"; /* 2^61 - 1 */

static void die(const char* what) {
    fprintf(stderr, "gmp_peer: %s\n", what);
    exit(2);
}

static char* slurp(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) die(path);
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* buf = malloc((size_t)n + 1);
    if (!buf || fread(buf, 1, (size_t)n, f) != (size_t)n) die(path);
    fclose(f);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == ' ')) n--;
    buf[n] = '\0';
    return buf;
}

static void load(mpz_t x, const char* path, int base) {
    char* text = slurp(path);
    if (mpz_set_str(x, text, base) != 0) die(path);
    free(text);
}

static void loadHex(mpz_t x, const char* path) { load(x, path, 16); }

static void writeBoth(const char* prefix, const mpz_t x) {
    char path[4096];
    const char* ext[2] = {"hex", "dec"};
    int base[2] = {16, 10};
    for (int i = 0; i < 2; i++) {
        snprintf(path, sizeof path, "%s.%s", prefix, ext[i]);
        FILE* f = fopen(path, "w");
        if (!f) die(path);
        mpz_out_str(f, base[i], x);
        fputc('\n', f);
        fclose(f);
    }
}

static void printCheck(const mpz_t x) {
    mpz_t p, r;
    mpz_init_set_str(p, kCheckModulus, 10);
    mpz_init(r);
    mpz_mod(r, x, p);
    mpz_out_str(stdout, 10, r);
    putchar('\n');
    mpz_clears(p, r, NULL);
}

static void printDecimal(const mpz_t x) {
    mpz_out_str(stdout, 10, x);
    putchar('\n');
}

/* Random number of exactly `digits` decimal digits: 10^(d-1) + uniform below 9 * 10^(d-1). */
static void randomDigits(mpz_t x, gmp_randstate_t rs, unsigned long digits) {
    mpz_t low, span;
    mpz_inits(low, span, NULL);
    mpz_ui_pow_ui(low, 10, digits - 1);
    mpz_mul_ui(span, low, 9);
    mpz_urandomm(x, rs, span);
    mpz_add(x, x, low);
    mpz_clears(low, span, NULL);
}

static void randomBits(mpz_t x, gmp_randstate_t rs, unsigned long bits) {
    mpz_urandomb(x, rs, bits);
    mpz_setbit(x, bits - 1);
    mpz_setbit(x, 0);
}

/* Miller-Rabin with 64 random bases after trial division by the primes below 1000: the same
 * work as zolt's isprime, spelled out on mpz_powm. */
static int millerRabin64(const mpz_t n, gmp_randstate_t rs) {
    if (mpz_cmp_ui(n, 1000) < 0) return mpz_probab_prime_p(n, 64) != 0;
    for (unsigned long q = 2; q < 1000; q++) {
        int isp = 1;
        for (unsigned long d = 2; d * d <= q; d++)
            if (q % d == 0) isp = 0;
        if (isp && mpz_divisible_ui_p(n, q)) return 0;
    }
    mpz_t d, nm1, nm3, a, y;
    mpz_inits(d, nm1, nm3, a, y, NULL);
    mpz_sub_ui(nm1, n, 1);
    mpz_sub_ui(nm3, n, 3);
    mp_bitcnt_t s = mpz_scan1(nm1, 0);
    mpz_tdiv_q_2exp(d, nm1, s);
    int prime = 1;
    for (int round = 0; round < 64 && prime; round++) {
        mpz_urandomm(a, rs, nm3);
        mpz_add_ui(a, a, 2);
        mpz_powm(y, a, d, n);
        if (mpz_cmp_ui(y, 1) == 0 || mpz_cmp(y, nm1) == 0) continue;
        int witness = 1;
        for (mp_bitcnt_t j = 1; j < s && witness; j++) {
            mpz_mul(y, y, y);
            mpz_mod(y, y, n);
            if (mpz_cmp(y, nm1) == 0) witness = 0;
        }
        if (witness) prime = 0;
    }
    mpz_clears(d, nm1, nm3, a, y, NULL);
    return prime;
}

static void fib(mpz_t r, unsigned long n) {
    if (n < 2) {
        mpz_set_ui(r, n);
        return;
    }
    mpz_t t;
    mpz_init(t);
    fib(r, n - 1);
    fib(t, n - 2);
    mpz_add(r, r, t);
    mpz_clear(t);
}

static long reps(int argc, char** argv, int i) { return argc > i ? atol(argv[i]) : 1; }

int main(int argc, char** argv) {
    if (argc < 2) die("usage: gmp_peer TASK ARGS...");
    const char* task = argv[1];
    gmp_randstate_t rs;
    gmp_randinit_mt(rs);
    mpz_t a, b, c, m;
    mpz_inits(a, b, c, m, NULL);

    if (!strcmp(task, "gen-num") && argc == 5) {
        gmp_randseed_ui(rs, strtoul(argv[4], NULL, 10));
        randomDigits(a, rs, strtoul(argv[3], NULL, 10));
        writeBoth(argv[2], a);
    } else if (!strcmp(task, "gen-bits") && argc == 5) {
        gmp_randseed_ui(rs, strtoul(argv[4], NULL, 10));
        randomBits(a, rs, strtoul(argv[3], NULL, 10));
        writeBoth(argv[2], a);
    } else if (!strcmp(task, "gen-prime") && argc == 5) {
        unsigned long bits = strtoul(argv[3], NULL, 10);
        gmp_randseed_ui(rs, strtoul(argv[4], NULL, 10));
        do {
            randomBits(a, rs, bits);
            mpz_clrbit(a, bits - 2); /* room below 2^bits for the search */
            mpz_nextprime(a, a);
        } while (mpz_sizeinbase(a, 2) != bits || !mpz_probab_prime_p(a, 64));
        writeBoth(argv[2], a);
    } else if (!strcmp(task, "gen-gcd") && argc == 6) {
        unsigned long digits = strtoul(argv[3], NULL, 10), gdigits = strtoul(argv[4], NULL, 10);
        char path[4096];
        gmp_randseed_ui(rs, strtoul(argv[5], NULL, 10));
        randomDigits(c, rs, gdigits);
        randomDigits(a, rs, digits - gdigits);
        randomDigits(b, rs, digits - gdigits);
        mpz_mul(a, a, c);
        mpz_mul(b, b, c);
        snprintf(path, sizeof path, "%sA", argv[2]);
        writeBoth(path, a);
        snprintf(path, sizeof path, "%sB", argv[2]);
        writeBoth(path, b);
    } else if (!strcmp(task, "version")) {
        puts(gmp_version);
    } else if (!strcmp(task, "start")) {
        puts("1");
    } else if (!strcmp(task, "mul") || !strcmp(task, "sqr") || !strcmp(task, "div") ||
               !strcmp(task, "gcd")) {
        loadHex(a, argv[2]);
        if (strcmp(task, "sqr")) loadHex(b, argv[3]);
        long n = reps(argc, argv, strcmp(task, "sqr") ? 4 : 3);
        for (long i = 0; i < n; i++) {
            if (!strcmp(task, "mul")) mpz_mul(c, a, b);
            if (!strcmp(task, "sqr")) mpz_mul(c, a, a);
            if (!strcmp(task, "div")) mpz_tdiv_q(c, a, b);
            if (!strcmp(task, "gcd")) mpz_gcd(c, a, b);
        }
        printCheck(c);
    } else if (!strcmp(task, "pow3") || !strcmp(task, "pow3text")) {
        mpz_ui_pow_ui(a, 3, strtoul(argv[2], NULL, 10));
        if (!strcmp(task, "pow3")) printCheck(a);
        else printDecimal(a);
    } else if (!strcmp(task, "fact")) {
        mpz_fac_ui(a, strtoul(argv[2], NULL, 10));
        printDecimal(a);
    } else if (!strcmp(task, "readdec") || !strcmp(task, "readhex")) {
        load(a, argv[2], !strcmp(task, "readdec") ? 10 : 16);
        printCheck(a);
    } else if (!strcmp(task, "powmod")) {
        loadHex(a, argv[2]);
        loadHex(b, argv[3]);
        loadHex(m, argv[4]);
        long n = reps(argc, argv, 5);
        for (long i = 0; i < n; i++) mpz_powm(c, a, b, m);
        printCheck(c);
    } else if (!strcmp(task, "isprime")) {
        loadHex(a, argv[2]);
        long n = reps(argc, argv, 3), r = 0;
        gmp_randseed_ui(rs, 1);
        for (long i = 0; i < n; i++) r = millerRabin64(a, rs);
        printf("%ld\n", r);
    } else if (!strcmp(task, "genprime")) {
        unsigned long bits = strtoul(argv[2], NULL, 10);
        gmp_randseed_ui(rs, 1);
        randomBits(a, rs, bits);
        while (!millerRabin64(a, rs)) mpz_add_ui(a, a, 2);
        printf("%lu\n", (unsigned long)mpz_sizeinbase(a, 2));
    } else if (!strcmp(task, "sqrt")) {
        loadHex(a, argv[2]);
        mpz_sqrt(c, a);
        printCheck(c);
    } else if (!strcmp(task, "inv")) {
        loadHex(a, argv[2]);
        loadHex(m, argv[3]);
        long n = reps(argc, argv, 4);
        for (long i = 0; i < n; i++)
            if (!mpz_invert(c, a, m)) mpz_set_ui(c, 0);
        printCheck(c);
    } else if ((!strcmp(task, "mod1") || !strcmp(task, "div1")) && argc == 4) {
        loadHex(a, argv[2]);
        unsigned long d = strtoul(argv[3], NULL, 10);
        if (!strcmp(task, "mod1")) mpz_set_ui(c, mpz_tdiv_ui(a, d));
        else mpz_tdiv_q_ui(c, a, d);
        printCheck(c);
    } else if (!strcmp(task, "todec") && argc == 3) {
        loadHex(a, argv[2]);
        printDecimal(a);
    } else if (!strcmp(task, "cbrt") && argc == 3) {
        loadHex(a, argv[2]);
        mpz_root(c, a, 3);
        printCheck(c);
    } else if (!strcmp(task, "factorial") && argc == 3) {
        mpz_fac_ui(c, strtoul(argv[2], NULL, 10));
        printCheck(c);
    } else if (!strcmp(task, "binomial") && argc == 3) {
        unsigned long n = strtoul(argv[2], NULL, 10);
        mpz_bin_uiui(c, n, n / 2);
        printCheck(c);
    } else if (!strcmp(task, "loop")) {
        unsigned long n = strtoul(argv[2], NULL, 10);
        for (unsigned long i = 1; i <= n; i++) mpz_add_ui(c, c, i);
        printDecimal(c);
    } else if (!strcmp(task, "fib")) {
        fib(c, strtoul(argv[2], NULL, 10));
        printDecimal(c);
    } else {
        die("unknown task or wrong arguments");
    }
    mpz_clears(a, b, c, m, NULL);
    gmp_randclear(rs);
    return 0;
}
