/*
 * Collects the bytes of a GPS receiver into sentences, keeps the latest fix for other threads and
 * runs the send and wait steps of an AT dialogue. The monitor thread calls on_receive, which cuts
 * the stream at each '$' and hands complete text through parse_buffer to parse_gga; the result
 * lands in the fix members. m_lock guards those members and the pending text, and readers get
 * copies through snapshot or current_fix. The AT calls use the same port, so a dialogue has to
 * keep the monitor from taking its answers.
 */
#include "serial_port_utility.h"
#include "hwaccess/Trace.h"

#include "at_answer.h"

#include <cstdio>
#include <cstring>

using hwaccess::TraceBuffered;

namespace {

// Received text that waits for its sentence's end is bounded: an NMEA sentence
// has at most 82 characters, so a longer tail without a '$' is noise.
const size_t kMaxPendingText = 1024;

// The first call measures and the second converts. The length is passed explicitly, so no NUL is
// counted; an empty text or a failed conversion gives an empty string.
std::string narrow(const std::wstring& w, UINT codepage) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(codepage, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(codepage, 0, w.c_str(), static_cast<int>(w.size()), &out[0], n, nullptr, nullptr);
    return out;
}

// Holds the critical section for a scope, so early returns release it too. A copy would leave it
// twice, hence no copying.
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
      m_differentialCounts(differential_counts), m_fixedOnce(false), m_lastFixTick(0) {
    InitializeCriticalSection(&m_lock);
    // on_receive therefore runs once more than 300 bytes are queued.
    _notify_num = 300;
}

// The base destructor would stop the thread too late, as the members used by on_receive would
// already be destroyed.
CSerialPortUtility::~CSerialPortUtility() {
    // The monitor thread uses the text buffer and the lock: stop it first.
    _thread_com::close_port();
    m_text.clear();
    DeleteCriticalSection(&m_lock);
}

void CSerialPortUtility::on_receive() {
    char chunk[300];
    // Takes at most 299 bytes: of 301 queued, 2 stay for a later call.
    int n = read(chunk, sizeof chunk);
    if (n <= 0) return;
    std::wstring complete;
    {
        Lock lock(&m_lock);
        // The step through unsigned char keeps bytes above 0x7F positive: 0xE9 becomes 0x00E9 and
        // not 0xFFE9.
        for (int i = 0; i < n; ++i) m_text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(chunk[i])));
        size_t last = m_text.rfind(L'$');
        if (last == std::wstring::npos) {
            m_text.clear();
            return;
        }
        // Everything before the last '$' is complete; the sentence that the
        // last '$' starts waits for the next chunk.
        complete = m_text.substr(0, last);
        // From here m_text is empty or starts with '$'. With "$GPGGA,1" pending and "2\r\n$GP"
        // arriving, the first sentence is handed on and "$GP" stays.
        m_text.erase(0, last);
        if (m_text.size() > kMaxPendingText) m_text.clear();
    }
    // Parsed outside the lock, on a copy. It is empty when the chunk merely lengthened the pending
    // sentence.
    if (!complete.empty()) parse_buffer(complete);
}

void CSerialPortUtility::parse_buffer(std::wstring text) {
    size_t start = 0;
    while (start < text.size()) {
        // Searches from start + 1 to step over the piece's own '$'. Text ahead of the first '$'
        // becomes a piece too and fails the name test.
        size_t next = text.find(L'$', start + 1);
        std::wstring piece = text.substr(start, next == std::wstring::npos ? std::wstring::npos : next - start);
        if (piece.compare(0, 6, L"$GNGGA") == 0 || piece.compare(0, 6, L"$GPGGA") == 0) parse_gga(piece);
        if (next == std::wstring::npos) break;
        start = next;
    }
}

