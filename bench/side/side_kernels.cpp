// The linear and basecase kernels against GMP's mpn layer, operands in cache:
// add and subtract, shifts, products by one limb, and the schoolbook product
// and square at sizes below GMP's Karatsuba threshold. Sizes in 64-bit limbs
// (zolt's digit arrays of twice as many 32-bit digits).
#include <memory>
#include <string>

#include "digits/kernels.h"
#include "digits/mulinternal.h"
#include "side.h"

namespace {

// Pairs each digit-array kernel with its mpn counterpart on equal values held twice, as 32-bit
// digits in u and v and as 64-bit limbs in a and b. One operand set is built per size, and the
// cases of that size share it, the output buffers w and c included. Each closure holds the shared
// pointer by value, so the buffers outlive the registration loop and are still there when the
// runner times the calls.
struct KernelOperands {
    std::vector<digit> u, v, w;
    std::vector<mp_limb_t> a, b, c;
};

std::shared_ptr<KernelOperands> operands(std::size_t limbs) {
    auto o = std::make_shared<KernelOperands>();
    o->u = side::randomDigits(2 * limbs, 3);
    o->v = side::randomDigits(2 * limbs, 4);
    // Room for the largest result, a full product: two factors of 2 * limbs digits give 4 * limbs
    // digits.
    o->w.resize(4 * limbs + 2);
    o->a.resize(limbs);
    o->b.resize(limbs);
    o->c.resize(2 * limbs + 1);
    for (std::size_t i = 0; i < limbs; ++i) {
        // The lower digit fills the low half of the limb, so digits {1, 2} become 2 * 2^32 + 1.
        // Widening comes before the shift because shifting a 32-bit value by 32 is undefined.
        o->a[i] = o->u[2 * i] | mp_limb_t{o->u[2 * i + 1]} << 32;
        o->b[i] = o->v[2 * i] | mp_limb_t{o->v[2 * i + 1]} << 32;
    }
    return o;
}

}  // namespace

SIDE_CASES(kernelCases) {
    for (std::size_t limbs : {100, 1000}) {
        auto o = operands(limbs);
        const std::size_t n = 2 * limbs;
        const std::string size = std::to_string(limbs) + "L";
        const double x = static_cast<double>(limbs);
        side::add({"add_n", size, x, [o, n] { mpAdd(o->w.data(), o->u.data(), o->v.data(), n); },
                   [o, limbs] { mpn_add_n(o->c.data(), o->a.data(), o->b.data(), limbs); }});
        side::add({"sub_n", size, x, [o, n] { mpSub(o->w.data(), o->u.data(), o->v.data(), n); },
                   [o, limbs] { mpn_sub_n(o->c.data(), o->a.data(), o->b.data(), limbs); }});
        // The two libraries take the count and the length in opposite order.
        side::add({"lshift", size, x, [o, n] { mpShl(o->w.data(), o->u.data(), 13, n); },
                   [o, limbs] { mpn_lshift(o->c.data(), o->a.data(), limbs, 13); }});
        side::add({"rshift", size, x, [o, n] { mpShr(o->w.data(), o->u.data(), 13, n); },
                   [o, limbs] { mpn_rshift(o->c.data(), o->a.data(), limbs, 13); }});
        // A digit multiplier: zolt's one-digit product against GMP's one-limb one.
        side::add({"mul_1", size, x,
                   [o, n] { mpMulSmall(o->w.data(), o->u.data(), 0x9E3779B9u, n); },
                   [o, limbs] { mpn_mul_1(o->c.data(), o->a.data(), limbs, 0x9E3779B9u); }});
        // mpn_addmul_1 adds into c without clearing it, so the sum carries on from call to call
        // and starts from what earlier cases of this size left there.
        side::add({"addmul_1", size, x,
                   [o, n] { mpKernels->addMulDigit(o->w.data(), o->u.data(), 0x9E3779B9u, n); },
                   [o, limbs] { mpn_addmul_1(o->c.data(), o->a.data(), limbs, 0x9E3779B9u); }});
    }
    // At 4 limbs the digit kernels see n = 8, at 24 limbs n = 48.
    for (std::size_t limbs : {4, 8, 16, 24}) {
        auto o = operands(limbs);
        const std::size_t n = 2 * limbs;
        const std::string size = std::to_string(limbs) + "L";
        const double x = static_cast<double>(limbs);
        side::add({"basecase-mul", size, x,
                   [o, n] { mpMulBasecase(o->w.data(), o->u.data(), n, o->v.data(), n); },
                   [o, limbs] { mpn_mul_n(o->c.data(), o->a.data(), o->b.data(), limbs); }});
        side::add({"basecase-sqr", size, x, [o, n] { mpSqrBasecase(o->w.data(), o->u.data(), n); },
                   [o, limbs] { mpn_sqr(o->c.data(), o->a.data(), limbs); }});
    }
}
