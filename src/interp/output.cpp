// Output statements: print lists with their format wrappers, the put*
// shorthands, the printf engine and assert.
//
// User text never becomes a C format. The printf engine reads the format
// itself and writes one character at a time; strings, the item separator and
// the assert message go out with fputs. The two error messages of this file
// are plain reports, without the location suffixes of the common report.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "digits/fuzzhooks.h"
#include "interp/interp.h"

namespace {

// The next argument of a list, classified (and so evaluated) now; the list
// advances. An exhausted list gives the empty value with the empty text.
item nextArg(node** rest) {
    if (*rest == nullptr) return item{itemValue, emptyValue, ""};
    return evalItem(takeListItem(rest));
}

void showItem(const item& it) {
    const NUMR* x = it.value;
    switch (it.kind) {
        case itemString:
            std::fputs(it.text, stdout);
            break;
        case itemHex:
            mpShowHex(x->dig, x->ndig, nullptr);
            break;
        case itemBits:
            mpShowBits(x->dig, x->ndig, nullptr);
            break;
        case itemBool:
            showBool(x, nullptr);
            break;
        default:
            mpShowDecimal(nullptr, x->dig, x->ndig, nullptr);
            break;
    }
}

void putRun(std::FILE* out, std::uint64_t* count, char c, std::int64_t n) {
    if (n > 0) FUZZ_CHARGE(static_cast<std::uint64_t>(n));  // fuzz build: the harness's budget
    for (std::int64_t i = 0; i < n; ++i) {
        if ((i & 0xFFFF) == 0xFFFF) mpCheckInterrupt();
        std::fputc(c, out);
    }
    if (n > 0) *count += static_cast<std::uint64_t>(n);
}

void putChars(std::FILE* out, std::uint64_t* count, const char* s, std::uint64_t n) {
    FUZZ_CHARGE(n);  // fuzz build: the harness's budget
    for (std::uint64_t i = 0; i < n; ++i) {
        if ((i & 0xFFFF) == 0xFFFF) mpCheckInterrupt();
        std::fputc(s[i], out);
    }
    *count += n;
}

// A decimal count of a directive. It is a signed 32-bit value: the digits
// accumulate modulo 2^32 and the result is read as signed, so an absurd
// width wraps instead of overflowing.
std::int32_t readCount(const char** p) {
    std::uint32_t v = 0;
    for (; **p >= '0' && **p <= '9'; ++*p) v = v * 10u + static_cast<std::uint32_t>(**p - '0');
    return static_cast<std::int32_t>(v);
}

// A '*' count: the next argument's machine value, low 32 bits read as signed.
std::int32_t starCount(node** rest) {
    return static_cast<std::int32_t>(nrToUint(nextArg(rest).value));
}

char* allocText(std::uint64_t size) {
    return static_cast<char*>(checkedAlloc(static_cast<std::size_t>(size), messages.outOfMemory));
}

}  // namespace

// Classifies one item of a print, printf or assert list by its own node
// (hex(x)+1 is a plain value) and evaluates it, whatever its kind.
item evalItem(node* n) {
    item it{itemValue, nullptr, ""};
    if (n != nullptr && n->nodetype == kindString) {
        const char* text = static_cast<strnode*>(n)->text;
        it.kind = itemString;
        it.text = text != nullptr ? text : "";
    } else if (n != nullptr && n->nodetype == kindWrapper) {
        const builtinRow* wrapper = builtinOfId(static_cast<builtinnode*>(n)->fnid);
        if (wrapper != nullptr) it.kind = wrapper->itemKind;
    }
    it.value = evalNode(n);
    if (it.kind == itemString) it.value = emptyValue;
    return it;
}

// print, println and puts.
// 1. Each item in order: the separator before every item but the first,
//    then the item classified and shown by its kind.
// 2. The suffix, if any. The value is the last item's (empty for a string).
NUMR* printItems(node* list, const char* suffix) {
    // 1.
    NUMR* last = emptyValue;
    for (node* rest = list; rest != nullptr;) {
        if (rest != list && settings.itemSeparator != nullptr)
            std::fputs(settings.itemSeparator, stdout);
        item it = evalItem(takeListItem(&rest));
        showItem(it);
        last = it.value;
    }

    // 2.
    if (suffix != nullptr) std::fputs(suffix, stdout);
    return last;
}

NUMR* putHex(NUMR* x) {
    mpShowHex(x->dig, x->ndig, "\n");
    return x;
}

NUMR* putBin(NUMR* x) {
    mpShowBits(x->dig, x->ndig, "\n");
    return x;
}

NUMR* putBool(NUMR* x) {
    showBool(x, "\n");
    return x;
}

