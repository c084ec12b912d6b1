/*
 * Splits a monitor line at blanks, checks that it is a data line of the wanted parameter group,
 * then joins the parameter's bytes from last to first and turns them into a number. The checks
 * come before the joining, so the conversions of the data bytes get plain hexadecimal digits. A
 * line or byte range that fails a check returns the default result, with verdict NoData and empty
 * digits.
 */
#include "j1939_line.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::vector<std::string> tokens_of(const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

bool is_hex(const std::string& s, size_t min_len, size_t max_len) {
    if (s.size() < min_len || s.size() > max_len) return false;
    // strchr also finds the NUL that ends its search string, so a NUL in the line must be refused
    // before the lookup.
    for (char c : s)
        if (c == '\0' || !std::strchr("0123456789ABCDEFabcdef", c)) return false;
    return true;
}

// Data byte k is token k + 2 (after priority, PGN and source address).
int token_of(int data_byte) { return data_byte + 2; }

// A data line of parameter group pgn with data bytes up to token last.
bool is_data_line(const std::vector<std::string>& t, unsigned long pgn, int last) {
    if (static_cast<int>(t.size()) <= last) return false;
    if (!is_hex(t[0], 1, 2) || !is_hex(t[1], 1, 6) || !is_hex(t[2], 1, 2)) return false;
    if (std::strtoul(t[1].c_str(), nullptr, 16) != pgn) return false;
    for (int k = 3; k <= last; ++k)
        if (!is_hex(t[k], 2, 2)) return false;
    return true;
}

}  // namespace

J1939Parameter decode_j1939_parameter(const std::string& line, unsigned long pgn, int first_byte, int last_byte) {
    J1939Parameter p;
    if (first_byte < 1 || last_byte < first_byte) return p;
    int first = token_of(first_byte), last = token_of(last_byte);
    std::vector<std::string> t = tokens_of(line);
    if (!is_data_line(t, pgn, last)) return p;
    for (int k = last; k >= first; --k) p.digits += t[k];
    if (std::strtoul(t[last].c_str(), nullptr, 16) > 0xFA) {
        p.verdict = J1939Verdict::Marker;
        return p;
    }
    // Four bytes can exceed a 32-bit signed long: "FAFFFFFF" is 4211081215, which fits long long
    // and is then clamped to 2147483647.
    long long v = std::strtoll(p.digits.c_str(), nullptr, 16);
    p.value = v > 0x7FFFFFFFLL ? 0x7FFFFFFFL : static_cast<long>(v);
    p.verdict = J1939Verdict::Value;
    return p;
}
