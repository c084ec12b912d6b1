/*
 * Turns the text of one GGA sentence into a verdict and, for a usable fix, a filled reading.
 * parse_gga_sentence narrows step by step, from the name, length and checksum to the field count,
 * fix quality and single values, and the first check that fails decides the verdict. The helpers
 * check the digits before they convert them, so the C conversions meet text of a known form.
 * Nothing is kept between calls.
 */
#include "gga_sentence.h"

#include <cstdlib>
#include <vector>

namespace {

bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool is_hex_digit(wchar_t c) {
    return is_digit(c) || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f');
}

// Needs a character that is_hex_digit accepts. Lower-case letters stand above upper-case ones in
// the character set, so the test for 'a' tells them apart: 'b' and 'B' both give 11.
int hex_value(wchar_t c) {
    if (is_digit(c)) return c - L'0';
    if (c >= L'a') return c - L'a' + 10;
    return c - L'A' + 10;
}

// An empty range is false, so a missing number is refused by every caller.
bool all_digits(const std::wstring& s, size_t from, size_t to) {
    if (from >= to || to > s.size()) return false;
    for (size_t i = from; i < to; ++i)
        if (!is_digit(s[i])) return false;
    return true;
}

// Keeps empty fields, so that an index stays the field's place in the sentence: "a,,b" gives "a",
// "" and "b".
std::vector<std::wstring> split_fields(const std::wstring& text) {
    std::vector<std::wstring> fields;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(L',', start);
        if (at == std::wstring::npos) {
            fields.push_back(text.substr(start));
            return fields;
        }
        fields.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// A coordinate "d...dmm.mmmm": degree_digits digits of degrees, two of whole
// minutes, a point and four or more decimals; the whole at most max_degrees.
bool read_coordinate(const std::wstring& field, size_t degree_digits, int max_degrees, int* degrees, int* minutes,
                     double* seconds) {
    size_t point = degree_digits + 2;
    // For a latitude point is 4, so 9 to 15 characters pass. This test comes first because
    // field[point] must exist below.
    if (field.size() < point + 1 + 4 || field.size() > point + 1 + 10) return false;
    if (!all_digits(field, 0, point) || field[point] != L'.' || !all_digits(field, point + 1, field.size()))
        return false;
    int d = static_cast<int>(std::wcstol(field.substr(0, degree_digits).c_str(), nullptr, 10));
    double m = std::wcstod(field.substr(degree_digits).c_str(), nullptr);
    // "4807.0380" gives 48 degrees and 7.038 minutes, stored as 7 minutes and 0.038 x 60 = 2.28
    // seconds. The limit includes the minutes: 9000.0000 passes as a latitude, 9000.0001 does not.
    if (m >= 60.0 || d + m / 60.0 > max_degrees) return false;
    *degrees = d;
    *minutes = static_cast<int>(m);
    *seconds = (m - *minutes) * 60.0;
    return true;
}

// A plain decimal number: an optional minus, digits, optionally a point and digits.
bool read_decimal(const std::wstring& field, double* value) {
    // With a point, digits are required on both sides of it: "-12.5" passes, while "-", ".5" and
    // "5." are refused.
    if (field.empty() || field.size() > 12) return false;
    size_t i = field[0] == L'-' ? 1 : 0;
    size_t point = field.find(L'.');
    if (point == std::wstring::npos) {
        if (!all_digits(field, i, field.size())) return false;
    } else if (!all_digits(field, i, point) || !all_digits(field, point + 1, field.size())) {
        return false;
    }
    *value = std::wcstod(field.c_str(), nullptr);
    return true;
}

bool fix_quality_counts(const std::wstring& quality, bool differential_counts) {
    if (quality == L"1") return true;
    return differential_counts && (quality == L"2" || quality == L"3");
}

}  // namespace

std::wstring nmea_checksum(const std::wstring& text) {
    unsigned sum = 0;
    for (wchar_t c : text) sum ^= static_cast<unsigned>(c) & 0xFF;
    const wchar_t* digits = L"0123456789ABCDEF";
    // Each character is masked to 8 bits, so sum is at most 255 and both indexes stay within 0 to
    // 15.
    return std::wstring{digits[sum >> 4], digits[sum & 0xF]};
}

GgaVerdict parse_gga_sentence(const std::wstring& sentence, bool differential_counts, GgaReading* reading) {
    if (sentence.compare(0, 6, L"$GPGGA") != 0 && sentence.compare(0, 6, L"$GNGGA") != 0) return GgaVerdict::NotGga;

    // The line end and blanks after the sentence are not part of it.
    size_t end = sentence.size();
    while (end > 0 && (sentence[end - 1] == L'\r' || sentence[end - 1] == L'\n' || sentence[end - 1] == L' ' ||
                       sentence[end - 1] == L'\t'))
        --end;
    // Measured after the trim, so a line end or trailing blanks do not count towards the limit.
    if (end > kGgaMaxSentence) return GgaVerdict::TooLong;

    size_t star = sentence.find(L'*');
    if (star != std::wstring::npos && star >= end) star = std::wstring::npos;
    // A sentence without a '*' goes on unchecked.
    if (star != std::wstring::npos) {
        // "*hh" ends the sentence: the XOR of everything between '$' and '*'.
        if (end != star + 3 || !is_hex_digit(sentence[star + 1]) || !is_hex_digit(sentence[star + 2]))
            return GgaVerdict::BadChecksum;
        unsigned sent = static_cast<unsigned>(hex_value(sentence[star + 1]) * 16 + hex_value(sentence[star + 2]));
        unsigned sum = 0;
        for (size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned>(sentence[i]) & 0xFF;
        if (sent != sum) return GgaVerdict::BadChecksum;
        // Cuts the checksum off, so that it does not become part of the last field.
        end = star;
    }

    std::vector<std::wstring> f = split_fields(sentence.substr(0, end));
    // The highest index used below is 9, so this check also keeps every access in range.
    if (f.size() < 14) return GgaVerdict::TooFewFields;
    // Judged before the position, because empty coordinate fields would otherwise turn a plain "no
    // fix" into Unreadable.
    if (!fix_quality_counts(f[6], differential_counts)) return GgaVerdict::NoFix;

    GgaReading r;
    if (!read_coordinate(f[2], 2, 90, &r.latitude_degrees, &r.latitude_minutes, &r.latitude_seconds) ||
        !read_coordinate(f[4], 3, 180, &r.longitude_degrees, &r.longitude_minutes, &r.longitude_seconds))
        return GgaVerdict::Unreadable;
    if ((f[3] != L"N" && f[3] != L"S") || (f[5] != L"E" && f[5] != L"W")) return GgaVerdict::Unreadable;
    r.north_south = f[3][0];
    r.east_west = f[5][0];
    if (f[7].size() > 3 || !all_digits(f[7], 0, f[7].size())) return GgaVerdict::Unreadable;
    r.satellites_text = f[7];
    r.satellites = static_cast<int>(std::wcstol(f[7].c_str(), nullptr, 10));
    // Needs exactly one character: "2" gives 2, but "02" leaves -1 although satellites is 2 for
    // both.
    if (f[7].size() == 1 && f[7][0] <= L'2') r.satellites_small = f[7][0] - L'0';
    if (!read_decimal(f[9], &r.altitude)) return GgaVerdict::Unreadable;

    *reading = r;
    return GgaVerdict::Fixed;
}

const char* gga_verdict_name(GgaVerdict verdict) {
    switch (verdict) {
    case GgaVerdict::NotGga: return "not GGA";
    case GgaVerdict::TooLong: return "too long";
    case GgaVerdict::BadChecksum: return "bad checksum";
    case GgaVerdict::TooFewFields: return "too few fields";
    case GgaVerdict::NoFix: return "no fix";
    case GgaVerdict::Unreadable: return "unreadable";
    case GgaVerdict::Fixed: return "fixed";
    }
    return "?";
}
