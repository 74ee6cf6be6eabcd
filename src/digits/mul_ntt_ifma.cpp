// The transform's butterflies on AVX-512 IFMA (vpmadd52luq/vpmadd52huq: the
// low and high 52 bits of eight 52×52-bit products a step). Shoup's
// multiplication by a root w with β = 2^52 and wq = ⌊w·β/p⌋: for a < β,
// a·w - ⌊a·wq/β⌋·p lies in [0, 2p), so its low 52 bits are the whole of it;
// with p < 2^50 Harvey's lazy residues below 4p stay below β. The levels
// with blocks shorter than eight lanes (h = 4, 2, 1) gather two vectors'
// halves into one of tops and one of bottoms with a two-source permutation,
// and scatter them back the same way. This file alone is compiled with
// -mavx512f -mavx512ifma; its routines run only where the processor has them
// (mul_ntt.cpp checks cpuid).
#include <immintrin.h>

#include "digits/nttkernels.h"

namespace {

using u64 = std::uint64_t;

// As in the portable passes: blocks of this many limbs go level by level in
// the first-level cache, longer transforms split after (or before) their top level.
constexpr u64 kBlockLimbs = 2048;

inline __m512i mask52() {
    return _mm512_set1_epi64((u64{1} << 52) - 1);
}

// x - m where x >= m, else x. (Masked forms throughout: GCC 12's unmasked
// min and shift intrinsics start from an "undefined" vector it then warns about.)
inline __m512i lower(__m512i x, __m512i m) {
    return _mm512_mask_sub_epi64(x, _mm512_cmpge_epu64_mask(x, m), x, m);
}

// a·w mod p in [0, 2p) for lanes a < 2^52.
inline __m512i mulShoup(__m512i a, __m512i w, __m512i wq, __m512i p) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i q = _mm512_madd52hi_epu64(zero, a, wq);
    const __m512i r =
        _mm512_sub_epi64(_mm512_madd52lo_epu64(zero, a, w), _mm512_madd52lo_epu64(zero, q, p));
    return _mm512_and_si512(r, mask52());
}

// a·w mod p in [0, 2p) for lanes a < 2^52, with w̃ = w·2^52 mod p below p,
// by Montgomery's reduction (as in the pointwise products below):
// (a·w̃ + m·p)/2^52 < a·p/2^52 + p.
inline __m512i mulMont(__m512i a, __m512i wm, __m512i p, __m512i pinv) {
    const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi64(1);
    const __m512i lo = _mm512_madd52lo_epu64(zero, a, wm);
    const __m512i hi = _mm512_madd52hi_epu64(zero, a, wm);
    const __m512i m = _mm512_madd52lo_epu64(zero, lo, pinv);
    const __m512i hc = _mm512_mask_add_epi64(hi, _mm512_test_epi64_mask(lo, lo), hi, one);
    return _mm512_madd52hi_epu64(hc, m, p);
}

// Gentleman–Sande: a, b below 2p -> a + b and (a - b)·w, below 2p.
inline void difButterfly(__m512i& a, __m512i& b, __m512i w, __m512i wq, __m512i p, __m512i p2) {
    const __m512i s = lower(_mm512_add_epi64(a, b), p2);
    b = mulShoup(_mm512_add_epi64(_mm512_sub_epi64(a, b), p2), w, wq, p);
    a = s;
}

// Cooley–Tukey with the inverse root: a, b below 4p -> a + b·w^-1 and
// a - b·w^-1, below 4p.
inline void ditButterfly(__m512i& a, __m512i& b, __m512i w, __m512i wq, __m512i p, __m512i p2) {
    const __m512i x = lower(a, p2);
    const __m512i t = mulShoup(b, w, wq, p);
    a = _mm512_add_epi64(x, t);
    b = _mm512_add_epi64(_mm512_sub_epi64(x, t), p2);
}

// Level h >= 8 of a block of n: the roots of the level from r[4h].
void difLevel(u64* x, u64 n, u64 h, const u64* r, __m512i p, __m512i p2) {
    const u64* w = r + 4 * h;
    for (u64 s = 0; s < n; s += 2 * h) {
        u64* a = x + s;
        u64* b = a + h;
        for (u64 j = 0; j < h; j += 8) {
            __m512i va = _mm512_loadu_si512(a + j), vb = _mm512_loadu_si512(b + j);
            difButterfly(va, vb, _mm512_loadu_si512(w + j), _mm512_loadu_si512(w + h + j), p, p2);
            _mm512_storeu_si512(a + j, va);
            _mm512_storeu_si512(b + j, vb);
        }
    }
}

