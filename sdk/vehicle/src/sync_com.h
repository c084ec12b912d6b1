// _sync_com: the blocking (non-overlapped) serial port of the vehicle reader.
#pragma once

#include <serial_com.h>

class _sync_com : public _base_com {
public:
    _sync_com() = default;
    bool open_port() override;
    // One blocking write; the byte count written, or 0.
    int write(const char* data, int length);
    // Drops whatever is queued for reading.
    void clear_receive();
};
