// CQuorlan: COM1 supply voltage, COM2 line mode and the Super I/O RS-485 bits.
#include "QuorlanOps.h"

#include <cstdio>
#include <cstdlib>

namespace ec = hwaccess::ec;
namespace port = hwaccess::port;
namespace sio = hwaccess::sio;

namespace {

// COM1 supply byte as volts: lowest set bit 1 is 5 V, bit 2 is 12 V, anything else 0.
unsigned char DecodeCom1(unsigned value) {
    switch (quorlan::LowestSetBit(value, 8)) {
    case 1: return 5;
    case 2: return 12;
    default: return 0;
    }
}

// COM2 mode bits 0-2 as the line mode.
CQuorlan::ECOM2Type DecodeCom2(unsigned value) {
    // Exactly one mode bit must be set: 4 gives RS-485, while a mix such as 3 or 5 matches no case
    // and counts as COM2_TYPE_NONE.
    switch (value & ec::COM2_MODE_MASK) {
    case 1: return CQuorlan::COM2_TYPE_RS232;
    case 2: return CQuorlan::COM2_TYPE_RS422;
    case 4: return CQuorlan::COM2_TYPE_RS485;
    default: return CQuorlan::COM2_TYPE_NONE;
    }
}

// Super I/O configuration access, each port access a locked single-port operation.
void SioEnter() {
    // Opens configuration mode with the same key written twice to the index port; each caller
    // pairs this with SioLeave once its register accesses are finished.
    CWinIOUtility::WritePortLocked(port::SIO_INDEX, 0x77);
    CWinIOUtility::WritePortLocked(port::SIO_INDEX, 0x77);
}
void SioLeave() { CWinIOUtility::WritePortLocked(port::SIO_INDEX, 0xAA); }
// The index port chooses the register that the data port then exposes, so the index write has to
// come first.
unsigned SioRead(unsigned reg) {
    CWinIOUtility::WritePortLocked(port::SIO_INDEX, reg);
    return CWinIOUtility::ReadPortLocked(port::SIO_DATA);
}
void SioWrite(unsigned reg, unsigned value) {
    CWinIOUtility::WritePortLocked(port::SIO_INDEX, reg);
    CWinIOUtility::WritePortLocked(port::SIO_DATA, value);
}
// RS485_CONTROL is reached through the selected logical device, so callers select UART1 after
// SioEnter and before they touch that register.
void SioSelectUart1() { SioWrite(sio::LOGICAL_DEVICE_SELECT, sio::LDN_UART1); }

}  // namespace

int CQuorlan::vIO_COM1VoltageSet(unsigned char volts) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    // Only a supply the port has is written: anything else is refused before the
    // current supply is touched.
    unsigned bit;
    // The supply is written as a single set bit: 0 V becomes 0x01, 5 V becomes 0x02 and 12 V
    // becomes 0x04.
    switch (volts) {
    case 0: bit = 0; break;
    case 5: bit = 1; break;
    case 12: bit = 2; break;
    default: return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    }
    // The check compares decoded volts, not raw bytes: for 12 V the byte 0x04 is written, and a
    // read-back whose lowest set bit is 2 decodes to 12 and matches.
    return hwaccess::ECSwitchVerified(CQuorlanOps::Ready(*this), CQuorlanOps::LastError(*this), ec::COM1_SUPPLY,
                                      hwaccess::ECByte(1u << bit), {},
                                      [volts](unsigned readBack, unsigned) { return DecodeCom1(readBack) == volts; });
}

int CQuorlan::vIO_COM1VoltageGet(unsigned char *volts) {
    if (!volts)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *volts = 0;
    if (!CQuorlanOps::Guard(*this))
        return 0;
    unsigned supply = CWinIOUtility::ReadECByte(ec::COM1_SUPPLY);
    // The outcome of the read is checked before the byte is decoded, so a failed read leaves
    // *volts at 0.
    if (!CQuorlanOps::Done(*this))
        return 0;
    *volts = DecodeCom1(supply);
    return 1;
}

