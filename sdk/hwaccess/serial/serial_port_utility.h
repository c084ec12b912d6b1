// CSerialPortUtility: a _thread_com that receives NMEA 0183 text on its monitor
// thread and parses GGA sentences ($GNGGA, $GPGGA) into a position, a fix flag,
// a satellite count and an altitude; and the modem side of an AT dialogue
// (send a command, wait for "OK").
//
// What one sentence says is read by parse_gga_sentence (gga_sentence.h). A
// sentence dropped there (bad checksum, too long, cut off) changes nothing; a
// sentence without a usable fix clears the fix flag and keeps the last values; a
// fixed sentence replaces them all and stamps the time it arrived.
#pragma once

#include "gga_sentence.h"
#include "serial_com.h"

#include <string>

// The values of one parsed GGA sentence, taken together under the receiver's lock.
struct GgaFix {
    bool fix;            // the last GGA sentence had an accepted fix quality
    bool fixed_once;     // a fixed sentence was parsed since the last reset
    int satellites;      // -1 until the first fix
    int satellites_small;  // the field when it was the single character 0, 1 or 2
    int latitude_degrees, latitude_minutes;
    double latitude_seconds;
    int longitude_degrees, longitude_minutes;
    double longitude_seconds;
    double altitude;
    wchar_t north_south, east_west;
    double latitude, longitude;  // decimal degrees (400 = no value), unsigned
    unsigned long long fix_tick;   // GetTickCount64 when the last fixed sentence came; 0 = never
};

class CSerialPortUtility : public _thread_com {
public:
    CSerialPortUtility();
    ~CSerialPortUtility() override;

    void on_receive() override;  // slot 4, on the monitor thread

    void parse_buffer(std::wstring text);
    bool parse_gga(std::wstring sentence);

    // Sends exactly length bytes of command, tracing it. A command that holds a
    // secret passes the text to trace instead in shown (e.g. with the secret
    // masked); nothing of command itself is then printed.
    int sendATCommand(const char* command, int length, const char* shown = nullptr);
    // Polls for the modem's answer (250 ms steps, 2 s in all); true when its
    // first non-empty chunk holds "OK" (at_answer_ok). trace_answer = false keeps an answer
    // (which may echo a secret) out of the failure trace.
    bool waitATResponse(bool trace_answer = true);
    // How the answer wait sleeps between polls (null: Sleep). A library that kicks
    // the watchdog while it waits hands its own wait here.
    using WaitFunction = void (*)(DWORD ms);
    void set_wait_function(WaitFunction wait) { m_wait = wait; }

    GgaFix snapshot() const;
    // The values of the last fixed sentence, when the last GGA sentence was fixed
    // and it came at most max_age_ms ago (the receiver has not gone silent).
    bool current_fix(GgaFix* fix, unsigned long max_age_ms) const;
    // Forgets the last fix (satellites -1, no fix) and any text not yet parsed.
    void reset_fix();
    // Text received but not yet parsed (the tail after the last '$').
    std::wstring pending_text() const;

protected:
    // A derived receiver may also count fix qualities "2" and "3" as a fix.
    explicit CSerialPortUtility(bool differential_counts);

    int m_latDegrees;
    int m_lonDegrees;
    int m_latMinutes;
    int m_lonMinutes;
    double m_latSeconds;
    double m_lonSeconds;
    int m_satellitesSmall;
    double m_altitude;
    wchar_t m_northSouth;
    wchar_t m_eastWest;
    int m_satellites;
    bool m_fix;
    std::wstring m_text;

private:
    GgaFix snapshot_locked() const;
    bool m_differentialCounts;
    bool m_fixedOnce;
    unsigned long long m_lastFixTick;
    mutable CRITICAL_SECTION m_lock;
    WaitFunction m_wait = nullptr;
};
