// Checks of a modem's answers to AT commands, without side effects. The modem
// dialogues (CSerialPortUtility::waitATResponse, the wake-on-SMS dialogue)
// read the answers and decide what to do with them.
//
// An answer is the bytes read from the port; a NUL byte ends its text, as it
// would for the C string the port read hands back.
#pragma once

#include <cstddef>
#include <string>

// The answer holds "OK" anywhere in its text (a command's answer is read once:
// the echo, any information lines, then the final result).
bool at_answer_ok(const char* answer, size_t length);
inline bool at_answer_ok(const std::string& answer) { return at_answer_ok(answer.data(), answer.size()); }

// A query's answer is complete: its final "OK" line (an "OK" that a carriage
// return ends) or an "ERROR" has come. Until then the modem may still send.
bool at_answer_complete(const std::string& answer);

// The answer to the custom-settings query (at!custom?) lists WAKEHOSTEN: the
// modem still wakes the host on its own and must be prepared first.
bool at_answer_lists_wake_host(const char* answer, size_t length);

// Where the wake string stands in an at!smswake? answer: after "Enabled" and
// the two characters that follow it (", "), up to the line end, at most
// max_length characters; a line that ends sooner holds no string (length 0,
// never the next line). The string is not copied: it is a secret, and the
// caller clears the answer when done. False (from and length untouched) when
// the answer holds no "Enabled": wake on SMS is off, or the answer is not
// understood.
bool at_sms_wake_string(const std::string& answer, size_t max_length, size_t* from, size_t* length);

// The at!smswake? answer shows wake_string where the wake string stands (it may
// be followed by anything, such as the line end and the final OK).
bool at_sms_wake_shows(const std::string& answer, const char* wake_string);
