// The fuzz build's file-access hook (src/digits/fuzzhooks.h): nothing the
// shell commands do reaches outside the harness's scratch folder. system and
// chdir do nothing; load, save and restore work on the file of that folder
// named as given with each '/' made '_' (so no absolute path, no "..", no
// device). Linked into the shell library of a fuzz build only.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "digits/fuzzhooks.h"
#include "frontend/frontend.h"

bool fuzzFileAccess(int cmd, char** text, const char* defaultFile) {
    if (cmd == cmdSystem || cmd == cmdChdir) {
        std::free(*text);
        return false;
    }
    // A save is paid for before its file is opened (two characters a byte
    // of every value), so that the work budget never ends one half-written.
    if (cmd == cmdSave) {
        std::uint64_t digits = 0;
        for (const symbol& s : symtab)
            if (s.name != nullptr) digits += s.value->ndig + 4;
        fuzzCharge(8 * digits);
    }
    if (cmd == cmdLoad || cmd == cmdSave || cmd == cmdRestore) {
        std::string name = *text != nullptr ? *text : defaultFile;
        for (char& c : name)
            if (c == '/') c = '_';
        name = std::string(fuzzFolder()) + "/" + name;
        std::free(*text);
        *text = strdup(name.c_str());
        if (*text == nullptr) fatalError("out of space");
    }
    return true;
}
