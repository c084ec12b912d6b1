/*
 * Opens a COM port by number, moves bytes through it with overlapped calls and, in the last class,
 * watches its receive queue from a thread. set_port comes before open_port, which uses the name it
 * builds; setup_port and set_state come after, as both refuse a closed port. The layers share
 * _com_handle: INVALID_HANDLE_VALUE means closed, and each close puts it back so that a later
 * destructor does not close it again. The monitor thread lives from open_port to close_port and
 * reports through on_receive.
 */
#include "serial_com.h"

#include <cstdio>
#include <cstring>

// ---------------------------------------------------------------- _base_com

_base_com::_base_com() : _port(0), _com_handle(INVALID_HANDLE_VALUE) {
    std::memset(_com_str, 0, sizeof _com_str);
    std::memset(&_dcb, 0, sizeof _dcb);
    _dcb.DCBlength = sizeof(DCB);
    std::memset(&_co, 0, sizeof _co);
}

_base_com::~_base_com() {
    if (_com_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(_com_handle);
        _com_handle = INVALID_HANDLE_VALUE;
    }
}

void _base_com::set_port(int n) {
    _port = n;
    std::snprintf(_com_str, sizeof _com_str, "\\\\.\\COM%d", n);
}

bool _base_com::setup_port() {
    if (!is_open()) return false;
    if (!SetupComm(_com_handle, 8192, 8192)) return false;
    if (!GetCommTimeouts(_com_handle, &_co)) return false;
    // MAXDWORD here with both read totals at 0 makes a read return at once with what is already
    // queued.
    _co.ReadIntervalTimeout = MAXDWORD;
    _co.ReadTotalTimeoutMultiplier = 0;
    _co.ReadTotalTimeoutConstant = 0;
    _co.WriteTotalTimeoutMultiplier = 0;
    // The multiplier is 0, so a write has 2 seconds whatever its length; write() builds its own
    // wait on this value.
    _co.WriteTotalTimeoutConstant = 2000;
    if (!SetCommTimeouts(_com_handle, &_co)) return false;
    return PurgeComm(_com_handle, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR) != FALSE;
}

bool _base_com::set_state(int baud) {
    if (!is_open()) return false;
    // Fills the whole of _dcb, so the changes below must come after it.
    if (!GetCommState(_com_handle, &_dcb)) return false;
    _dcb.BaudRate = static_cast<DWORD>(baud);
    _dcb.ByteSize = 8;
    _dcb.Parity = NOPARITY;
    _dcb.StopBits = ONESTOPBIT;
    return SetCommState(_com_handle, &_dcb) == 1;
}

int _base_com::close_port() {
    if (!is_open()) return 0;
    CloseHandle(_com_handle);
    _com_handle = INVALID_HANDLE_VALUE;
    return 1;
}

// ---------------------------------------------------------------- _asyn_com

