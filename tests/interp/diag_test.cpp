// Diagnostics: the suffixes of the common error report, the argument report
// and the fatal report.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "interp/interp.h"

namespace {

std::string stderrOf(const std::function<void()>& f) {
    std::fflush(stderr);
    testing::internal::CaptureStderr();
    f();
    std::fflush(stderr);
    return testing::internal::GetCapturedStderr();
}

// The scanner state and mode the reports read, restored after each test.
class Diag : public testing::Test {
  protected:
    void SetUp() override {
        savedText = settings.tokenText;
        savedLine = settings.lineNumber;
        savedMode = settings.inputMode;
        savedFlag = settings.errorFlag;
    }
    void TearDown() override {
        settings.tokenText = savedText;
        settings.lineNumber = savedLine;
        settings.inputMode = savedMode;
        settings.errorFlag = savedFlag;
    }
    std::string_view savedText;
    int savedLine = 0;
    inputKind savedMode = inputKind::interactive;
    int savedFlag = 0;
};

TEST_F(Diag, ReportErrorSuffixes) {
    const struct {
        const char* name;
        const char* token;
        inputKind mode;
        int line;
        std::function<void()> report;
        const char* expected;
    } rows[] = {
        // Raised while a line is evaluated: the newline was the last token.
        {"interactive, after the newline", "\n", inputKind::interactive, 7,
         [] { reportError("divide by zero"); }, "ZOLT ERROR: divide by zero\n"},
        // The line suffix counts the newlines read so far.
        {"script, after the newline of line 5", "\n", inputKind::script, 6,
         [] { reportError("divide by zero"); }, "ZOLT ERROR: divide by zero on line 5\n"},
        // Mid-line in a script: symbol and line suffix, line one less.
        {"script, stray character on line 3", "$", inputKind::script, 3,
         [] { reportError("Unexpected character %c;", '$'); },
         "ZOLT ERROR: Unexpected character $; at symbol '$' on line 2\n"},
        // The end of a script has empty text: empty quotes.
        {"script, at end of input", "", inputKind::script, 4, [] { reportError("syntax error"); },
         "ZOLT ERROR: syntax error at symbol '' on line 3\n"},
        // Only the first character decides: a token that merely contains a
        // newline later still names itself, the newline shown escaped.
        {"interactive, mid-line token", "foo\n", inputKind::interactive, 1,
         [] { reportError("syntax error"); }, "ZOLT ERROR: syntax error at symbol 'foo\\x0a'\n"},
        {"interactive, token starting with a newline", "\nfoo", inputKind::interactive, 1,
         [] { reportError("syntax error"); }, "ZOLT ERROR: syntax error\n"},
        // The statement mode (command-line argument) also shows the line.
        {"statement mode", "\n", inputKind::statement, 2,
         [] { reportError("Cannot restore from file '%s'", "a b"); },
         "ZOLT ERROR: Cannot restore from file 'a b' on line 1\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        settings.tokenText = row.token;
        settings.inputMode = row.mode;
        settings.lineNumber = row.line;
        EXPECT_EQ(stderrOf(row.report), row.expected);
    }
}

TEST_F(Diag, PrintableTextEscapesEveryNonPrintingByte) {
    // Every byte against its expected form, from an independent formatter.
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        char expected[8];
        if (b >= 32 && b < 127) {
            std::snprintf(expected, sizeof expected, "%c", b);
        } else {
            std::snprintf(expected, sizeof expected, "\\x%02x", b);
        }
        EXPECT_EQ(printableText(std::string(1, static_cast<char>(b))), expected);
    }
    EXPECT_EQ(printableText("a\r\nb"), "a\\x0d\\x0ab");
    EXPECT_EQ(printableText(""), "");
}

TEST_F(Diag, SymbolSuffixShowsTheWholeTokenEscaped) {
    // A token holding a NUL byte and an escape byte: both shown, nothing cut.
    settings.tokenText = std::string_view("'a\0b\x1b'", 6);
    settings.inputMode = inputKind::script;
    settings.lineNumber = 2;
    EXPECT_EQ(stderrOf([] { reportError("syntax error"); }),
              "ZOLT ERROR: syntax error at symbol ''a\\x00b\\x1b'' on line 1\n");
}

TEST_F(Diag, ReportErrorLeavesTheErrorFlag) {
    settings.tokenText = "\n";
    settings.inputMode = inputKind::interactive;
    settings.errorFlag = 0;
    stderrOf([] { reportError("divide by zero"); });
    EXPECT_EQ(settings.errorFlag, 0);
}

TEST_F(Diag, ArgErrorHasNoSuffixes) {
    // Mid-line token in a script: the common report would add both suffixes.
    settings.tokenText = "sqrt";
    settings.inputMode = inputKind::script;
    settings.lineNumber = 9;
    NUMR* result = nullptr;
    EXPECT_EQ(stderrOf([&] { result = argError("too many arguments"); }),
              "ZOLT ERROR: too many arguments\n");
    EXPECT_EQ(result, emptyValue);
    // No message: the prefix alone, without a newline.
    EXPECT_EQ(stderrOf([&] { result = argError(nullptr); }), "ZOLT ERROR: ");
    EXPECT_EQ(result, emptyValue);
}

TEST_F(Diag, FatalErrorExitsWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fatalError("out of space"), testing::ExitedWithCode(1),
                "FATAL ERROR: out of space\n");
}

}  // namespace
