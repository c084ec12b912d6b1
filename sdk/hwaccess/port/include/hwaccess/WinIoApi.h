// Our declaration of the four exports of the WinIo port-I/O driver library
// (WinIo.dll). Every port access of the SDK libraries goes through these; the
// sizes used are always 1 (one byte).
#pragma once

#include <windows.h>

extern "C" {

// Starts the port-I/O driver for this process. false: the driver is unavailable.
__declspec(dllimport) bool __stdcall InitializeWinIo();
// Stops the driver. The SDK libraries never call it (the driver stays up until
// the process ends); declared for completeness.
__declspec(dllimport) void __stdcall ShutdownWinIo();
// Reads `size` bytes (1, 2 or 4) from `port` into *value.
__declspec(dllimport) bool __stdcall GetPortVal(WORD port, PDWORD value, BYTE size);
// Writes the low `size` bytes (1, 2 or 4) of `value` to `port`.
__declspec(dllimport) bool __stdcall SetPortVal(WORD port, DWORD value, BYTE size);

}
