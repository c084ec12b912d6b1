// CQuorlan: wake on SMS, the dialogue with the WWAN modem over its COM port.
//
// Every dialogue opens the modem port, enters the modem's extended command mode
// with the access code, sends its commands, checks each answer for "OK" and
// closes the port again before it returns, also when it fails.
//
// The access code is a setting of the device, not a constant of this library:
// the REG_SZ value ModemAccessCode under HKEY_LOCAL_MACHINE\SOFTWARE\TORVEX\Quorlan
// (1 to 16 letters and digits), read at the start of every dialogue. Without the
// value the modem's factory code K3R8 is used; a value that is present but not
// usable (wrong type, too long, other characters) stops the dialogue with
// 0x80000003 before the port is touched, so a mistyped setting is never sent.
//
// Neither the access code nor the wake string ever appears in a trace line: the
// commands that carry them are traced with the secret masked, and modem answers
// that may echo them are either masked or not shown.
#include "QuorlanOps.h"

#include "at_answer.h"
#include "serial_port_utility.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

constexpr const wchar_t *kSettingsKey = L"SOFTWARE\\TORVEX\\Quorlan";
constexpr const wchar_t *kAccessCodeValue = L"ModemAccessCode";
constexpr const char *kDefaultAccessCode = "K3R8";
constexpr size_t kMaxAccessCode = 16;

constexpr size_t kMaxWakeString = 9;   // the setter takes at most 9 characters
constexpr size_t kWakeStringOut = 8;   // the getter hands back at most 8

// What trace lines show in place of a secret (its length is not shown either).
constexpr const char *kMaskedCode = "****";
constexpr const char *kMaskedWakeString = "********";

constexpr const char *kCustomQuery = "at!custom?\r\n";
constexpr const char *kClearWakeHostEn = "at!custom=\"WAKEHOSTEN\",0\r\n";
constexpr const char *kReset = "at!reset\r\n";
constexpr const char *kSmsWakeQuery = "at!smswake?\r\n";

constexpr const char *kWrongResponse = "At cmd above send got wrong response!88\n";

constexpr DWORD kCommandSettleMs = 100;   // after the access code and custom commands
constexpr DWORD kSmsWakeSettleMs = 300;   // after the smswake commands
constexpr DWORD kModemRestartMs = 15000;  // the modem restarts after at!reset
constexpr int kAnswerBytes = 259;         // one answer read on the modem port