void ditLevel(u64* x, u64 n, u64 h, const u64* r, __m512i p, __m512i p2) {
    const u64* w = r + 4 * h + 2 * h;
    for (u64 s = 0; s < n; s += 2 * h) {
        u64* a = x + s;
        u64* b = a + h;
        for (u64 j = 0; j < h; j += 8) {
            __m512i va = _mm512_loadu_si512(a + j), vb = _mm512_loadu_si512(b + j);
            ditButterfly(va, vb, _mm512_loadu_si512(w + j), _mm512_loadu_si512(w + h + j), p, p2);
            _mm512_storeu_si512(a + j, va);
            _mm512_storeu_si512(b + j, vb);
        }
    }
}

// The lanes of a level h < 8 over two vectors (16 residues): the tops of its
// butterflies gathered by top, the bottoms by bottom, put back by back0 and
// back1 (a two-source permutation's indices, 8 and up naming the second
// vector); the roots repeat every h lanes. Rows for h = 1, 2, 4.
struct laneOrder {
    long long top[8], bottom[8], back0[8], back1[8];
};
constexpr laneOrder kLanes[3] = {
    {{0, 2, 4, 6, 8, 10, 12, 14},
     {1, 3, 5, 7, 9, 11, 13, 15},
     {0, 8, 1, 9, 2, 10, 3, 11},
     {4, 12, 5, 13, 6, 14, 7, 15}},
    {{0, 1, 4, 5, 8, 9, 12, 13},
     {2, 3, 6, 7, 10, 11, 14, 15},
     {0, 1, 8, 9, 2, 3, 10, 11},
     {4, 5, 12, 13, 6, 7, 14, 15}},
    {{0, 1, 2, 3, 8, 9, 10, 11},
     {4, 5, 6, 7, 12, 13, 14, 15},
     {0, 1, 2, 3, 8, 9, 10, 11},
     {4, 5, 6, 7, 12, 13, 14, 15}},
};

template <bool Inverse>
void smallLevels(u64* x, u64 n, u64 h, const u64* r, __m512i p, __m512i p2) {
    const laneOrder& o = kLanes[h == 1 ? 0 : h == 2 ? 1 : 2];
    const __m512i top = _mm512_loadu_si512(o.top), bottom = _mm512_loadu_si512(o.bottom);
    const __m512i back0 = _mm512_loadu_si512(o.back0), back1 = _mm512_loadu_si512(o.back1);
    const u64* roots = r + 4 * h + (Inverse ? 2 * h : 0);
    u64 w[8], wq[8];
    for (u64 i = 0; i < 8; ++i) {
        w[i] = roots[i & (h - 1)];
        wq[i] = roots[h + (i & (h - 1))];
    }
    const __m512i vw = _mm512_loadu_si512(w), vwq = _mm512_loadu_si512(wq);
    for (u64 s = 0; s < n; s += 16) {
        const __m512i v0 = _mm512_loadu_si512(x + s), v1 = _mm512_loadu_si512(x + s + 8);
        __m512i a = _mm512_permutex2var_epi64(v0, top, v1);
        __m512i b = _mm512_permutex2var_epi64(v0, bottom, v1);
        if (Inverse)
            ditButterfly(a, b, vw, vwq, p, p2);
        else
            difButterfly(a, b, vw, vwq, p, p2);
        _mm512_storeu_si512(x + s, _mm512_permutex2var_epi64(a, back0, b));
        _mm512_storeu_si512(x + s + 8, _mm512_permutex2var_epi64(a, back1, b));
    }
}

// The levels above the table (h >= kTableLimbs), each swept over the whole
// array: the roots of a stretch of kStretch positions are formed once into
// tw (in Montgomery form) and serve that stretch of every block. A stretch
// is kRow-root runs ρ·ω^i (i < kRow) from the level's row, ρ stepping by
// ω^kRow. Inverse: the inverse roots and the butterflies of ditButterfly.
constexpr u64 kStretch = 1024;

