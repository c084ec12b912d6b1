// vmsim verb "device": the SetupAPI devices of the simulated machine (modems,
// COM ports, WWAN adapters), listed, added and removed.
#include <windows.h>

#include <cstdio>
#include <string>

#include <simdevices/SimDevices.h>

#include "verbs.h"

namespace vmsim::tool {

namespace {

// The first call only measures, the second converts. As the length is passed explicitly, no
// terminator is counted: the three UTF-8 bytes of a euro sign give n = 1. A failed measurement
// gives an empty string.
std::wstring Wide(const std::string &text) {
    if (text.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

// Measures and then converts, like Wide. The last two arguments must be null, because
// WideCharToMultiByte rejects them for CP_UTF8.
std::string Narrow(const std::wstring &text) {
    if (text.empty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n,
                            nullptr, nullptr);
    return out;
}

// "modem", "ports", "net" or a "{...}" GUID text; empty when it is neither.
std::wstring ClassGuid(const std::string &word) {
    if (word == "modem")
        return simdev::kClassModem;
    if (word == "ports")
        return simdev::kClassPorts;
    if (word == "net")
        return simdev::kClassNet;
    // 38 is 32 hex digits, 4 hyphens and 2 braces. Only the length and the braces are checked, not
    // the digits.
    if (word.size() == 38 && word.front() == '{' && word.back() == '}')
        return Wide(word);
    return std::wstring();
}

// Turns a registry result into the exit code. The message goes to stderr, so stdout carries
// nothing but results.
int Report(long rc) {
    if (rc != 0) {
        std::fprintf(stderr, "vmsim: registry error %ld\n", rc);
        return 1;
    }
    return 0;
}

// Each form is chosen by its word and its argument count; whatever matches none falls through to
// the usage text at the end.
int deviceVerb(Args &a) {
    if (a.size() == 0)
        return usage(a);
    const std::string &op = a[0];
    if (op == "list" && a.size() == 1) {
        // One device a line: instance id, class, description, friendly name, port name.
        for (const simdev::Device &d : simdev::ListDevices())
            std::printf("%s\t%s\t%s\t%s\t%s\n", Narrow(d.InstanceId()).c_str(),
                        Narrow(d.classGuid).c_str(), Narrow(d.description).c_str(),
                        Narrow(d.friendlyName).c_str(), Narrow(d.portName).c_str());
        return 0;
    }
    if ((op == "modem" || op == "port") && (a.size() == 3 || a.size() == 4)) {
        std::wstring instance = a.size() == 4 ? Wide(a[3]) : L"0000";
        simdev::Device d = op == "modem" ? simdev::ModemDevice(Wide(a[1]), Wide(a[2]), instance)
                                         : simdev::PortDevice(Wide(a[1]), Wide(a[2]), instance);
        // The printed instance id has the form that "remove" takes.
        int rc = Report(simdev::AddDevice(d));
        if (rc == 0)
            std::printf("%s\n", Narrow(d.InstanceId()).c_str());
        return rc;
    }
    if (op == "add" && a.size() >= 6) {
        simdev::Device d;
        d.enumerator = Wide(a[1]);
        d.deviceId = Wide(a[2]);
        d.instance = Wide(a[3]);
        d.classGuid = ClassGuid(a[4]);
        d.description = Wide(a[5]);
        // Checked before anything is written, so an unknown class word leaves the registry
        // untouched.
        if (d.classGuid.empty())
            return usage(a);
        // Options come in pairs from index 6, and a last one without a value is a usage error.
        // --hwid adds to a list, while a repeated --friendly or --port overrides the earlier one.
        for (size_t i = 6; i < a.size(); i += 2) {
            if (i + 1 >= a.size())
                return usage(a);
            if (a[i] == "--friendly")
                d.friendlyName = Wide(a[i + 1]);
            else if (a[i] == "--port")
                d.portName = Wide(a[i + 1]);
            else if (a[i] == "--hwid")
                d.hardwareIds.push_back(Wide(a[i + 1]));
            else
                return usage(a);
        }
        return Report(simdev::AddDevice(d));
    }
    if (op == "remove" && a.size() == 2) {
        std::wstring id = Wide(a[1]);
        // USB\VID_1199\0000 has its backslashes at 3 and 12, so the middle part starts at 4 and is
        // 12 - 3 - 1 = 8 long. Any further backslashes stay in the device id. A single backslash
        // makes both positions equal and is refused.
        size_t first = id.find(L'\\');
        size_t last = id.rfind(L'\\');
        if (first == std::wstring::npos || last == first)
            return usage(a);
        return Report(simdev::RemoveDevice(id.substr(0, first), id.substr(first + 1, last - first - 1),
                                           id.substr(last + 1)));
    }
    return usage(a);
}

}  // namespace

// The text repeats by hand what deviceVerb parses, so a new form or option has to be added in both
// places.
VMSIM_VERB(device,
           "device list | modem <description> <COMn> [<instance>] | port <description> <COMn> "
           "[<instance>] | add <enumerator> <device-id> <instance> modem|ports|net|{class-guid} "
           "<description> [--friendly <text>] [--port <COMn>] [--hwid <id>]... | remove "
           "<enumerator>\\<device-id>\\<instance>",
           deviceVerb);

}  // namespace vmsim::tool
