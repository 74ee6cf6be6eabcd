// The symbol table: one fixed array of named entries, open addressing with
// linear probing, no removal and no growth. Symbols never move, so trees and
// parameter cells hold plain pointers to them. Names are malloc'ed copies.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interp/interp.h"

symbol symtab[symtabSize];

// h = (h × 9) XOR b over the bytes, modulo 2^32, each byte taken as a signed
// char widened to 32 bits, so bytes of 128 and above set the high bits.
std::uint32_t symHash(const char* name) {
    std::uint32_t h = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        auto b = static_cast<std::int32_t>(static_cast<signed char>(*p));
        h = (h * 9) ^ static_cast<std::uint32_t>(b);
    }
    return h;
}

// Linear probing from the home slot h mod symtabSize, wrapping from the last
// slot to slot 0. An empty slot ends the search and takes the new name;
// after every slot has been looked at the table is full.
symbol* symLookup(const char* name) {
    std::uint32_t slot = symHash(name) % symtabSize;
    for (int probes = 0; probes < symtabSize; ++probes) {
        symbol* s = &symtab[slot];
        if (s->name == nullptr) {
            std::size_t len = std::strlen(name) + 1;
            auto* copy = static_cast<char*>(checkedAlloc(len, messages.outOfSpace));
            std::memcpy(copy, name, len);
            s->name = copy;
            s->value = nrNew();
            s->body = nullptr;
            s->params = nullptr;
            return s;
        }
        if (std::strcmp(s->name, name) == 0) return s;
        slot = slot + 1 == symtabSize ? 0 : slot + 1;
    }
    fatalError(messages.symtabOverflow);
}

void symtabDump() {
    std::printf("SYMTAB DUMP:\n");
    int used = 0;
    for (int i = 0; i < symtabSize; ++i) {
        const symbol& s = symtab[i];
        if (s.name == nullptr) continue;
        ++used;
        std::printf("[%d]  ", i);
        std::printf("name=%s  ", s.name);
        mpShowDecimal("value=", s.value->dig, s.value->ndig, " ");
        std::printf("ref=%p ", static_cast<void*>(s.value));
        std::printf("\n");
    }
    std::printf("%d symbols in symtab\n", used);
}

// At exit: every slot gives back its name, value, function body and
// parameters and is empty again.
void symtabFreeNames() {
    for (symbol& s : symtab) {
        if (s.name == nullptr) continue;
        std::free(s.name);
        if (s.value != nullptr) nrRelease(&s.value);
        freeTree(s.body);
        freeParams(s.params);
        s = symbol{};
    }
}
