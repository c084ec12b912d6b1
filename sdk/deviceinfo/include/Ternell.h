// Ternell: device information. Which computer this is (model number from the
// BIOS version), its BIOS, EC firmware and board version texts, the customer
// code, and on which COM port a serial device sits.
#pragma once

#include <windows.h>

#include <string>

#ifdef TERNELL_BUILD
#define TERNELL_API __declspec(dllexport)
#else
#define TERNELL_API __declspec(dllimport)
#endif

class TERNELL_API CTernell {
public:
    // Model number derived from the first three characters of the BIOS version.
    enum ModelType {
        MODEL_UNKNOWN = 0,
        MODEL_1 = 1,  // "JQD"
        MODEL_2 = 2,  // "JQF"
        MODEL_3 = 3,  // "KQC"
        MODEL_4 = 4,  // "KQD"
        MODEL_5 = 5,  // "KQG"
        MODEL_6 = 6,  // "JVA"
        MODEL_7 = 7,  // "JZB"
        MODEL_8 = 8,  // "KYB"
    };

    // Text outputs hold up to this many wide characters including the
    // terminating zero; a longer value is cut.
    static constexpr int kTextChars = 2048;

    // Starts port I/O; m_winIoReady tells whether it came up.
    CTernell();
    // A copy holds its own port-I/O reference when the source has one.
    CTernell(const CTernell &other);
    ~CTernell();
    CTernell &operator=(const CTernell &other);

    // Starts port I/O again (one more reference); returns true.
    bool Initialize();
    // Gives this object's reference back (if it has one); returns true.
    bool Uninitialize();
    // Code of the most recent failure (0 before any).
    int getLastErrorNumber();

    // Model number from the BIOS-version prefix; needs no port I/O.
    ModelType vDI_ModelType();
    // BIOS version text into a buffer of kTextChars wide characters; an
    // unreadable value gives an empty text. 1; 0 with ERR_INVALID_ARGUMENT
    // for a null buffer.
    int vDI_BIOSVersion(wchar_t *buffer);
    // Characters 5 and 6 of the BIOS version (one if it has exactly six,
    // empty if shorter). Always 1.
    int vDI_CustomerID(std::wstring &customerId);
    // EC firmware version as four lower-case hex digits, major then minor
    // ("010a"), from the registry. 1; 0 with ERR_INVALID_ARGUMENT for null.
    int vDI_ECVersion(wchar_t *buffer);
    // EC firmware version bytes: from EC RAM 0xFE/0xFF when port I/O is ready,
    // otherwise from the registry. 1; 0 with ERR_INVALID_ARGUMENT for null, or
    // with ERR_PORT_IO_NOT_READY when the EC is held by another user too long.
    int vDI_ECVersionNumber(unsigned char *major, unsigned char *minor);
    // Board version text ("SystemSKU" on models 7 and 8, "BaseBoardVersion"
    // otherwise). 1; 0 with ERR_INVALID_ARGUMENT for a null buffer.
    int vDI_SystemPCBVersion(wchar_t *buffer);
    // COM-port number of the device with this description, or -1 (also -1
    // with ERR_INVALID_ARGUMENT for a null description).
    int vDI_ModuleSerialPortNumber(wchar_t *description);

private:
    int vDI_BIOSVersionString(std::wstring &biosVersion);
    bool FindDeviceComPort(const GUID *deviceClass, bool interfaces, wchar_t *description,
                           std::wstring &portName);

    int m_lastError;
    bool m_winIoReady;
};
