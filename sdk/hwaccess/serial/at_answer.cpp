#include "at_answer.h"

#include <cstring>

namespace {

// The answer's text: up to its first NUL byte.
std::string text_of(const char* answer, size_t length) {
    if (answer == nullptr) return std::string();
    const void* nul = std::memchr(answer, '\0', length);
    return std::string(answer, nul ? static_cast<const char*>(nul) - answer : length);
}

const size_t kPastEnabled = 9;  // "Enabled" and the ", " after it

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
    size_t start = at + kPastEnabled;
    size_t n = 0;
    while (start + n < answer.size() && n < max_length && answer[start + n] != '\r' && answer[start + n] != '\n' &&
           answer[start + n] != '\0')
        ++n;
    *from = start < answer.size() ? start : answer.size();
    *length = n;
    return true;
}

bool at_sms_wake_shows(const std::string& answer, const char* wake_string) {
    size_t at = answer.find("Enabled");
    if (at == std::string::npos || wake_string == nullptr) return false;
    size_t from = at + kPastEnabled < answer.size() ? at + kPastEnabled : answer.size();
    return answer.compare(from, std::strlen(wake_string), wake_string) == 0;
}
