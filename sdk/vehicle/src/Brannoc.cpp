// The vehicle-status reader: set the STN1110 interpreter up for SAE J1939, then
// read each value by monitoring its parameter group for one line.
#include "Brannoc.h"

#include "j1939_line.h"
#include "sync_com.h"
#include "hwaccess/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using hwaccess::Trace;

namespace {

_sync_com g_vehicleCom;
int g_port = 5;
int g_baud = 9600;

// Reply and line buffers hold this many characters; the rest is dropped (reply)
// or ends the call with a failure (line).
const size_t kBufferChars = 8191;
const int kPolls = 150;
const DWORD kPollMs = 20;
// The line reader gives up after this long even when bytes keep coming without
// a line end (noise, a flood of echoes).
const DWORD kLineBudgetMs = 5000;

// Reads what is queued, at most max bytes, without waiting. -1: a line error
// was reported (and the receive side purged); 0: nothing queued.
int read_queued(char* buffer, DWORD max) {
    if (!g_vehicleCom.is_open()) return 0;
    HANDLE h = g_vehicleCom.handle();
    DWORD errors = 0;
    COMSTAT stat = {};
    if (!ClearCommError(h, &errors, &stat)) return 0;
    if (errors) {
        PurgeComm(h, PURGE_RXABORT | PURGE_RXCLEAR);
        return -1;
    }
    if (stat.cbInQue == 0) return 0;
    DWORD want = stat.cbInQue < max ? stat.cbInQue : max;
    DWORD got = 0;
    if (!ReadFile(h, buffer, want, &got, nullptr)) return 0;
    return static_cast<int>(got);
}

// Sends command to the interpreter. Whatever is still queued is dropped first:
// it belongs to an earlier command (after NO DATA the interpreter prints its
// prompt, and the "\r" that ends the query is answered with another one) and
// would otherwise be taken as the answer to this one.
void SendCommand(const char* command) {
    g_vehicleCom.clear_receive();
    g_vehicleCom.write(command, static_cast<int>(std::strlen(command)));
}

int SendCommandWaitPrompt(const char* command) {
    std::string reply;
    SendCommand(command);
    for (int poll = 0; poll < kPolls; ++poll) {
        char chunk[512];
        int n = read_queued(chunk, sizeof chunk - 1);
        if (n > 0) {
            size_t room = kBufferChars - reply.size();
            reply.append(chunk, static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room);
            if (chunk[n - 1] == '>') {
                Trace("%s", reply.c_str());
                return 1;
            }
        }
        Sleep(kPollMs);
    }
    Trace("Can't read response from STN1110!\n");
    return 0;
}

// Sends command and returns the first line (with its line end) that is not the
// interpreter's echo of the command.
int SendCommandReadLine(const char* command, std::string* line) {
    std::string buffer;
    size_t compare = std::strlen(command) - 1;  // without the final '\r'
    SendCommand(command);
    DWORD start = GetTickCount();
    int idle = 0;
    while (idle < kPolls && GetTickCount() - start < kLineBudgetMs) {
        char byte = 0;
        int n = read_queued(&byte, 1);
        if (n <= 0) {
            Sleep(kPollMs);
            ++idle;
            continue;
        }
        if (buffer.size() >= kBufferChars) return 0;  // no J1939 line is this long
        buffer.push_back(byte);
        if (byte != '\n') continue;
        if (buffer.compare(0, compare, command, compare) != 0) {
            *line = buffer;
            return 1;
        }
        Trace("%s", buffer.c_str());
        buffer.clear();
    }
    return 0;
}

// Data bytes first..last of a line of group pgn as a signed 32-bit number,
// printing the bytes taken. False when the line is no data line of the group or
// the parameter is a "not available" or "error" marker.
bool AssembleHexValue(const std::string& line, unsigned long pgn, int first, int last, long* raw) {
    J1939Parameter p = decode_j1939_parameter(line, pgn, first, last);
    if (p.verdict == J1939Verdict::NoData) return false;
    Trace("value: %s\n", p.digits.c_str());
    if (p.verdict == J1939Verdict::Marker) {
        Trace("not available\n");
        return false;
    }
    *raw = p.value;
    return true;
}

struct Query {
    const char* command;  // with its '\r'
    unsigned long pgn;
};

// One monitor query for data bytes first..last (and, when second_first > 0, a
// second value of bytes second_first..second_last of the same line).
bool RunQuery(const Query& q, int first, int last, long* raw, int second_first = 0, int second_last = 0,
              long* raw2 = nullptr) {
    std::string name(q.command, std::strlen(q.command) - 1);
    std::string line;
    if (!SendCommandReadLine(q.command, &line)) {
        SendCommandWaitPrompt("\r");
        Trace("Cmd %s failed!\n", name.c_str());
        return false;
    }
    Trace("%s", line.c_str());
    bool ok = AssembleHexValue(line, q.pgn, first, last, raw);
    if (ok && second_first > 0) ok = AssembleHexValue(line, q.pgn, second_first, second_last, raw2);
    SendCommandWaitPrompt("\r");
    if (!ok) {
        // NO DATA, SEARCHING..., an error text, too few bytes, or a parameter
        // that the vehicle marks as not available or in error: no value.
        Trace("Cmd %s failed!\n", name.c_str());
        return false;
    }
    return true;
}

char* text_of(int value) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    size_t n = std::strlen(buffer) + 1;
    char* out = static_cast<char*>(std::malloc(n));
    if (out) std::memcpy(out, buffer, n);
    return out;
}