// "true" when any digit is non-zero: the whole number, not its machine value.
void showBool(const NUMR* x, const char* suffix) {
    std::fputs(nrIsNonZero(x) ? "true" : "false", stdout);
    if (suffix != nullptr) std::fputs(suffix, stdout);
}

// 1. The first item must be a string literal: else the message, nothing more.
// 2. The rest of the list feeds the format's directives.
NUMR* doPrintf(node* list) {
    if (list == nullptr) return emptyValue;

    // 1.
    node* rest = list;
    item format = evalItem(takeListItem(&rest));
    if (format.kind != itemString) {
        plainError(messages.invalidFormat);
        return emptyValue;
    }

    // 2.
    formatOut(stdout, format.text, rest);
    return emptyValue;
}

// The printf engine. Returns the number of characters written.
// 1. Characters outside a directive are copied; '%' opens a directive.
// 2. Flags: any run of '#', '-' and '0'.
// 3. Width: decimal digits, or '*' (the next argument's machine value).
// 4. Precision: '.' then digits (none means 0), or '*'.
// 5. The conversion character; unknown ones print nothing and use no argument.
// 6. A format that ends inside a directive ends the output.
// Arguments are evaluated only when a directive takes them.
std::uint64_t formatOut(std::FILE* out, const char* format, node* args) {
    std::uint64_t count = 0;
    const char* p = format;
    while (*p != '\0') {
        // 1.
        if (*p != '%') {
            std::fputc(*p++, out);
            ++count;
            continue;
        }
        ++p;

        // 2.
        int flags = 0;
        for (;; ++p) {
            if (*p == '#') {
                flags |= flagAlt;
            } else if (*p == '-') {
                flags |= flagLeft;
            } else if (*p == '0') {
                flags |= flagZero;
            } else {
                break;
            }
        }

        // 3.
        std::int32_t width = 0;
        if (*p == '*') {
            width = starCount(&args);
            ++p;
        } else {
            width = readCount(&p);
        }

        // 4.
        std::int32_t precision = 0;
        bool hasPrecision = false;
        if (*p == '.') {
            ++p;
            hasPrecision = true;
            if (*p == '*') {
                precision = starCount(&args);
                ++p;
            } else {
                precision = readCount(&p);
            }
        }

        // 6.
        if (*p == '\0') break;

        // 5.
        char conv = *p++;
        switch (conv) {
            case '%':
                std::fputc('%', out);
                ++count;
                break;
            case 'd':
            case 'i':
            case 'u':
            case 'x':
            case 'X':
            case 'b':
            case 'B':
                formatNumber(out, &count, nextArg(&args).value, conv, width, precision,
                             hasPrecision, flags);
                break;
            case 's':
                formatText(out, &count, nextArg(&args).text, width, precision, hasPrecision, flags);
                break;
            case 'q':
                formatText(out, &count, nrIsNonZero(nextArg(&args).value) ? "true" : "false", width,
                           precision, hasPrecision, flags);
                break;
            default:
                break;
        }
    }
    return count;
}

// One numeric directive: conv 'x'/'X' hexadecimal, 'b'/'B' binary, anything
// else decimal. A negative width acts as 0; a negative precision adds no
// zeros but still counts as given.
// 1. The digits, converted once into a buffer sized by mpTextBound (at most
//    one byte more than the text needs); zero is "0" whatever the precision.
// 2. Prefix "0" + conv with the alternate form, for non-zero hex and binary.
// 3. Leading zeros z = precision - length, at least 0.
// 4. Padding p = width - max(length, precision) - prefix, at least 0.
// 5. Left-justify: prefix, zeros, digits, spaces. Zero padding without a
//    precision: prefix, p + z zeros, digits. Else spaces, prefix, zeros, digits.
void formatNumber(std::FILE* out, std::uint64_t* count, NUMR* x, char conv, std::int32_t width,
                  std::int32_t precision, bool hasPrecision, int flags) {
    // 1.
    bool hex = conv == 'x' || conv == 'X';
    bool bin = conv == 'b' || conv == 'B';
    std::uint64_t len;
    char* text = nullptr;
    // Owns the text, so that an interrupted conversion or write frees it.
    struct textOwner {
        char*& p;
        ~textOwner() { std::free(p); }
    } owner{text};
    if (bin) {
        len = binText(x, nullptr, 0);
        text = allocText(len + 1);
        binText(x, text, len + 1);
    } else {
        std::uint32_t radix = hex ? 16 : 10;
        std::uint64_t bound = mpTextBound(x->dig, x->ndig, radix);
        text = allocText(bound + 1);
        len = mpToText(x->dig, x->ndig, text, bound + 1, radix);
        if (conv == 'X') {
            for (std::uint64_t i = 0; i < len; ++i)
                if (text[i] >= 'a' && text[i] <= 'f')
                    text[i] = static_cast<char>(text[i] - 'a' + 'A');
        }
    }

    // 2.
    bool prefix = (flags & flagAlt) != 0 && (hex || bin) && nrIsNonZero(x);
    const char prefixText[2] = {'0', conv};

    // 3., 4.
    std::int64_t length = static_cast<std::int64_t>(len);
    std::int64_t zeros = hasPrecision && precision > length ? precision - length : 0;
    std::int64_t body = hasPrecision && precision > length ? precision : length;
    std::int64_t pad = width - body - (prefix ? 2 : 0);
    if (pad < 0) pad = 0;

    // 5.
    if ((flags & flagLeft) != 0) {
        if (prefix) putChars(out, count, prefixText, 2);
        putRun(out, count, '0', zeros);
        putChars(out, count, text, len);
        putRun(out, count, ' ', pad);
    } else if ((flags & flagZero) != 0 && !hasPrecision) {
        if (prefix) putChars(out, count, prefixText, 2);
        putRun(out, count, '0', pad + zeros);
        putChars(out, count, text, len);
    } else {
        putRun(out, count, ' ', pad);
        if (prefix) putChars(out, count, prefixText, 2);
        putRun(out, count, '0', zeros);
        putChars(out, count, text, len);
    }
}

