#include "serial_port_utility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <vector>

namespace {

// Received text that waits for its sentence's end is bounded: an NMEA sentence
// has at most 82 characters, so a longer tail without a '$' is noise.
const size_t kMaxPendingText = 1024;

std::vector<std::wstring> split(const std::wstring& text, wchar_t sep) {
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        if (at == std::wstring::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool all_digits(const std::wstring& s, size_t from, size_t count) {
    if (s.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (s[i] < L'0' || s[i] > L'9') return false;
    return true;
}

// "^[0-9]{n}.[0-9]{4,}$": n digits, any one character, four or more digits.
bool matches_coordinate(const std::wstring& s, size_t n) {
    if (s.size() < n + 1 + 4) return false;
    return all_digits(s, 0, n) && all_digits(s, n + 1, s.size() - n - 1);
}

std::string narrow(const std::wstring& w, UINT codepage) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(codepage, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(codepage, 0, w.c_str(), static_cast<int>(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}

class Lock {
public:
    explicit Lock(CRITICAL_SECTION* cs) : m_cs(cs) { EnterCriticalSection(m_cs); }
    ~Lock() { LeaveCriticalSection(m_cs); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION* m_cs;
};

}  // namespace

CSerialPortUtility::CSerialPortUtility() : CSerialPortUtility(false) {}

CSerialPortUtility::CSerialPortUtility(bool differential_counts)
    : m_latDegrees(0), m_lonDegrees(0), m_latMinutes(0), m_lonMinutes(0), m_latSeconds(0), m_lonSeconds(0),
      m_satellitesSmall(0), m_altitude(0), m_northSouth(0), m_eastWest(0), m_satellites(-1), m_fix(false),
      m_differentialCounts(differential_counts), m_fixedOnce(false) {
    InitializeCriticalSection(&m_lock);
    _notify_num = 300;
}

CSerialPortUtility::~CSerialPortUtility() {
    // The monitor thread uses the text buffer and the lock: stop it first.
    _thread_com::close_port();
    m_text.clear();
    DeleteCriticalSection(&m_lock);
}

bool CSerialPortUtility::fix_quality_accepted(const std::wstring& quality) const {
    if (quality == L"1") return true;
    return m_differentialCounts && (quality == L"2" || quality == L"3");
}

void CSerialPortUtility::on_receive() {
    char chunk[300];
    int n = read(chunk, sizeof chunk);
    if (n <= 0) return;
    std::wstring complete;
    {
        Lock lock(&m_lock);
        for (int i = 0; i < n; ++i) m_text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(chunk[i])));
        size_t last = m_text.rfind(L'$');
        if (last == std::wstring::npos) {
            m_text.clear();
            return;
        }
        // Everything before the last '$' is complete; the sentence that the
        // last '$' starts waits for the next chunk.
        complete = m_text.substr(0, last);
        m_text.erase(0, last);
        if (m_text.size() > kMaxPendingText) m_text.clear();
    }
    if (!complete.empty()) parse_buffer(complete);
}

void CSerialPortUtility::parse_buffer(std::wstring text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t next = text.find(L'$', start + 1);
        std::wstring piece = text.substr(start, next == std::wstring::npos ? std::wstring::npos : next - start);
        if (piece.compare(0, 6, L"$GNGGA") == 0 || piece.compare(0, 6, L"$GPGGA") == 0) parse_gga(piece);
        if (next == std::wstring::npos) break;
        start = next;
    }
}

bool CSerialPortUtility::parse_gga(std::wstring sentence) {
    std::printf("%s\n", narrow(sentence, CP_OEMCP).c_str());
    std::vector<std::wstring> f = split(sentence, L',');
    if (f.size() < 14) return false;

    GgaFix now;
    {
        Lock lock(&m_lock);
        if (!fix_quality_accepted(f[6])) {
            m_fix = false;
            std::printf("no\n");
            return false;
        }
        m_fix = true;
        m_fixedOnce = true;
        std::printf("yes\n");

        if (matches_coordinate(f[2], 4)) {
            m_latDegrees = static_cast<int>(std::wcstol(f[2].substr(0, 2).c_str(), nullptr, 10));
            double m = std::wcstod(f[2].substr(2).c_str(), nullptr);
            m_latMinutes = static_cast<int>(m);
            m_latSeconds = (m - m_latMinutes) * 60.0;
        }
        if (matches_coordinate(f[4], 5)) {
            m_lonDegrees = static_cast<int>(std::wcstol(f[4].substr(0, 3).c_str(), nullptr, 10));
            double m = std::wcstod(f[4].substr(3).c_str(), nullptr);
            m_lonMinutes = static_cast<int>(m);
            m_lonSeconds = (m - m_lonMinutes) * 60.0;
        }

        std::printf("satellite : ");
        std::printf("%s\n", narrow(f[7], CP_ACP).c_str());
        m_satellites = static_cast<int>(std::wcstol(f[7].c_str(), nullptr, 10));
        if (f[7].size() == 1 && f[7][0] >= L'0' && f[7][0] <= L'2') m_satellitesSmall = f[7][0] - L'0';

        m_altitude = std::wcstod(f[9].c_str(), nullptr);
        m_northSouth = f[3].empty() ? 0 : f[3][0];
        m_eastWest = f[5].empty() ? 0 : f[5][0];
        now = snapshot_locked();
    }
    std::printf("[%lf][%lf]", now.latitude, now.longitude);
    std::printf("[%c][%c]\n", static_cast<char>(now.north_south), static_cast<char>(now.east_west));
    return true;
}

GgaFix CSerialPortUtility::snapshot_locked() const {
    GgaFix s;
    s.fix = m_fix;
    s.fixed_once = m_fixedOnce;
    s.satellites = m_satellites;
    s.satellites_small = m_satellitesSmall;
    s.latitude_degrees = m_latDegrees;
    s.latitude_minutes = m_latMinutes;
    s.latitude_seconds = m_latSeconds;
    s.longitude_degrees = m_lonDegrees;
    s.longitude_minutes = m_lonMinutes;
    s.longitude_seconds = m_lonSeconds;
    s.altitude = m_altitude;
    s.north_south = m_northSouth;
    s.east_west = m_eastWest;
    s.latitude = (m_latDegrees == 400 || m_latMinutes == 400)
                     ? 400.0
                     : m_latMinutes / 60.0 + m_latDegrees + m_latSeconds / 60.0 / 60.0;
    s.longitude = (m_lonDegrees == 400 || m_lonMinutes == 400)
                      ? 400.0
                      : m_lonMinutes / 60.0 + m_lonDegrees + m_lonSeconds / 60.0 / 60.0;
    return s;
}

GgaFix CSerialPortUtility::snapshot() const {
    Lock lock(&m_lock);
    return snapshot_locked();
}

void CSerialPortUtility::reset_fix() {
    Lock lock(&m_lock);
    m_fix = false;
    m_fixedOnce = false;
    m_satellites = -1;
    m_text.clear();
}

std::wstring CSerialPortUtility::pending_text() const {
    Lock lock(&m_lock);
    return m_text;
}

int CSerialPortUtility::sendATCommand(const char* command, int length, const char* shown) {
    if (command == nullptr || length <= 0) return 0;
    if (shown != nullptr)
        std::printf("CSerialPortUtility::sendATCommand with at command as below\n %s \n", shown);
    else
        std::printf("CSerialPortUtility::sendATCommand with at command as below\n %.*s \n", length, command);
    return write(command, length);
}

bool CSerialPortUtility::waitATResponse(bool trace_answer) {
    char answer[260];
    std::memset(answer, 0, sizeof answer);
    int budget = 2000;
    for (;;) {
        int n = read(answer, sizeof answer);
        if (n <= 0) {
            Sleep(250);
            budget -= 250;
            if (budget <= 0) {
                std::printf("shake hand failed with time out \n");
                return false;
            }
            continue;
        }
        if (std::strstr(answer, "OK") != nullptr) {
            std::printf("shake hand OK\n");
            return true;
        }
        std::printf("shake hand fail with bufback as below \n %s \n", trace_answer ? answer : "(answer not shown)");
        return false;
    }
}