bool OpenVehiclePort() {
    if (g_port < 1 || g_port > 1024) return false;
    g_vehicleCom.set_port(g_port);
    if (!g_vehicleCom.open_port()) return false;
    if (!g_vehicleCom.setup_port()) return false;
    return g_vehicleCom.set_state(g_baud);
}

const Query kEngine = {"ATMP00F004\r", 0xF004};
const Query kSpeed = {"ATMP00FEF1\r", 0xFEF1};
const Query kDistance = {"ATMP00FEE0\r", 0xFEE0};
const Query kFuel = {"ATMP00FEE9\r", 0xFEE9};
const Query kPower = {"ATMP00FEF7\r", 0xFEF7};
const Query kTrip = {"ATMP00FEB0\r", 0xFEB0};
const Query kTacho = {"ATMP00FE6C\r", 0xFE6C};
const Query kTemperature = {"ATMP00FEEE\r", 0xFEEE};

}  // namespace

extern "C" {

BRANNOC_API void vVS_SetPortNumber(int port) {
    if (port > 0) g_port = port;
}

BRANNOC_API void vVS_SetBaudRate(int baud) {
    if (baud > 0) g_baud = baud;
}

BRANNOC_API int vVS_Init(void) {
    if (!OpenVehiclePort()) {
        g_vehicleCom.close_port();
        return 0;
    }
    static const char* const kSetup[] = {"ATL1\r", "ATSPA\r", "ATH1\r", "ATCAF1\r", "STCMM1\r"};
    for (const char* command : kSetup) {
        if (!SendCommandWaitPrompt(command)) {
            // A port that was opened for a failed set-up is not left open.
            g_vehicleCom.close_port();
            return 0;
        }
    }
    return 1;
}

BRANNOC_API void vVS_UnInit(void) {
    g_vehicleCom.close_port();
}

BRANNOC_API int vVS_ProtocolGet(char* name) {
    return name != nullptr && std::strcmp(name, "SAEJ1939") == 0 ? 1 : 0;
}

BRANNOC_API int vVS_VehicleEngineedSpeed(char** text) {
    long raw = 0;
    if (text == nullptr || !RunQuery(kEngine, 4, 5, &raw)) return 0;
    char* out = text_of(static_cast<int>(static_cast<float>(raw) * 0.125f));
    if (!out) return 0;
    *text = out;
    return 1;
}

BRANNOC_API int vVS_VehicleSpeed(char** text) {
    long raw = 0;
    if (text == nullptr || !RunQuery(kSpeed, 2, 3, &raw)) return 0;
    char* out = text_of(static_cast<int>(static_cast<float>(raw) / 256.0f));
    if (!out) return 0;
    *text = out;
    return 1;
}

BRANNOC_API int vVS_VehicleOdometer(long* km) {
    long raw = 0;
    if (km == nullptr || !RunQuery(kDistance, 5, 8, &raw)) return 0;
    *km = static_cast<long>(raw * 0.125);
    return 1;
}

BRANNOC_API int vVS_VehicleTripDistance(long* km) {
    long raw = 0;
    if (km == nullptr || !RunQuery(kDistance, 1, 4, &raw)) return 0;
    *km = static_cast<long>(raw * 0.125);
    return 1;
}

BRANNOC_API int vVS_VehicleFuelLoad(long* litres) {
    long raw = 0;
    if (litres == nullptr || !RunQuery(kFuel, 5, 8, &raw)) return 0;
    long value = static_cast<long>(raw * 0.5);
    Trace("[%ld][%ld]\n", raw, value);
    *litres = value;
    return 1;
}

BRANNOC_API int vVS_VehicleBatteryVoltage(long* volts) {
    long raw = 0;
    if (volts == nullptr || !RunQuery(kPower, 5, 6, &raw)) return 0;
    *volts = static_cast<long>(raw * 0.05);
    return 1;
}

BRANNOC_API int vVS_VehicleTripIdleTime(float* hours) {
    long raw = 0;
    if (hours == nullptr || !RunQuery(kTrip, 13, 16, &raw)) return 0;
    *hours = static_cast<float>(raw) * 0.05f;
    return 1;
}

BRANNOC_API int vVS_VechicleTachographSpeed(char** text) {
    long raw = 0;
    if (text == nullptr || !RunQuery(kTacho, 7, 8, &raw)) return 0;
    char* out = text_of(static_cast<int>(static_cast<float>(raw) / 256.0f));
    if (!out) return 0;
    *text = out;
    return 1;
}

BRANNOC_API int vVS_VechicleEngineCoolantAndFuelTemperature(long* coolant, long* fuel) {
    long rawCoolant = 0, rawFuel = 0;
    if (coolant == nullptr || fuel == nullptr) return 0;
    if (!RunQuery(kTemperature, 1, 1, &rawCoolant, 2, 2, &rawFuel)) return 0;
    *coolant = rawCoolant - 40;
    *fuel = rawFuel - 40;
    return 1;
}

BRANNOC_API int vVS_free(char* text) {
    std::free(text);
    return 1;
}

}  // extern "C"
