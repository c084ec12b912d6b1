// Definitions of the Sensor API's identifiers used by the simulated server.
#include <windows.h>
#include <initguid.h>
#include <sensorsapi.h>
#include <sensors.h>
#include <portabledevicetypes.h>
