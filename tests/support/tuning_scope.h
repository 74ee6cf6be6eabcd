// Saves the tuning of every family of the digit layer and restores it when
// the scope ends, so that a test may lower any threshold without leaking it
// into the tests after it. A constructor given one family's tuning sets it
// after saving them all; further families are set inside the scope through
// their setters.
#pragma once

#include "digits/tuning.h"

struct TuningScope {
    TextTuning text = textTuning();
    PowModTuning powMod = powModTuning();
    GcdTuning gcd = gcdTuning();
    DivTuning div = divTuning();
    MulTuning mul = mulTuning();
    CombinTuning combin = combinTuning();
    ShortDivTuning shortDiv = shortDivTuning();

    TuningScope() = default;
    explicit TuningScope(const TextTuning& t) { setTextTuning(t); }
    explicit TuningScope(const PowModTuning& t) { setPowModTuning(t); }
    explicit TuningScope(const GcdTuning& t) { setGcdTuning(t); }
    explicit TuningScope(const DivTuning& t) { setDivTuning(t); }
    explicit TuningScope(const MulTuning& t) { setMulTuning(t); }
    explicit TuningScope(const CombinTuning& t) { setCombinTuning(t); }
    explicit TuningScope(const ShortDivTuning& t) { setShortDivTuning(t); }
    ~TuningScope() {
        setTextTuning(text);
        setPowModTuning(powMod);
        setGcdTuning(gcd);
        setDivTuning(div);
        setMulTuning(mul);
        setCombinTuning(combin);
        setShortDivTuning(shortDiv);
    }
    TuningScope(const TuningScope&) = delete;
    TuningScope& operator=(const TuningScope&) = delete;
};
