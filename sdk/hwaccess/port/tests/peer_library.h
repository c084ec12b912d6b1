// A second library with its own copy of the port access layer, standing in
// for another SDK library in the concurrency test.
#pragma once

#ifdef PEER_BUILD
#define PEER_API extern "C" __declspec(dllexport)
#else
#define PEER_API extern "C" __declspec(dllimport)
#endif

PEER_API bool PeerInitWinIo();
PEER_API void PeerUninitWinIo();
PEER_API int PeerReferenceCount();
// Read-modify-write of one EC byte through the peer's layer; returns the value written.
PEER_API unsigned PeerUpdateBits(unsigned address, unsigned mask, bool on);
PEER_API unsigned PeerReadECByte(unsigned address);
