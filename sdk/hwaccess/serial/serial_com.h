// COM ports by number over the Windows serial communications API.
//
//   _base_com    name, handle, line settings, time-outs, set-up and close
//   _asyn_com    overlapped open, read and write
//   _thread_com  _asyn_com plus a monitor thread that calls on_receive when
//                more than a threshold of bytes is queued
//
// Ports are opened exclusively. No locks: the owner reads and writes from its
// thread while the monitor thread runs. Every read makes an OVERLAPPED of its
// own (the monitor's receive operation and the owner may both read), writes
// use the write OVERLAPPED. Two readers still take turns at one stream: an
// owner that reads the answers of a dialogue pauses the monitor's receive
// operation for that time.
//
// The monitor looks at the receive queue every 20 ms rather than waiting for
// comm events. Under Wine each comm-event wait runs on a helper thread that
// ends without leaving the loader's list of threads; once its memory is reused
// the next library loaded with thread-local storage of its own (a COM server, a
// driver library) faults or loops for ever inside the loader. A 20 ms look costs
// nothing on a device and keeps the stop of the monitor simple: set an event,
// join the thread.
#pragma once

#include <windows.h>

#include <atomic>

// Posted to the notify window of a _thread_com: wParam = port number, lParam = 0.
#define WM_SERIAL_DATA (WM_USER + 618)

class _base_com {
public:
    _base_com();
    _base_com(const _base_com&) = delete;
    _base_com& operator=(const _base_com&) = delete;

    virtual bool open_port() = 0;  // slot 0
    virtual bool setup_port();     // slot 1
    virtual ~_base_com();          // slot 2
    virtual int close_port();      // slot 3

    // Port number n; device name "\\.\COM<n>".
    void set_port(int n);
    // baud, 8 data bits, no parity, one stop bit; other fields as read.
    bool set_state(int baud);

    bool is_open() const { return _com_handle != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return _com_handle; }
    int port() const { return _port; }
    const char* device_name() const { return _com_str; }

protected:
    int _port;
    HANDLE _com_handle;
    char _com_str[20];
    DCB _dcb;
    COMMTIMEOUTS _co;
};

class _asyn_com : public _base_com {
public:
    _asyn_com();
    ~_asyn_com() override;

    bool open_port() override;  // slot 0

    // Reads what is queued, at most size - 1 bytes, without waiting; the buffer is
    // NUL-terminated. Returns the count. Nothing is written to the buffer after
    // the call has returned (a read still pending is cancelled and waited for).
    // Safe on two threads at once: each call has an OVERLAPPED of its own.
    int read(char* buffer, int size);
    // Writes length bytes; returns the count written. The call returns only when
    // the system no longer uses the data (done, timed out or cancelled).
    int write(const void* data, int length);

protected:
    OVERLAPPED _wo;
};

class _thread_com : public _asyn_com {
public:
    typedef void (*receive_callback)(int port);

    _thread_com();
    ~_thread_com() override;

    bool open_port() override;  // slot 0
    int close_port() override;  // slot 3
    virtual void on_receive();  // slot 4

    void set_notify_window(HWND window) { _notify_hwnd = window; }
    void set_callback(receive_callback callback) { _callback = callback; }
    void set_threshold(int bytes) { _notify_num = bytes; }
    // While paused the monitor thread runs but never calls on_receive, so what
    // arrives stays queued for the owner's reads (a dialogue's answers).
    void pause_receive(bool paused) { _receive_paused = paused; }
    int threshold() const { return _notify_num; }
    bool monitor_running() const { return _thread_handle != NULL; }

    // How often the monitor looks at the receive queue.
    static constexpr DWORD kPollMs = 20;

protected:
    static DWORD WINAPI thread_proc(LPVOID param);
    void monitor();
    void check_queue();

    HANDLE _thread_handle;
    HANDLE _stop_event;  // set by close_port: the monitor ends
    HWND _notify_hwnd;
    int _notify_num;
    receive_callback _callback;
    std::atomic<bool> _receive_paused;
};
