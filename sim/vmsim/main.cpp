// vmsim.exe: the control tool of the simulated vehicle computer.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "verbs.h"

namespace vmsim::tool {

namespace {

// A static inside a function is built on first use. Registrars in other source files run in no
// fixed order before main, and each must find the vector ready.
std::vector<Verb> &table() {
    static std::vector<Verb> verbs;
    return verbs;
}

void printUsage(FILE *out) {
    std::fprintf(out, "usage: vmsim <verb> [arguments]\n");
    // Sorts a copy, so the registered table keeps its order.
    std::vector<Verb> verbs = table();
    std::sort(verbs.begin(), verbs.end(), [](const Verb &a, const Verb &b) { return std::strcmp(a.name, b.name) < 0; });
    for (const Verb &v : verbs) std::fprintf(out, "  vmsim %s\n", v.usage);
}

}  // namespace

// Stores the pointers, not the text, so name and usage must live as long as the program;
// VMSIM_VERB passes string literals.
Registrar::Registrar(const char *name, const char *usage, VerbFn run) { table().push_back(Verb{name, usage, run}); }

int usage(const Args &a) {
    std::fprintf(stderr, "usage: vmsim %s\n", a.usageText);
    return 2;
}

bool parseNumber(const std::string &word, uint64_t lo, uint64_t hi, uint64_t *out) {
    // UINT64_MAX has 20 decimal digits, so longer words are refused, even those with leading
    // zeros.
    if (word.empty() || word.size() > 20) return false;
    uint64_t v = 0;
    size_t i = 0;
    int base = 10;
    // A bare "0x" is too short for this branch and fails as decimal at the 'x'.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        i = 2;
    }
    for (; i < word.size(); ++i) {
        char c = word[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // Tests before multiplying, so v cannot wrap. With v = 1844674407370955161 in base 10, the
        // digit 5 still fits and gives UINT64_MAX, while 6 is refused.
        if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
        v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    // The caller's variable is written only after this check, so a refused word leaves it
    // unchanged.
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

void printByte(unsigned value) { std::printf("0x%02x\n", value & 0xFF); }

std::string formatTime(uint64_t filetime) {
    if (filetime == 0) return "-";
    FILETIME ft{static_cast<DWORD>(filetime), static_cast<DWORD>(filetime >> 32)};
    SYSTEMTIME st;
    // A value that Windows cannot convert prints as "-", just like zero.
    if (!FileTimeToSystemTime(&ft, &st)) return "-";
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", st.wYear, st.wMonth, st.wDay, st.wHour,
                  st.wMinute, st.wSecond, st.wMilliseconds);
    return buf;
}

}  // namespace vmsim::tool

int main(int argc, char **argv) {
    using namespace vmsim::tool;
    // Output lines end in a bare line feed, for scripts on either side.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    if (argc < 2 || std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0) {
        printUsage(argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    for (const Verb &v : table()) {
        if (std::strcmp(v.name, argv[1]) != 0) continue;
        Args a;
        a.verb = v.name;
        a.usageText = v.usage;
        // The verb's own name is left out, so a.words[0] is the first argument after it.
        for (int i = 2; i < argc; ++i) a.words.emplace_back(argv[i]);
        int rc = v.run(a);
        std::fflush(stdout);
        return rc;
    }
    std::fprintf(stderr, "vmsim: unknown verb '%s'\n", argv[1]);
    printUsage(stderr);
    return 2;
}
