/*
 * Opens the port for exclusive, blocking access, writes to it and empties its receive queue.
 * Opening again closes the old handle first. Writing drops unsent output if a line error is
 * pending, and does nothing on a closed port.
 */
#include "sync_com.h"

bool _sync_com::open_port() {
    if (is_open()) _base_com::close_port();
    _com_handle = CreateFileA(_com_str, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    return is_open();
}

int _sync_com::write(const char* data, int length) {
    if (!is_open() || data == nullptr || length <= 0) return 0;
    DWORD errors = 0;
    COMSTAT stat = {};
    if (ClearCommError(_com_handle, &errors, &stat) && errors) PurgeComm(_com_handle, PURGE_TXABORT | PURGE_TXCLEAR);
    DWORD done = 0;
    if (!WriteFile(_com_handle, data, static_cast<DWORD>(length), &done, nullptr)) return 0;
    return static_cast<int>(done);
}

void _sync_com::clear_receive() {
    if (is_open()) PurgeComm(_com_handle, PURGE_RXABORT | PURGE_RXCLEAR);
}