bool IsLetterOrDigit(unsigned c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The access code from the device's setting. False when the value is present but
// unusable; the code is then not sent anywhere.
bool ModemAccessCode(std::string *code) {
    wchar_t text[kMaxAccessCode + 2] = {};
    DWORD size = sizeof text;
    LONG rc = RegGetValueW(HKEY_LOCAL_MACHINE, kSettingsKey, kAccessCodeValue, RRF_RT_REG_SZ, nullptr, text, &size);
    if (rc == ERROR_FILE_NOT_FOUND) {
        *code = kDefaultAccessCode;
        return true;
    }
    code->clear();
    if (rc == ERROR_SUCCESS) {
        size_t n = wcsnlen(text, kMaxAccessCode + 1);
        bool usable = n >= 1 && n <= kMaxAccessCode;
        for (size_t i = 0; usable && i < n; ++i)
            usable = IsLetterOrDigit(text[i]);
        if (usable) {
            for (size_t i = 0; i < n; ++i)
                code->push_back(static_cast<char>(text[i]));
            return true;
        }
    }
    quorlan::Trace("The modem access code setting (HKLM\\%ls, value %ls) is not 1 to %u letters and digits; "
                   "the modem dialogue is not started\n",
                   kSettingsKey, kAccessCodeValue, static_cast<unsigned>(kMaxAccessCode));
    return false;
}

// A wake string the modem command can carry: 1 to 9 letters and digits, so that
// nothing in it can end the command and start another.
bool ValidWakeString(const char *s) {
    if (s == nullptr)
        return false;
    size_t n = 0;
    for (; s[n] != '\0'; ++n)
        if (n >= kMaxWakeString || !IsLetterOrDigit(static_cast<unsigned char>(s[n])))
            return false;
    return n >= 1;
}

std::string EnterCommand(const std::string &code) { return "at!entercnd=\"" + code + "\"\r\n"; }
std::string EnterCommandShown() { return EnterCommand(kMaskedCode); }

// `text` with every occurrence of `secret` (any letter case) replaced by the mask.
std::string Masked(std::string text, const std::string &secret, const char *mask) {
    if (secret.empty())
        return text;
    auto upperCase = [](std::string s) {
        for (char &c : s)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    std::string upper = upperCase(text), key = upperCase(secret);
    size_t at = 0;
    while ((at = upper.find(key, at)) != std::string::npos) {
        text.replace(at, key.size(), mask);
        upper.replace(at, key.size(), mask);
        at += std::strlen(mask);
    }
    return text;
}

// Sends one command on the modem port, lets the modem answer and waits for "OK".
// `shown` is what the trace shows of the command (nullptr: the command itself);
// traceAnswer = false keeps an answer that may echo a secret out of the trace.
bool Exchange(CSerialPortUtility &port, const std::string &command, const char *shown, DWORD settleMs,
              bool traceAnswer) {
    port.sendATCommand(command.data(), static_cast<int>(command.size()), shown);
    hwaccess::KickingWait(settleMs);
    return port.waitATResponse(traceAnswer);
}

// The answer to a query on the modem port, read after the settle time. A modem
// that sends its answer in pieces is read on (250 ms steps, 2 s at most) until
// the answer ends with its final "OK" or "ERROR" line; at most 259 bytes.
std::string ReadAnswer(CSerialPortUtility &port) {
    std::string answer;
    int budget = 2000;
    for (;;) {
        char chunk[kAnswerBytes + 1] = {};
        int room = kAnswerBytes - static_cast<int>(answer.size());
        int n = room > 0 ? port.read(chunk, room + 1) : 0;
        if (n > 0)
            answer.append(chunk, static_cast<size_t>(n));
        if (room <= 0 || at_answer_complete(answer))
            return answer;
        if (budget <= 0)
            return answer;
        hwaccess::KickingWait(250);
        budget -= 250;
    }
}

}  // namespace

void CQuorlan::vPM_GSMSerialPortSet(int port) { m_modemComPort = port; }

void CQuorlan::vPM_GSMBaudRateSet(int baud) { m_modemBaudRate = baud; }

void CQuorlan::initGSM() {
    // A port object left from an earlier dialogue is never leaked or reused.
    uninitGSM();
    m_pModemPort = new (std::nothrow) CSerialPortUtility;
    if (m_pModemPort == nullptr)
        return;
    m_pModemPort->set_wait_function(&hwaccess::KickingWait);
    bool ready = false;
    if (m_modemComPort >= 1 && m_modemComPort <= 1024) {
        m_pModemPort->set_port(m_modemComPort);
        ready = m_pModemPort->open_port() && m_pModemPort->setup_port() && m_pModemPort->set_state(m_modemBaudRate);
    }
    if (ready) {
        // The dialogue reads the modem's answers itself: the port's monitor must
        // not take them (a long answer would otherwise be parsed away as GPS text).
        m_pModemPort->pause_receive(true);
        m_modemPortOpen = true;
        return;
    }
    // Nothing is left open: a port that opened but could not be set up is closed.
    m_pModemPort->close_port();
    delete m_pModemPort;
    m_pModemPort = nullptr;
}

void CQuorlan::uninitGSM() {
    // Also the close on failure of every dialogue.
    m_modemPortOpen = false;
    if (m_pModemPort != nullptr) {
        m_pModemPort->close_port();
        delete m_pModemPort;
        m_pModemPort = nullptr;
    }
}

int CQuorlan::vWU_WakeOnSMSStringCheck(int *ready) {
    if (ready == nullptr)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *ready = 0;
    std::string code;
    if (!ModemAccessCode(&code))
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    if (m_modemComPort < 1 || m_modemComPort > 1024)
        return CQuorlanOps::Fail(*this, ERR_COM_PORT_OPEN);

    // A blocking handle of its own: each read returns after at most 500 ms.
    char name[24];
    std::snprintf(name, sizeof name, "\\\\.\\COM%d", m_modemComPort);
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return CQuorlanOps::Fail(*this, ERR_COM_PORT_OPEN);
    DCB dcb = {};
    dcb.DCBlength = sizeof dcb;
    COMMTIMEOUTS timeouts = {};
    bool setUp = GetCommState(h, &dcb) != FALSE;
    if (setUp) {
        dcb.BaudRate = static_cast<DWORD>(m_modemBaudRate);
        dcb.ByteSize = 8;
        dcb.Parity = NOPARITY;
        dcb.StopBits = ONESTOPBIT;
        setUp = SetCommState(h, &dcb) != FALSE && GetCommTimeouts(h, &timeouts) != FALSE;
    }
    if (setUp) {
        timeouts.ReadIntervalTimeout = 0;
        timeouts.ReadTotalTimeoutMultiplier = 0;
        timeouts.ReadTotalTimeoutConstant = 500;
        timeouts.WriteTotalTimeoutMultiplier = 0;
        timeouts.WriteTotalTimeoutConstant = 500;
        setUp = SetCommTimeouts(h, &timeouts) != FALSE;
    }
    if (!setUp) {
        CloseHandle(h);
        return CQuorlanOps::Fail(*this, ERR_COM_PORT_OPEN);
    }

    char answer[512];
    auto ask = [&](const std::string &command, const std::string &shown) {
        quorlan::Trace("Send AT command: %s\n", shown.c_str());
        DWORD n = 0;
        WriteFile(h, command.data(), static_cast<DWORD>(command.size()), &n, nullptr);
        hwaccess::KickingWait(kCommandSettleMs);
        std::memset(answer, 0, sizeof answer);
        n = 0;
        if (!ReadFile(h, answer, sizeof answer - 1, &n, nullptr))
            n = 0;
        answer[n < sizeof answer ? n : sizeof answer - 1] = '\0';
        if (!at_answer_ok(answer, sizeof answer))
            return false;
        quorlan::Trace("shake hand OK\n");
        return true;
    };

    bool answered = ask(EnterCommand(code), EnterCommandShown()) && ask(kCustomQuery, kCustomQuery);
    if (!answered) {
        // The modem may echo the command: the access code is masked in the answer.
        quorlan::Trace("shake hand fail with bufback as below \n %s \n", Masked(answer, code, kMaskedCode).c_str());
        quorlan::TraceText(kWrongResponse);
        CloseHandle(h);
        return CQuorlanOps::Fail(*this, ERR_MODEM_RESPONSE);
    }
    *ready = at_answer_lists_wake_host(answer, sizeof answer) ? 0 : 1;
    CloseHandle(h);
    return 1;
}

int CQuorlan::vWU_WakeOnSMSStringInit() {
    std::string code;
    if (!ModemAccessCode(&code))
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    initGSM();
    if (!m_modemPortOpen)
        return CQuorlanOps::Fail(*this, ERR_COM_PORT_OPEN);
    CSerialPortUtility &port = *m_pModemPort;
    if (!Exchange(port, EnterCommand(code), EnterCommandShown().c_str(), kCommandSettleMs, false) ||
        !Exchange(port, kClearWakeHostEn, nullptr, kCommandSettleMs, true)) {
        quorlan::TraceText(kWrongResponse);
        uninitGSM();
        return CQuorlanOps::Fail(*this, ERR_MODEM_RESPONSE);
    }
    port.sendATCommand(kReset, static_cast<int>(std::strlen(kReset)));
    hwaccess::KickingWait(kModemRestartMs);
    uninitGSM();
    return 1;
}

int CQuorlan::vWU_WakeOnSMSStringSet(char *wakeString) {
    // Checked before the port is opened: a rejected string causes no modem traffic.
    if (!ValidWakeString(wakeString)) {
        quorlan::Trace("vWU_WakeOnSMSStringSet: the wake string must be 1 to %u letters or digits\n",
                       static_cast<unsigned>(kMaxWakeString));
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    }
    std::string code;
    if (!ModemAccessCode(&code))
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    initGSM();
    if (!m_modemPortOpen)
        return CQuorlanOps::Fail(*this, ERR_COM_PORT_OPEN);
    CSerialPortUtility &port = *m_pModemPort;

    char command[101];
    std::snprintf(command, sizeof command, "at!smswake=1,%s\r\n", wakeString);
    std::string shown = std::string("at!smswake=1,") + kMaskedWakeString + "\r\n";
    if (!Exchange(port, EnterCommand(code), EnterCommandShown().c_str(), kCommandSettleMs, false) ||
        !Exchange(port, command, shown.c_str(), kSmsWakeSettleMs, false)) {
        SecureZeroMemory(command, sizeof command);
        quorlan::TraceText(kWrongResponse);
        uninitGSM();
        return CQuorlanOps::Fail(*this, ERR_MODEM_RESPONSE);
    }
    SecureZeroMemory(command, sizeof command);

    // Every command was answered with OK; the query's answer only goes to the trace
    // as whether the modem now reports the string (never the string itself).
    port.sendATCommand(kSmsWakeQuery, static_cast<int>(std::strlen(kSmsWakeQuery)));
    hwaccess::KickingWait(kSmsWakeSettleMs);
    std::string answer = ReadAnswer(port);
    bool confirmed = at_sms_wake_shows(answer, wakeString);
    if (!answer.empty())
        SecureZeroMemory(&answer[0], answer.size());
    quorlan::Trace(confirmed ? "The modem reports the new wake string\n"
                             : "The modem's answer does not show the new wake string yet\n");
    uninitGSM();
    return 1;
}

int CQuorlan::vWU_WakeOnSMSStringGet(char *out) {
    if (out == nullptr)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    std::string code;
    if (!ModemAccessCode(&code))
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    initGSM();
    if (!m_modemPortOpen)
        return CQuorlanOps::Fail(*this, ERR_COM_PORT_OPEN);
    CSerialPortUtility &port = *m_pModemPort;
    if (!Exchange(port, EnterCommand(code), EnterCommandShown().c_str(), kCommandSettleMs, false)) {
        quorlan::TraceText(kWrongResponse);
        uninitGSM();
        return CQuorlanOps::Fail(*this, ERR_MODEM_RESPONSE);
    }
    port.sendATCommand(kSmsWakeQuery, static_cast<int>(std::strlen(kSmsWakeQuery)));
    hwaccess::KickingWait(kSmsWakeSettleMs);
    std::string answer = ReadAnswer(port);

    size_t from = 0, n = 0;
    if (!at_sms_wake_string(answer, kWakeStringOut, &from, &n)) {
        // Not a modem fault (wake on SMS is simply off, or the answer is not
        // understood): no code is recorded. The answer is not shown: in a form
        // not understood here it could still carry the wake string.
        quorlan::Trace("CHECK SMS string failed with fail string as below \n %s \n", "(answer not shown)");
        uninitGSM();
        return 0;
    }
    // At most 8 characters of the string are handed back.
    quorlan::Trace("success get SMS string with below string \n %s \n", kMaskedWakeString);
    std::memset(out, 0, kWakeStringOut + 1);
    if (n > 0)
        std::memcpy(out, answer.data() + from, n);
    SecureZeroMemory(&answer[0], answer.size());  // not empty: it holds "Enabled"
    uninitGSM();
    return 1;
}
