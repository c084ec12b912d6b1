// Reading one NMEA 0183 GGA sentence ($GPGGA, $GNGGA): what it says, without
// side effects. The receiver (CSerialPortUtility) decides what to keep.
//
// A sentence runs from its '$' to the next '$' of the stream; its line end and
// anything blank after it are allowed. Fields are numbered from 0 (the name):
// 2 latitude ddmm.mmmm, 3 N or S, 4 longitude dddmm.mmmm, 5 E or W, 6 fix
// quality, 7 satellites in use, 9 altitude in metres.
#pragma once

#include <string>

enum class GgaVerdict {
    NotGga,         // not a $GPGGA or $GNGGA sentence
    TooLong,        // longer than any receiver sends: noise
    BadChecksum,    // a checksum is present ('*') and is not that of the text
    TooFewFields,   // fewer than 14 fields: cut off
    NoFix,          // the fix quality is not one that counts as a fix
    Unreadable,     // a fix quality that counts, but the position, a hemisphere,
                    // the satellites or the altitude cannot be read
    Fixed,          // a fix; every value of GgaReading is set
};

// What a fixed sentence says. Minutes and seconds are split from the minutes
// field (seconds = fraction of the minute x 60).
struct GgaReading {
    wchar_t north_south = 0;  // L'N' or L'S'
    wchar_t east_west = 0;    // L'E' or L'W'
    int latitude_degrees = 0, latitude_minutes = 0;
    double latitude_seconds = 0;
    int longitude_degrees = 0, longitude_minutes = 0;
    double longitude_seconds = 0;
    int satellites = 0;
    std::wstring satellites_text;  // the field as sent
    int satellites_small = -1;  // the field when it is the single character 0, 1 or 2; else -1
    double altitude = 0;
};

// Sentences longer than this (from '$' to the end of the checksum) are noise.
// The standard allows 82 characters with the line end; receivers that send
// more decimals exceed that a little.
const size_t kGgaMaxSentence = 120;

// Reads sentence. Fix qualities: "1", and also "2" and "3" when
// differential_counts. reading is written only for GgaVerdict::Fixed.
GgaVerdict parse_gga_sentence(const std::wstring& sentence, bool differential_counts, GgaReading* reading);

// The NMEA checksum of text (XOR of its characters), as two upper-case hex digits.
std::wstring nmea_checksum(const std::wstring& text);

// A short word for a verdict, for traces and test messages.
const char* gga_verdict_name(GgaVerdict verdict);
