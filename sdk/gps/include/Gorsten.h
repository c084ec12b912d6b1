// Gorsten: the GPS reader. Start reading a GPS receiver (NMEA GGA sentences) on a
// COM port, fetch the satellites in use and the position, stop.
//
// Results: non-zero = success. Outputs are written only on success.
//
// The queries report the last GGA sentence when it had a fix and came no more
// than 5 s ago: a receiver that went silent or lost its fix makes them fail.
// Sentences with a wrong checksum are ignored; a fix needs both coordinates and
// the hemispheres N/S and E/W.
#pragma once

#ifdef GORSTEN_BUILD
#define GORSTEN_API __declspec(dllexport)
#else
#define GORSTEN_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Port number (1..1024) and baud rate for the next vS_GPSStart (defaults 3 and
// 9600). Return 1 when the value was taken, 0 when it is out of range.
GORSTEN_API int vS_GPSSerialPortSet(int port);
GORSTEN_API int vS_GPSBaudRateSet(int baud);

// Opens the receiver's port and starts reading; a start while started reopens.
// Non-zero when the port is open and set up (a fix may come later).
GORSTEN_API int vS_GPSStart(void);
// Stops reading and closes the port. Safe when nothing was started and while
// another thread is inside a query.
GORSTEN_API void vS_GPSStop(void);

// Satellites in use of the current fix.
GORSTEN_API int vS_GPSSatellites(int* count);
// The position of the current fix as three texts that
// the caller gives back with vS_GPSFree: first the longitude ("E 11 31' 0.00\""),
// second the latitude ("N 48 7' 2.28\""), third the altitude ("545.4 m").
GORSTEN_API int vS_GPSPosition(char** first, char** second, char** third);
// The same position in decimal degrees, negative for the southern and western
// hemispheres.
GORSTEN_API int vS_GPSPositionDouble(double* longitude, double* latitude);
// Frees a text of vS_GPSPosition; nothing for NULL.
GORSTEN_API void vS_GPSFree(char* text);

#ifdef __cplusplus
}
#endif