template <bool Inverse>
void generatedLevel(u64* x, u64 n, u64 h, const u64* row, __m512i p, __m512i p2, __m512i pinv) {
    alignas(64) u64 tw[kStretch];
    const u64* base = row + (Inverse ? mpNttRow : 0);
    const __m512i step = _mm512_set1_epi64(
        static_cast<long long>(row[Inverse ? mpNttRowLimbs - 3 : mpNttRowLimbs - 4]));
    __m512i rho = _mm512_set1_epi64(static_cast<long long>(row[mpNttRowLimbs - 2]));  // β mod p
    for (u64 j0 = 0; j0 < h; j0 += kStretch) {
        for (u64 i = 0; i < kStretch; i += mpNttRow) {
            for (u64 l = 0; l < mpNttRow; l += 8)
                _mm512_store_si512(tw + i + l,
                                   lower(mulMont(_mm512_loadu_si512(base + l), rho, p, pinv), p));
            rho = lower(mulMont(rho, step, p, pinv), p);
        }
        for (u64 s = 0; s < n; s += 2 * h) {
            u64* a = x + s + j0;
            u64* b = a + h;
            for (u64 j = 0; j < kStretch; j += 8) {
                __m512i va = _mm512_loadu_si512(a + j), vb = _mm512_loadu_si512(b + j);
                const __m512i w = _mm512_load_si512(tw + j);
                if (Inverse) {
                    const __m512i y = lower(va, p2);
                    const __m512i t = mulMont(vb, w, p, pinv);
                    va = _mm512_add_epi64(y, t);
                    vb = _mm512_add_epi64(_mm512_sub_epi64(y, t), p2);
                } else {
                    const __m512i sum = lower(_mm512_add_epi64(va, vb), p2);
                    vb = mulMont(_mm512_add_epi64(_mm512_sub_epi64(va, vb), p2), w, p, pinv);
                    va = sum;
                }
                _mm512_storeu_si512(a + j, va);
                _mm512_storeu_si512(b + j, vb);
            }
        }
    }
}

const u64* levelRow(const u64* r, u64 h) {
    u64 t = 0;
    while ((mpNttTableLimbs << t) < h) ++t;
    return r + 4 * mpNttTableLimbs + t * mpNttRowLimbs;
}

void forward(u64* x, u64 n, const u64* r, __m512i p, __m512i p2) {
    if (n > kBlockLimbs) {
        difLevel(x, n, n / 2, r, p, p2);
        forward(x, n / 2, r, p, p2);
        forward(x + n / 2, n / 2, r, p, p2);
        return;
    }
    u64 h = n / 2;
    for (; h >= 8; h >>= 1) difLevel(x, n, h, r, p, p2);
    for (; h >= 1; h >>= 1) smallLevels<false>(x, n, h, r, p, p2);
}

void inverse(u64* x, u64 n, const u64* r, __m512i p, __m512i p2) {
    if (n > kBlockLimbs) {
        inverse(x, n / 2, r, p, p2);
        inverse(x + n / 2, n / 2, r, p, p2);
        ditLevel(x, n, n / 2, r, p, p2);
        return;
    }
    u64 h = 1;
    for (; h < 8 && h < n; h <<= 1) smallLevels<true>(x, n, h, r, p, p2);
    for (; h < n; h <<= 1) ditLevel(x, n, h, r, p, p2);
}

}  // namespace

void mpNttForwardIfma(u64* x, u64 n, const u64* r, u64 p, u64 pinv52) {
    const __m512i vp = _mm512_set1_epi64(static_cast<long long>(p));
    const __m512i p2 = _mm512_set1_epi64(static_cast<long long>(2 * p));
    const __m512i pinv = _mm512_set1_epi64(static_cast<long long>(pinv52));
    if (n <= mpNttTableLimbs) return forward(x, n, r, vp, p2);
    for (u64 h = n / 2; h >= mpNttTableLimbs; h >>= 1)
        generatedLevel<false>(x, n, h, levelRow(r, h), vp, p2, pinv);
    for (u64 s = 0; s < n; s += mpNttTableLimbs) forward(x + s, mpNttTableLimbs, r, vp, p2);
}

void mpNttInverseIfma(u64* x, u64 n, const u64* r, u64 p, u64 pinv52) {
    const __m512i vp = _mm512_set1_epi64(static_cast<long long>(p));
    const __m512i p2 = _mm512_set1_epi64(static_cast<long long>(2 * p));
    const __m512i pinv = _mm512_set1_epi64(static_cast<long long>(pinv52));
    if (n <= mpNttTableLimbs) return inverse(x, n, r, vp, p2);
    for (u64 s = 0; s < n; s += mpNttTableLimbs) inverse(x + s, mpNttTableLimbs, r, vp, p2);
    for (u64 h = mpNttTableLimbs; h < n; h <<= 1)
        generatedLevel<true>(x, n, h, levelRow(r, h), vp, p2, pinv);
}