// Returns true for a stored fix alone. A damaged or cut-off sentence leaves the previous state as
// it was, while a readable report without a usable fix clears m_fix but keeps the last position
// and its tick.
bool CSerialPortUtility::parse_gga(std::wstring sentence) {
    TraceBuffered("%s\n", narrow(sentence, CP_OEMCP).c_str());
    GgaReading r;
    GgaVerdict verdict = parse_gga_sentence(sentence, m_differentialCounts, &r);
    switch (verdict) {
    case GgaVerdict::NotGga:
    case GgaVerdict::TooFewFields:
        return false;
    case GgaVerdict::TooLong:
    case GgaVerdict::BadChecksum:
        TraceBuffered("dropped: %s\n", gga_verdict_name(verdict));
        return false;
    case GgaVerdict::NoFix:
    case GgaVerdict::Unreadable: {
        Lock lock(&m_lock);
        m_fix = false;
        TraceBuffered("no\n");
        return false;
    }
    case GgaVerdict::Fixed:
        break;
    }

    GgaFix now;
    {
        Lock lock(&m_lock);
        m_fix = true;
        m_fixedOnce = true;
        m_lastFixTick = GetTickCount64();
        TraceBuffered("yes\n");
        m_latDegrees = r.latitude_degrees;
        m_latMinutes = r.latitude_minutes;
        m_latSeconds = r.latitude_seconds;
        m_lonDegrees = r.longitude_degrees;
        m_lonMinutes = r.longitude_minutes;
        m_lonSeconds = r.longitude_seconds;
        TraceBuffered("satellite : %s\n", narrow(r.satellites_text, CP_ACP).c_str());
        m_satellites = r.satellites;
        // A field such as "08" gives -1 here, and the earlier small value then stays.
        if (r.satellites_small >= 0) m_satellitesSmall = r.satellites_small;
        m_altitude = r.altitude;
        m_northSouth = r.north_south;
        m_eastWest = r.east_west;
        // Taken under the same lock as the stores, so the trace below shows exactly this fix.
        now = snapshot_locked();
    }
    TraceBuffered("[%lf][%lf]", now.latitude, now.longitude);
    TraceBuffered("[%c][%c]\n", static_cast<char>(now.north_south), static_cast<char>(now.east_west));
    return true;
}

// The caller must hold m_lock, or the copy could mix two fixes.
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
    // 48 degrees, 7 minutes and 2.28 seconds give 48.1173. The value carries no sign, so south and
    // west show in north_south and east_west alone.
    s.latitude = (m_latDegrees == 400 || m_latMinutes == 400)
                     ? 400.0
                     : m_latMinutes / 60.0 + m_latDegrees + m_latSeconds / 60.0 / 60.0;
    s.longitude = (m_lonDegrees == 400 || m_lonMinutes == 400)
                      ? 400.0
                      : m_lonMinutes / 60.0 + m_lonDegrees + m_lonSeconds / 60.0 / 60.0;
    s.fix_tick = m_lastFixTick;
    return s;
}

GgaFix CSerialPortUtility::snapshot() const {
    Lock lock(&m_lock);
    return snapshot_locked();
}

// Fills fix even when it returns false, so the caller can still show the last known position.
bool CSerialPortUtility::current_fix(GgaFix* fix, unsigned long max_age_ms) const {
    Lock lock(&m_lock);
    *fix = snapshot_locked();
    // The age counts from when the sentence was parsed here, not from the time it carries; an age
    // equal to max_age_ms still passes.
    return m_fix && m_fixedOnce && GetTickCount64() - m_lastFixTick <= max_age_ms;
}

// Leaves the old position values in place; the cleared flags are what make current_fix refuse
// them. The pending text goes too, so a sentence begun before the reset cannot complete after it.
void CSerialPortUtility::reset_fix() {
    Lock lock(&m_lock);
    m_fix = false;
    m_fixedOnce = false;
    m_lastFixTick = 0;
    m_satellites = -1;
    m_text.clear();
}

std::wstring CSerialPortUtility::pending_text() const {
    Lock lock(&m_lock);
    return m_text;
}

// shown replaces the command in the trace, for a command whose text should not appear there. The
// length bounds the print because command need not end in a NUL.
int CSerialPortUtility::sendATCommand(const char* command, int length, const char* shown) {
    if (command == nullptr || length <= 0) return 0;
    if (shown != nullptr)
        TraceBuffered("CSerialPortUtility::sendATCommand with at command as below\n %s \n", shown);
    else
        TraceBuffered("CSerialPortUtility::sendATCommand with at command as below\n %.*s \n", length, command);
    return write(command, length);
}

// The first read that brings bytes decides the result: true if they hold "OK", otherwise false
// without reading further.
bool CSerialPortUtility::waitATResponse(bool trace_answer) {
    char answer[260];
    std::memset(answer, 0, sizeof answer);
    int budget = 2000;
    for (;;) {
        int n = read(answer, sizeof answer);
        if (n <= 0) {
            if (m_wait)
                m_wait(250);
            else
                Sleep(250);
            // Counts the waits, not the clock: 2000 / 250 allows eight empty reads before the
            // time-out. m_wait, when set, takes the place of Sleep.
            budget -= 250;
            if (budget <= 0) {
                TraceBuffered("shake hand failed with time out \n");
                return false;
            }
            continue;
        }
        if (at_answer_ok(answer, static_cast<size_t>(n))) {
            TraceBuffered("shake hand OK\n");
            return true;
        }
        TraceBuffered("shake hand fail with bufback as below \n %s \n", trace_answer ? answer : "(answer not shown)");
        return false;
    }
}
