// NMEA text for receiver tests: sentences and filler of exact lengths.
#pragma once

#include <cstdio>
#include <string>

namespace nmea_text {

// Filler sentences ($GPTXT) of exactly n bytes in all (n >= 18), ending in "\r\n".
inline std::string filler(size_t n) {
    std::string out;
    while (n > 0) {
        size_t len = n > 80 ? 60 : n;  // keep the last piece at least 18 long
        if (n > 80 && n - len < 18) len = n - 18;
        std::string s = "$GPTXT,01,01,02,";
        s += std::string(len - s.size() - 2, 'x');
        s += "\r\n";
        out += s;
        n -= len;
    }
    return out;
}

// "$body*hh\r\n" with the checksum of body.
inline std::string sentence(const std::string& body) {
    unsigned sum = 0;
    for (unsigned char c : body) sum ^= c;
    char hh[8];
    std::snprintf(hh, sizeof hh, "%02X", sum);
    return "$" + body + "*" + hh + "\r\n";
}

inline std::string gga(const std::string& lat, const std::string& lon, const std::string& quality,
                       const std::string& sats, const std::string& talker = "GP", const std::string& ns = "N",
                       const std::string& ew = "E", const std::string& alt = "545.4") {
    return sentence(talker + "GGA,," + lat + "," + ns + "," + lon + "," + ew + "," + quality + "," + sats + ",0.9," +
                    alt + ",M,46.9,M,,");
}

// A known fix: 48 deg 7.038 min N, 11 deg 31 min E, 8 satellites, 545.4 m.
inline std::string example() { return gga("4807.0380", "01131.0000", "1", "08"); }

}  // namespace nmea_text