// Montgomery's reduction with R = β: for a, b < 2p, a·b = hi·β + lo, and
// m = lo·(-p^-1) mod β makes lo + (m·p mod β) either 0 (lo = 0) or β, so
// (a·b + m·p)/β = hi + ⌊m·p/β⌋ + [lo ≠ 0], below 2p as 4p² < p·β.
void mpNttPointwiseIfma(u64* x, const u64* y, u64 n, u64 s, u64 sq, u64 p, u64 pinv52) {
    const __m512i vp = _mm512_set1_epi64(static_cast<long long>(p));
    const __m512i vn = _mm512_set1_epi64(static_cast<long long>(pinv52));
    const __m512i vs = _mm512_set1_epi64(static_cast<long long>(s));
    const __m512i vsq = _mm512_set1_epi64(static_cast<long long>(sq));
    const __m512i zero = _mm512_setzero_si512(), one = _mm512_set1_epi64(1);
    for (u64 k = 0; k < n; k += 8) {
        const __m512i a = _mm512_loadu_si512(x + k), b = _mm512_loadu_si512(y + k);
        const __m512i lo = _mm512_madd52lo_epu64(zero, a, b);
        const __m512i hi = _mm512_madd52hi_epu64(zero, a, b);
        const __m512i m = _mm512_madd52lo_epu64(zero, lo, vn);
        const __m512i hc = _mm512_mask_add_epi64(hi, _mm512_test_epi64_mask(lo, lo), hi, one);
        const __m512i t = _mm512_madd52hi_epu64(hc, m, vp);
        _mm512_storeu_si512(x + k, mulShoup(t, vs, vsq, vp));
    }
}

// A limb a = h·2^52 + l: a ≡ l + h·(2^52 mod p), the second term by Shoup's
// product (h < 2^12), l brought below 2p by two conditional subtractions
// (l < 2^52 < 5p), and the sum to [0, p) by two more.
void mpNttLoadIfma(u64* x, const void* u, u64 n, u64 p, u64 c, u64 cq) {
    const __m512i vp = _mm512_set1_epi64(static_cast<long long>(p));
    const __m512i p2 = _mm512_set1_epi64(static_cast<long long>(2 * p));
    const __m512i p4 = _mm512_set1_epi64(static_cast<long long>(4 * p));
    const __m512i vc = _mm512_set1_epi64(static_cast<long long>(c));
    const __m512i vcq = _mm512_set1_epi64(static_cast<long long>(cq));
    const u64* src = static_cast<const u64*>(u);
    for (u64 k = 0; k < n; k += 8) {
        const __m512i a = _mm512_loadu_si512(src + k);
        const __m512i h = _mm512_mask_srli_epi64(a, 0xFF, a, 52);
        const __m512i l = lower(lower(_mm512_and_si512(a, mask52()), p4), p2);
        const __m512i s = lower(_mm512_add_epi64(l, mulShoup(h, vc, vcq, vp)), p2);
        _mm512_storeu_si512(x + k, lower(s, vp));
    }
}

// Each step t_j = (t_j - t_i)·p_i^-1 mod p_j takes t_i below p_i < 2p_j to
// [0, p_j) first (the primes lie within a factor two), adds p_j so that the
// difference stays positive, and reduces Shoup's [0, 2p_j) to [0, p_j).
void mpNttGarnerIfma(u64* const* r, int K, u64 n, const u64* p, const u64* c, const u64* cq) {
    __m512i vp[4], vc[4][4], vcq[4][4];
    for (int j = 0; j < K; ++j) {
        vp[j] = _mm512_set1_epi64(static_cast<long long>(p[j]));
        for (int i = 0; i < j; ++i) {
            vc[i][j] = _mm512_set1_epi64(static_cast<long long>(c[4 * i + j]));
            vcq[i][j] = _mm512_set1_epi64(static_cast<long long>(cq[4 * i + j]));
        }
    }
    for (u64 k = 0; k < n; k += 8) {
        __m512i t[4];
        t[0] = _mm512_loadu_si512(r[0] + k);
        for (int j = 1; j < K; ++j) {
            __m512i e = _mm512_loadu_si512(r[j] + k);
            for (int i = 0; i < j; ++i) {
                const __m512i d = _mm512_sub_epi64(_mm512_add_epi64(e, vp[j]), lower(t[i], vp[j]));
                e = lower(mulShoup(d, vc[i][j], vcq[i][j], vp[j]), vp[j]);
            }
            t[j] = e;
            _mm512_storeu_si512(r[j] + k, e);
        }
    }
}
