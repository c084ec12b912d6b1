// The verbs of vmsim.exe. Each source file registers its own:
//
//     static int wlanVerb(vmsim::tool::Args &a) { ... return 0; }
//     VMSIM_VERB(wlan, "wlan on|off", wlanVerb);
//
// A verb gets the arguments after its name. It prints one value per line and
// returns the exit code; on bad input it returns vmsim::tool::usage(a), which
// prints the verb's usage line and gives 2, before changing anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vmsim::tool {

struct Args {
    std::vector<std::string> words;  // the arguments after the verb
    const char *verb;
    const char *usageText;
    size_t size() const { return words.size(); }
    const std::string &operator[](size_t i) const { return words[i]; }
};

using VerbFn = int (*)(Args &);

struct Verb {
    const char *name;
    const char *usage;
    VerbFn run;
};

// Registration at static initialisation; the table is sorted by name on use.
struct Registrar {
    Registrar(const char *name, const char *usage, VerbFn run);
};

// Prints "usage: vmsim <usage of the verb>" to standard error; returns 2.
int usage(const Args &a);

// Numbers: decimal or 0x-hexadecimal, the whole word, within [lo, hi].
bool parseNumber(const std::string &word, uint64_t lo, uint64_t hi, uint64_t *out);

// A byte in the form the tool prints: 0x%02x.
void printByte(unsigned value);

// A FILETIME value as UTC "YYYY-MM-DDTHH:MM:SS.mmmZ" ("-" for 0).
std::string formatTime(uint64_t filetime);

}  // namespace vmsim::tool

#define VMSIM_VERB_CAT2(a, b) a##b
#define VMSIM_VERB_CAT(a, b) VMSIM_VERB_CAT2(a, b)
#define VMSIM_VERB(name, usage, fn) \
    static ::vmsim::tool::Registrar VMSIM_VERB_CAT(vmsimVerb_, __LINE__)(#name, usage, fn)