int CQuorlan::vIO_COM2TypeSet(ECOM2Type type) {
    if (!CQuorlanOps::Guard(*this))
        return 0;
    unsigned command;
    switch (type) {
    case COM2_TYPE_NONE: command = hwaccess::eccmd::COM2_NONE; break;
    case COM2_TYPE_RS232: command = hwaccess::eccmd::COM2_RS232; break;
    case COM2_TYPE_RS422: command = hwaccess::eccmd::COM2_RS422; break;
    case COM2_TYPE_RS485: command = hwaccess::eccmd::COM2_RS485; break;
    default:
        // A mode the port does not have is refused before COM2 is switched off.
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    }
    // The Super I/O bits are set before the mode command goes out, and only when the chip ID
    // matches. RS-232 and RS-422 clear them, RS-485 sets them, and switching COM2 off leaves them
    // as they are.
    if (type != COM2_TYPE_NONE && SIO16AVersionCheck() == 1)
        SwitchRS485Support(type == COM2_TYPE_RS485 ? 1 : 0);
    CWinIOUtility::SendECCommand(command);
    if (!CQuorlanOps::Done(*this))
        return 0;  // nothing written: no read-back to wait for
    hwaccess::KickingWait(hwaccess::kReadBackDelayMs);
    unsigned readBack = CWinIOUtility::ReadECByte(ec::COM2_MODE);
    if (!CQuorlanOps::Done(*this))
        return 0;
    // An RS-485 request passes only if the masked mode bits read back as 4.
    if (DecodeCom2(readBack) != type)
        return CQuorlanOps::Fail(*this, ERR_READBACK_MISMATCH);
    return 1;
}

int CQuorlan::vIO_COM2TypeGet(ECOM2Type *type) {
    if (!type)
        return CQuorlanOps::Fail(*this, ERR_INVALID_ARGUMENT);
    *type = COM2_TYPE_NONE;
    if (!CQuorlanOps::Guard(*this))
        return 0;
    unsigned mode = CWinIOUtility::ReadECByte(ec::COM2_MODE);
    if (!CQuorlanOps::Done(*this))
        return 0;
    *type = DecodeCom2(mode);
    return 1;
}

// Returns 1 only when both ID bytes match. Configuration mode is left before the comparison, so it
// is closed on either result.
int CQuorlan::SIO16AVersionCheck() {
    SioEnter();
    unsigned high = SioRead(sio::CHIP_ID_HI);
    unsigned low = SioRead(sio::CHIP_ID_LO);
    SioLeave();
    return (high == sio::CHIP_ID_HI_VALUE && low == sio::CHIP_ID_LO_VALUE) ? 1 : 0;
}

// Read-modify-write of RS485_CONTROL that changes only RS485_BITS. The chip is not identified
// here; vIO_COM2TypeSet does that before calling.
void CQuorlan::SwitchRS485Support(int on) {
    SioEnter();
    SioSelectUart1();
    unsigned value = SioRead(sio::RS485_CONTROL);
    if (on) {
        quorlan::Trace("0xf0 = 0x%x with rs485 enabled\n", value);
        value |= sio::RS485_BITS;
    } else {
        quorlan::Trace("0xf0 = 0x%x with RS485 disabled\n", value);
        // The complement also sets the bits above the lowest eight; the 0xFF mask keeps the result
        // within one register byte.
        value &= ~sio::RS485_BITS & 0xFFu;
    }
    SioWrite(sio::RS485_CONTROL, value);
    // The second read serves the trace only; callers get no result from it.
    unsigned after = SioRead(sio::RS485_CONTROL);
    quorlan::Trace(on ? "0xf0 = 0x%x with RS485 after enabled\n" : "0xf0 = 0x%x with RS485 after disabled\n", after);
    SioLeave();
}

void CQuorlan::test() {
    for (;;) {
        quorlan::Trace("1: SIO16A enable\n");
        quorlan::Trace("2: SIO16A disable\n");
        quorlan::Trace("3: SIO16A status\n");
        quorlan::Trace("0: exit\n");
        int choice = -1;
        int got = std::scanf("%d", &choice);
        if (got == EOF)
            return;  // no more input: leave the menu instead of spinning on it
        if (got != 1) {
            int c;
            // Input such as "abc" makes scanf return 0 and stays unread; without discarding the
            // rest of the line, the next scanf would stop at the same text again.
            while ((c = std::getchar()) != '\n' && c != EOF) {
            }
            continue;
        }
        switch (choice) {
        case 1: SwitchRS485Support(1); break;
        case 2: SwitchRS485Support(0); break;
        case 3:
            SioEnter();
            SioSelectUart1();
            quorlan::Trace("0xf0 = 0x%x\n", SioRead(sio::RS485_CONTROL));
            SioLeave();
            break;
        // Choice 0 ends the whole process, whereas end of input only returns to the caller.
        case 0: std::exit(0);
        default: break;
        }
    }
}
