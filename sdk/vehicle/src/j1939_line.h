// Reading one parameter from a line that the STN1110 interpreter prints while it
// monitors a J1939 parameter group, without side effects. Brannoc's readers send
// the monitor command, read the line and print what it says.
//
// A data line: priority, PGN and source address in hexadecimal, then the data
// bytes as two hexadecimal digits each, separated by blanks, e.g.
// "6 0F004 00 F0 7D 7D 00 1C FF FF FF". Data byte 1 is the first after the
// source address. Lines the interpreter prints instead (NO DATA, SEARCHING...,
// CAN ERROR, "?", an echo) are no data lines.
#pragma once

#include <string>

enum class J1939Verdict {
    NoData,   // no data line of the group, or too few data bytes (or not hex)
    Marker,   // the parameter is a "not available", "error" or reserved marker
    Value,    // a measured value
};

struct J1939Parameter {
    J1939Verdict verdict = J1939Verdict::NoData;
    // The parameter's bytes, most significant first, as sent (upper or lower
    // case); set for Marker and Value.
    std::string digits;
    // The bytes as an unsigned number, clamped to 0x7FFFFFFF; set for Value.
    long value = 0;
};

// The parameter of data bytes first_byte..last_byte (1-based, least significant
// first as J1939 sends them) of line, when it is a data line of parameter
// group pgn. Its line end is allowed. A parameter whose most significant byte
// is above 0xFA carries no measured value: 0xFF... is "not available", 0xFE...
// "error", 0xFB to 0xFD are reserved indicators.
J1939Parameter decode_j1939_parameter(const std::string& line, unsigned long pgn, int first_byte, int last_byte);