// One text directive: null prints "(null)"; the precision, when given, cuts
// the text (a negative one to nothing); the width pads with spaces on the
// left, or on the right with left-justify. Zero padding and the alternate
// form have no effect.
void formatText(std::FILE* out, std::uint64_t* count, const char* text, std::int32_t width,
                std::int32_t precision, bool hasPrecision, int flags) {
    if (text == nullptr) text = "(null)";
    std::uint64_t used = std::strlen(text);
    if (hasPrecision) {
        std::uint64_t cut = precision > 0 ? static_cast<std::uint64_t>(precision) : 0;
        if (cut < used) used = cut;
    }
    std::int64_t pad = width - static_cast<std::int64_t>(used);

    if ((flags & flagLeft) != 0) {
        putChars(out, count, text, used);
        putRun(out, count, ' ', pad);
    } else {
        putRun(out, count, ' ', pad);
        putChars(out, count, text, used);
    }
}

// Binary text of x from its top 1 bit down to bit 0, "0" for zero. The
// result is always the full length k (1 for zero). Without a buffer only k is
// returned; a buffer of fewer than k + 1 bytes gets only a terminator.
std::uint64_t binText(const NUMR* x, char* out, std::uint64_t size) {
    std::uint64_t bits = nrBitLen(x);
    std::uint64_t k = bits != 0 ? bits : 1;
    if (out == nullptr || size == 0) return k;
    if (size - 1 < k) {
        out[0] = '\0';
        return k;
    }
    FUZZ_CHARGE(2 * k);  // fuzz build: the harness's work budget
    if (bits == 0) {
        out[0] = '0';
    } else {
        for (std::uint64_t i = 0; i < bits; ++i) {
            std::uint64_t b = bits - 1 - i;
            out[i] = ((x->dig[b / 32] >> (b % 32)) & 1u) != 0 ? '1' : '0';
        }
    }
    out[k] = '\0';
    return k;
}

// 1. The condition must be a plain value: a string or a wrapper call gets
//    the message and nothing more.
// 2. A non-zero condition (any digit) passes silently.
// 3. Else "Assertion failed", and ": " with the second argument when it is a
//    string; any other second argument is evaluated but not shown, later
//    ones are not evaluated.
// 4. The end of the message, and the stop request.
// 5. The value is a non-string second argument's, else the empty value.
NUMR* doAssert(node* list) {
    if (list == nullptr) return emptyValue;

    // 1.
    node* rest = list;
    item cond = evalItem(takeListItem(&rest));
    if (cond.kind != itemValue) {
        plainError(messages.invalidAssert);
        return emptyValue;
    }

    // 2.
    if (nrIsNonZero(cond.value)) return emptyValue;

    // 3.
    std::fputs("Assertion failed", stdout);
    NUMR* result = emptyValue;
    if (rest != nullptr) {
        item message = evalItem(takeListItem(&rest));
        if (message.kind == itemString) {
            std::fputs(": ", stdout);
            std::fputs(message.text, stdout);
        } else {
            result = message.value;
        }
    }

    // 4.
    std::fputs(". Program will now abort.\n", stdout);
    settings.stopRequest = 1;

    // 5.
    return result;
}
