// Saves the tuning of every family of the digit layer and restores it when
// the scope ends, so that a test may lower any threshold without leaking it
// into the tests after it. A constructor given one family's tuning sets it
// after saving them all; further families are set inside the scope through
// their setters.
#pragma once

#include "digits/tuning.h"

struct TuningScope {
    textTuning text = currentTextTuning();
    powModTuning powMod = currentPowModTuning();
    gcdTuning gcd = currentGcdTuning();
    divTuning div = currentDivTuning();
    mulTuning mul = currentMulTuning();
    combinTuning combin = currentCombinTuning();
    shortDivTuning shortDiv = currentShortDivTuning();
    parallelTuning parallel = currentParallelTuning();
    rootTuning root = currentRootTuning();

    TuningScope() = default;
    explicit TuningScope(const textTuning& t) { setTextTuning(t); }
    explicit TuningScope(const powModTuning& t) { setPowModTuning(t); }
    explicit TuningScope(const gcdTuning& t) { setGcdTuning(t); }
    explicit TuningScope(const divTuning& t) { setDivTuning(t); }
    explicit TuningScope(const mulTuning& t) { setMulTuning(t); }
    explicit TuningScope(const combinTuning& t) { setCombinTuning(t); }
    explicit TuningScope(const shortDivTuning& t) { setShortDivTuning(t); }
    explicit TuningScope(const parallelTuning& t) { setParallelTuning(t); }
    explicit TuningScope(const rootTuning& t) { setRootTuning(t); }
    ~TuningScope() {
        setTextTuning(text);
        setPowModTuning(powMod);
        setGcdTuning(gcd);
        setDivTuning(div);
        setMulTuning(mul);
        setCombinTuning(combin);
        setShortDivTuning(shortDiv);
        setParallelTuning(parallel);
        setRootTuning(root);
    }
    TuningScope(const TuningScope&) = delete;
    TuningScope& operator=(const TuningScope&) = delete;
};