_asyn_com::_asyn_com() {
    std::memset(&_wo, 0, sizeof _wo);
    // A manual-reset event stays set once the write is done, so both waits in write() can see it.
    _wo.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

_asyn_com::~_asyn_com() {
    if (_com_handle != INVALID_HANDLE_VALUE) {
        CloseHandle(_com_handle);
        _com_handle = INVALID_HANDLE_VALUE;
    }
    if (_wo.hEvent) CloseHandle(_wo.hEvent);
}

bool _asyn_com::open_port() {
    // The call is virtual: for a _thread_com it also stops the monitor thread before the handle
    // goes.
    if (is_open()) close_port();
    _com_handle = CreateFileA(_com_str, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    return is_open();
}

int _asyn_com::read(char* buffer, int size) {
    if (!is_open() || buffer == nullptr || size <= 0) return 0;
    buffer[0] = 0;
    DWORD errors = 0;
    COMSTAT stat = {};
    // A line error drops everything queued, since the bytes around it may be damaged, and the
    // caller sees 0 as for an empty queue.
    if (ClearCommError(_com_handle, &errors, &stat) && errors) {
        PurgeComm(_com_handle, PURGE_RXABORT | PURGE_RXCLEAR);
        return 0;
    }
    if (stat.cbInQue == 0) return 0;
    // One byte is kept for the NUL: with 500 bytes queued and a buffer of 300, 299 are read and
    // 201 stay queued.
    DWORD want = static_cast<DWORD>(size - 1);
    if (stat.cbInQue < want) want = stat.cbInQue;
    if (want == 0) return 0;

    // An OVERLAPPED of this call's own: the monitor thread and the owner may
    // read at the same time, and a shared one would mix up their results.
    OVERLAPPED ro = {};
    ro.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (ro.hEvent == NULL) return 0;
    DWORD got = 0;
    if (!ReadFile(_com_handle, buffer, want, &got, &ro)) {
        if (GetLastError() != ERROR_IO_PENDING) {
            CloseHandle(ro.hEvent);
            buffer[0] = 0;
            return 0;
        }
        if (!GetOverlappedResult(_com_handle, &ro, &got, FALSE)) {
            // Still running: stop it and wait until the system has let go of
            // the buffer, so nothing lands in it after we return.
            CancelIoEx(_com_handle, &ro);
            got = 0;
            GetOverlappedResult(_com_handle, &ro, &got, TRUE);
        }
    }
    CloseHandle(ro.hEvent);
    if (got > want) got = want;
    buffer[got] = 0;
    return static_cast<int>(got);
}

// Uses the one _wo of the object, so two writes must not run at the same time. A line error found
// first clears the output still waiting, and the new data is then written all the same.
int _asyn_com::write(const void* data, int length) {
    if (!is_open() || data == nullptr || length <= 0) return 0;
    DWORD errors = 0;
    COMSTAT stat = {};
    if (ClearCommError(_com_handle, &errors, &stat) && errors)
        PurgeComm(_com_handle, PURGE_TXABORT | PURGE_TXCLEAR);

    DWORD done = 0;
    ResetEvent(_wo.hEvent);
    if (WriteFile(_com_handle, data, static_cast<DWORD>(length), &done, &_wo)) return static_cast<int>(done);
    if (GetLastError() != ERROR_IO_PENDING) return 0;
    // The caller's data must outlive the write: wait for it, bounded by the
    // write time-out (2 s) and a margin; past that cancel and wait for the cancel.
    if (WaitForSingleObject(_wo.hEvent, 3000) != WAIT_OBJECT_0) CancelIoEx(_com_handle, &_wo);
    done = 0;
    // Waits without limit, which ends because the write has either finished or been cancelled; a
    // write cut short can return less than length.
    if (!GetOverlappedResult(_com_handle, &_wo, &done, TRUE)) return static_cast<int>(done);
    return static_cast<int>(done);
}

// ---------------------------------------------------------------- _thread_com

_thread_com::_thread_com()
    : _thread_handle(NULL),
      _stop_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      _notify_hwnd(NULL),
      _notify_num(0),
      _callback(nullptr),
      _receive_paused(false) {}

// When this runs, the parts of a derived class are already gone, so a class that overrides
// on_receive must close the port in its own destructor.
_thread_com::~_thread_com() {
    _thread_com::close_port();
    if (_stop_event) CloseHandle(_stop_event);
    _stop_event = NULL;
}

bool _thread_com::open_port() {
    if (_stop_event == NULL) return false;
    if (!_asyn_com::open_port()) return false;
    // close_port leaves the event set; without this reset the monitor of a reopened port would end
    // at its first wait.
    ResetEvent(_stop_event);
    _thread_handle = CreateThread(nullptr, 0, thread_proc, this, 0, nullptr);
    if (_thread_handle == NULL) {
        CloseHandle(_com_handle);
        _com_handle = INVALID_HANDLE_VALUE;
        return false;
    }
    return true;
}

// Must not be called from on_receive: that runs on the monitor thread, which would then wait for
// its own end. The caller must not hold a lock that on_receive needs, for the same reason.
int _thread_com::close_port() {
    if (!is_open()) return 0;
    if (_thread_handle != NULL) {
        // The thread uses this object and the port: it must be gone before the
        // handle is closed and before anything it uses is freed.
        SetEvent(_stop_event);
        WaitForSingleObject(_thread_handle, INFINITE);
        CloseHandle(_thread_handle);
        _thread_handle = NULL;
    }
    CloseHandle(_com_handle);
    _com_handle = INVALID_HANDLE_VALUE;
    return 1;
}

// A window takes precedence over the callback, which runs on the monitor thread. The bytes are not
// read here, so the notice repeats at each poll while the queue stays above the threshold.
void _thread_com::on_receive() {
    if (_notify_hwnd != NULL)
        PostMessageW(_notify_hwnd, WM_SERIAL_DATA, static_cast<WPARAM>(_port), 0);
    else if (_callback != nullptr)
        _callback(_port);
}

DWORD WINAPI _thread_com::thread_proc(LPVOID param) {
    static_cast<_thread_com*>(param)->monitor();
    return 0;
}

void _thread_com::check_queue() {
    if (_receive_paused) return;
    DWORD errors = 0;
    COMSTAT stat = {};
    if (!ClearCommError(_com_handle, &errors, &stat)) return;
    // Strictly more than the threshold: at 300, the 301st byte triggers. Both sides are widened
    // because cbInQue is unsigned, and a negative threshold would otherwise compare as a huge
    // number.
    if (static_cast<long long>(stat.cbInQue) > static_cast<long long>(_notify_num)) on_receive();
}

void _thread_com::monitor() {
    while (WaitForSingleObject(_stop_event, kPollMs) == WAIT_TIMEOUT) check_queue();
}
