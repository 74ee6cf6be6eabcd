// A NUMR owned for the length of a test.
#pragma once

#include <algorithm>
#include <string>

#include "numbers/numr.h"
#include "support/testutil.h"

struct Num {
    NUMR* p;
    Num() : p(nrNew()) {}
    explicit Num(const Digits& d) : p(nrNew()) { set(d); }
    explicit Num(const std::string& hex) : Num(digitsFromHex(hex)) {}
    ~Num() {
        if (p != nullptr) nrRelease(&p);
    }
    Num(const Num&) = delete;
    Num& operator=(const Num&) = delete;
    // The digits d become the value with ndig = d.size(), leading zero
    // digits included.
    void set(const Digits& d) {
        nr_resize(p, d.size());
        std::copy(d.begin(), d.end(), p->dig);
        p->ndig = d.size();
    }
    operator NUMR*() const { return p; }
    NUMR* operator->() const { return p; }
};
