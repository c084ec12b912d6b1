// Test side of the port-I/O driver library: our own declarations of its four
// exports, and the EC transactions done byte by byte through them.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

extern "C" {
__declspec(dllimport) bool __stdcall InitializeWinIo();
__declspec(dllimport) void __stdcall ShutdownWinIo();
__declspec(dllimport) bool __stdcall GetPortVal(WORD wPortAddr, PDWORD pdwPortVal, BYTE bSize);
__declspec(dllimport) bool __stdcall SetPortVal(WORD wPortAddr, DWORD dwPortVal, BYTE bSize);
}

namespace porttest {

inline DWORD in(WORD port) {
    DWORD v = 0xDEADBEEF;
    EXPECT_TRUE(GetPortVal(port, &v, 1)) << "port 0x" << std::hex << port;
    return v;
}

inline void out(WORD port, DWORD value) { EXPECT_TRUE(SetPortVal(port, value, 1)) << "port 0x" << std::hex << port; }

inline DWORD status() { return in(0x6C); }

// The three transactions, each step checked against the status the
// libraries wait for.
inline DWORD ecRead(BYTE addr) {
    out(0x6C, 0x01);
    EXPECT_EQ(status(), 0x08u);
    out(0x68, addr);
    EXPECT_EQ(status(), 0x01u);
    return in(0x68);
}

inline void ecWrite(BYTE addr, BYTE value) {
    out(0x6C, 0x02);
    EXPECT_EQ(status(), 0x08u);
    out(0x68, addr);
    EXPECT_EQ(status(), 0x00u);
    out(0x68, value);
}

inline void ecCommand(BYTE code) {
    out(0x6C, 0x03);
    EXPECT_EQ(status(), 0x08u);
    out(0x68, code);
}

inline DWORD cmosRead(BYTE index) {
    out(0x72, index);
    return in(0x73);
}

inline void cmosWrite(BYTE index, BYTE value) {
    out(0x72, index);
    out(0x73, value);
}

}  // namespace porttest
