// Brannoc: vehicle status from the vehicle bus (SAE J1939) through an STN1110
// interpreter on a COM port. Every call blocks on the caller's thread; one port
// per process; do not call two functions at the same time.
//
// Int results: 1 success, 0 failure. Outputs are written only on success. A
// parameter that the vehicle sends as "not available" or "error" (its most
// significant byte above 0xFA) is a failure, never a value.
// Texts returned by the readers are given back with vVS_free.
#pragma once

#ifdef BRANNOC_BUILD
#define BRANNOC_API __declspec(dllexport)
#else
#define BRANNOC_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Port number (default 5) and baud rate (default 9600) for vVS_Init; values of
// 0 or less leave the previous one.
BRANNOC_API void vVS_SetPortNumber(int port);
BRANNOC_API void vVS_SetBaudRate(int baud);
// Opens the port and sets the interpreter up (line feeds, protocol SAE J1939,
// headers, CAN formatting). On failure the port is closed again.
BRANNOC_API int vVS_Init(void);
BRANNOC_API void vVS_UnInit(void);
// 1 when name is "SAEJ1939" exactly.
BRANNOC_API int vVS_ProtocolGet(char* name);

// Engine speed, rpm, as text.
BRANNOC_API int vVS_VehicleEngineedSpeed(char** text);
// Wheel-based vehicle speed, km/h, as text.
BRANNOC_API int vVS_VehicleSpeed(char** text);
// Total vehicle distance and trip distance, km.
BRANNOC_API int vVS_VehicleOdometer(long* km);
BRANNOC_API int vVS_VehicleTripDistance(long* km);
// Total fuel used, litres.
BRANNOC_API int vVS_VehicleFuelLoad(long* litres);
// Battery potential, whole volts.
BRANNOC_API int vVS_VehicleBatteryVoltage(long* volts);
// Trip idle time, hours.
BRANNOC_API int vVS_VehicleTripIdleTime(float* hours);
// Tachograph vehicle speed, km/h, as text.
BRANNOC_API int vVS_VechicleTachographSpeed(char** text);
// Engine coolant and fuel temperature, degrees Celsius.
BRANNOC_API int vVS_VechicleEngineCoolantAndFuelTemperature(long* coolant, long* fuel);

// Frees a text of a reader; nothing for NULL. Always 1.
BRANNOC_API int vVS_free(char* text);

#ifdef __cplusplus
}
#endif
