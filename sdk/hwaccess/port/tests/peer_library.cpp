/*
 * Passes each exported call to the port layer linked into this module; start-up and shut-down
 * share one ready flag, so a shut-down gives back only what start-up took.
 */
#include "peer_library.h"

#include "hwaccess/LibraryFrame.h"

namespace {
bool g_ready = false;
}

PEER_API bool PeerInitWinIo() { return g_ready = CWinIOUtility::InitWinIo(); }
PEER_API void PeerUninitWinIo() { CWinIOUtility::UninitWinIo(g_ready); }
PEER_API int PeerReferenceCount() { return CWinIOUtility::ReferenceCount(); }
PEER_API unsigned PeerUpdateBits(unsigned address, unsigned mask, bool on) {
    return hwaccess::ECChangeByte(address, hwaccess::ECBits(mask, on));
}
PEER_API unsigned PeerReadECByte(unsigned address) { return CWinIOUtility::ReadECByte(address); }
