// Tab completion's candidates: the language's words, the symbol table's
// names, and file names inside the quotes of the commands that take one.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "shell/shell.h"

namespace {

bool isNameByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The commands whose argument is a file name, and whether only directories fit.
struct fileCommand {
    const char* name;
    bool directories;
};
constexpr fileCommand fileCommands[] = {
    {"load", false}, {"save", false}, {"restore", false}, {"chdir", true}};

// When the cursor is inside the open quote of such a command's argument
// (`load 'dir/na`), the position after the quote, the quote and whether
// only directories fit; false otherwise.
bool fileArgument(std::string_view line, std::size_t* start, char* quote, bool* directories) {
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    std::size_t wordEnd = i;
    while (wordEnd < line.size() && isNameByte(line[wordEnd])) ++wordEnd;
    std::string_view word = line.substr(i, wordEnd - i);
    const fileCommand* command = nullptr;
    for (const fileCommand& c : fileCommands) {
        if (word == c.name) command = &c;
    }
    if (command == nullptr) return false;
    i = wordEnd;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i < line.size() && (line[i] == 'r' || line[i] == 'R')) ++i;  // a raw string
    if (i >= line.size() || (line[i] != '"' && line[i] != '\'')) return false;
    if (line.find(line[i], i + 1) != std::string_view::npos) return false;  // closed already
    *start = i + 1;
    *quote = line[i];
    *directories = command->directories;
    return true;
}

// The entries of the folder that path names up to its last "/" (the
// current folder without one) whose names begin with the rest; hidden
// entries only when the rest begins with a dot.
void fileMatches(std::string_view path, char quote, bool directories,
                 std::vector<completionMatch>& out) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string_view::npos ? std::string(".")
                         : slash == 0                    ? std::string("/")
                                                         : std::string(path.substr(0, slash));
    std::string_view dirPart = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !startsWith(name, base)) continue;
        if (name[0] == '.' && (base.empty() || base[0] != '.')) continue;
        std::string full = folder + "/" + std::string(name);
        struct stat st;
        bool isDir = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (directories && !isDir) continue;
        std::string word = std::string(dirPart) + std::string(name);
        if (isDir) {
            out.push_back({word + "/", directories ? std::string(1, quote) : std::string()});
        } else {
            out.push_back({word, std::string(1, quote)});
        }
    }
    closedir(dir);
}

// The language's words and the symbol table's names that begin with prefix;
// shell commands only where first is set.
void nameMatches(std::string_view prefix, bool first, std::vector<completionMatch>& out) {
    for (const languageWord& w : languageWords()) {
        if (w.kind == wordCommand && !first) continue;
        if (startsWith(w.name, prefix)) {
            out.push_back({w.name, w.kind == wordFunction ? "(" : ""});
        }
    }
    for (const symbol& s : symtab) {
        if (s.name == nullptr || !startsWith(s.name, prefix)) continue;
        out.push_back({s.name, s.body != nullptr ? "(" : ""});
    }
}

}  // namespace

completion completeLine(std::string_view line) {
    completion result;
    std::size_t start;
    char quote;
    bool directories;
    if (fileArgument(line, &start, &quote, &directories)) {
        result.start = start;
        fileMatches(line.substr(start), quote, directories, result.matches);
    } else {
        start = line.size();
        while (start > 0 && isNameByte(line[start - 1])) --start;
        std::string_view prefix = line.substr(start);
        // A name begins with a letter: after a digit this is a number.
        if (!prefix.empty() && !(prefix[0] >= '0' && prefix[0] <= '9')) {
            std::size_t before = line.find_first_not_of(" \t");
            nameMatches(prefix, before == start, result.matches);
        }
        result.start = start;
    }
    std::sort(result.matches.begin(), result.matches.end(),
              [](const completionMatch& a, const completionMatch& b) { return a.word < b.word; });
    result.matches.erase(std::unique(result.matches.begin(), result.matches.end(),
                                     [](const completionMatch& a, const completionMatch& b) {
                                         return a.word == b.word;
                                     }),
                         result.matches.end());
    return result;
}
