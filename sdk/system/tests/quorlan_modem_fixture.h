// Shared fixture of the wake-on-SMS tests: the simulated WWAN modem on COM2
// (sim/serial), the access-code setting in the registry, port checks.
#pragma once

#include "quorlan_test_support.h"

#include <serial_peer_control.h>

#include <string>
#include <vector>

namespace qtest {

constexpr int kModemResponse = static_cast<int>(0x80000005u);
constexpr int kComPortOpen = static_cast<int>(0x80010001u);

constexpr int kModemCom = 2;      // the simulated modem
constexpr int kSetupFailCom = 9;  // a device that opens but is no serial line (/dev/null)
constexpr int kAbsentCom = 8;     // no device at all

constexpr const wchar_t *kQuorlanKey = L"SOFTWARE\\TORVEX\\Quorlan";
constexpr const wchar_t *kAccessCodeValue = L"ModemAccessCode";

// The modem's behaviour at the start of every test; `extra` adds or overrides keys.
inline std::string ModemConfig(const std::string &extra = "") {
    std::string cfg = "{\"access_code\": \"K3R8\", \"wakehosten\": true, \"echo\": false, \"silent\": false, "
                      "\"answers\": {}, \"reset_ms\": 1000, \"smswake\": [false, \"\"], \"delay_ms\": 20";
    if (!extra.empty())
        cfg += ", " + extra;
    return cfg + "}";
}

inline void SetAccessCodeSetting(const std::wstring &code) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kQuorlanKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, kAccessCodeValue, 0, REG_SZ, reinterpret_cast<const BYTE *>(code.c_str()),
                             static_cast<DWORD>((code.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

inline void ClearAccessCodeSetting() { RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kQuorlanKey, kAccessCodeValue); }

// The number of handles this process holds, from the system's handle table.
// (Wine applies no share modes to serial devices, so a port left open cannot be
// seen by trying a second open; a handle left behind by a dialogue - its port,
// its events or its monitor thread - shows here.) 0 when the table is unavailable.
inline long OwnHandles() {
    struct Entry {
        USHORT pid, creatorBackTrace;
        UCHAR type, flags;
        USHORT handle;
        PVOID object;
        ACCESS_MASK access;
    };
    struct Table {
        ULONG count;
        Entry entries[1];
    };
    typedef LONG(NTAPI * QueryFn)(ULONG, PVOID, ULONG, PULONG);
    static QueryFn query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr)
        return 0;
    std::vector<char> buf(1 << 18);
    LONG status;
    ULONG need = 0;
    while ((status = query(16 /* SystemHandleInformation */, buf.data(), static_cast<ULONG>(buf.size()), &need)) ==
               static_cast<LONG>(0xC0000004L) &&
           buf.size() < (64u << 20))
        buf.resize(buf.size() * 2);
    if (status != 0)
        return 0;
    const Table *table = reinterpret_cast<const Table *>(buf.data());
    long n = 0;
    for (ULONG i = 0; i < table->count; ++i)
        if (table->entries[i].pid == static_cast<USHORT>(GetCurrentProcessId()))
            ++n;
    return n;
}

// Handles opened since construction and not closed again.
class HandleWatch {
public:
    HandleWatch() : before_(OwnHandles()) {}
    long Leaked() const { return OwnHandles() - before_; }

private:
    long before_;
};

// The access-code command as the modem receives it.
inline std::string EnterCnd(const std::string &code = "K3R8") { return "at!entercnd=\"" + code + "\"\r\n"; }

class ModemTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearAccessCodeSetting();
        ASSERT_TRUE(modem.available()) << modem.last_error();
        ASSERT_TRUE(modem.configure(ModemConfig())) << modem.last_error();
        // Let any answer of an earlier test drain before the log is cleared.
        Sleep(50);
        ASSERT_TRUE(modem.clear_received()) << modem.last_error();
        q.vPM_GSMSerialPortSet(kModemCom);
        q.vPM_GSMBaudRateSet(9600);
    }
    void TearDown() override { ClearAccessCodeSetting(); }

    void Configure(const std::string &extra) { ASSERT_TRUE(modem.configure(ModemConfig(extra))) << modem.last_error(); }

    SerialPeer modem{kModemCom};
    CQuorlan q;
};

}  // namespace qtest
