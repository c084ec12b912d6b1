// The GPS reader: one global GGA receiver, opened by vS_GPSStart on the stored
// port, read from by the queries under the receiver's lock.
#include "Gorsten.h"

#include <serial_port_utility.h>
#include "hwaccess/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// The GGA receiver of this library: fix qualities 1 (GPS), 2 (differential)
// and 3 (PPS) count as a fix.
class _com_gps_ex : public CSerialPortUtility {
public:
    _com_gps_ex() : CSerialPortUtility(true) {}
};

using hwaccess::Trace;

namespace {

_com_gps_ex g_gpsCom;
int g_port = 3;
int g_baud = 9600;
bool g_started = false;
// Start and stop come from different threads (a page's worker, the UI thread).
std::mutex g_startStop;

char* copy_text(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* out = static_cast<char*>(std::malloc(n));
    if (out) std::memcpy(out, text, n);
    return out;
}

// A receiver sends a fix every second or so; one that has sent none for this
// long has gone silent or lost its fix, and its last position is no longer
// where the vehicle is.
const unsigned long kFixMaxAgeMs = 5000;

bool current_fix(GgaFix* fix) {
    return g_gpsCom.current_fix(fix, kFixMaxAgeMs) && fix->latitude < 400.0 && fix->longitude < 400.0;
}

}  // namespace

extern "C" {

GORSTEN_API int vS_GPSSerialPortSet(int port) {
    if (port < 1 || port > 1024) return 0;
    g_port = port;
    return 1;
}

GORSTEN_API int vS_GPSBaudRateSet(int baud) {
    if (baud <= 0) return 0;
    g_baud = baud;
    return 1;
}

GORSTEN_API int vS_GPSStart(void) {
    std::lock_guard<std::mutex> guard(g_startStop);
    g_gpsCom.close_port();
    g_started = false;
    g_gpsCom.reset_fix();
    if (g_port < 1 || g_port > 1024) return 0;
    g_gpsCom.set_port(g_port);
    if (!g_gpsCom.open_port()) {
        Trace("vS_GPSStart: cannot open COM%d\n", g_port);
        return 0;
    }
    if (!g_gpsCom.setup_port() || !g_gpsCom.set_state(g_baud)) {
        Trace("vS_GPSStart: cannot set up COM%d\n", g_port);
        g_gpsCom.close_port();
        return 0;
    }
    g_started = true;
    return 1;
}

GORSTEN_API void vS_GPSStop(void) {
    std::lock_guard<std::mutex> guard(g_startStop);
    g_gpsCom.close_port();
    g_gpsCom.reset_fix();  // nothing is read any more: no fix is current
    g_started = false;
}

GORSTEN_API int vS_GPSSatellites(int* count) {
    if (count == nullptr) return 0;
    GgaFix fix;
    if (!current_fix(&fix) || fix.satellites < 0) return 0;
    *count = fix.satellites;
    return 1;
}

GORSTEN_API int vS_GPSPosition(char** first, char** second, char** third) {
    if (first == nullptr || second == nullptr || third == nullptr) return 0;
    GgaFix fix;
    if (!current_fix(&fix)) return 0;
    char text[3][96];
    std::snprintf(text[0], sizeof text[0], "%c %d %d' %.2f\"", fix.east_west ? static_cast<char>(fix.east_west) : '-',
                  fix.longitude_degrees, fix.longitude_minutes, fix.longitude_seconds);
    std::snprintf(text[1], sizeof text[1], "%c %d %d' %.2f\"",
                  fix.north_south ? static_cast<char>(fix.north_south) : '-', fix.latitude_degrees,
                  fix.latitude_minutes, fix.latitude_seconds);
    std::snprintf(text[2], sizeof text[2], "%.1f m", fix.altitude);
    char* out[3] = {copy_text(text[0]), copy_text(text[1]), copy_text(text[2])};
    if (!out[0] || !out[1] || !out[2]) {
        for (char* p : out) std::free(p);
        return 0;
    }
    *first = out[0];
    *second = out[1];
    *third = out[2];
    return 1;
}

GORSTEN_API int vS_GPSPositionDouble(double* longitude, double* latitude) {
    if (longitude == nullptr || latitude == nullptr) return 0;
    GgaFix fix;
    if (!current_fix(&fix)) return 0;
    *longitude = fix.east_west == L'W' ? -fix.longitude : fix.longitude;
    *latitude = fix.north_south == L'S' ? -fix.latitude : fix.latitude;
    return 1;
}

GORSTEN_API void vS_GPSFree(char* text) {
    std::free(text);
}

}  // extern "C"
