#include "at_answer.h"

#include <cstring>

namespace {

// The answer's text: up to its first NUL byte.
std::string text_of(const char* answer, size_t length) {
    if (answer == nullptr) return std::string();
    const void* nul = std::memchr(answer, '\0', length);
    return std::string(answer, nul ? static_cast<const char*>(nul) - answer : length);
}

const size_t kEnabled = 7;    // "Enabled"
const size_t kSeparator = 2;  // the ", " after it

bool line_end(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// Where the wake string starts in the answer, "Enabled" standing at `at`: past the
// separator, or where the line ends first (the line then holds no string, and what
// follows is the next line, such as the final OK).
size_t wake_string_start(const std::string& answer, size_t at) {
    size_t start = at + kEnabled;
    for (size_t i = 0; i < kSeparator && start < answer.size() && !line_end(answer[start]); ++i) ++start;
    return start < answer.size() ? start : answer.size();
}

}  // namespace

bool at_answer_ok(const char* answer, size_t length) {
    return text_of(answer, length).find("OK") != std::string::npos;
}

bool at_answer_complete(const std::string& answer) {
    return answer.find("OK\r") != std::string::npos || answer.find("ERROR") != std::string::npos;
}

bool at_answer_lists_wake_host(const char* answer, size_t length) {
    return text_of(answer, length).find("WAKEHOSTEN") != std::string::npos;
}

bool at_sms_wake_string(const std::string& answer, size_t max_length, size_t* from, size_t* length) {
    size_t at = answer.find("Enabled");
    if (at == std::string::npos) return false;
    size_t start = wake_string_start(answer, at);
    size_t n = 0;
    while (start + n < answer.size() && n < max_length && !line_end(answer[start + n])) ++n;
    *from = start;
    *length = n;
    return true;
}

bool at_sms_wake_shows(const std::string& answer, const char* wake_string) {
    size_t at = answer.find("Enabled");
    if (at == std::string::npos || wake_string == nullptr) return false;
    return answer.compare(wake_string_start(answer, at), std::strlen(wake_string), wake_string) == 0;
}
