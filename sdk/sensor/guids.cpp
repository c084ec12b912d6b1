// Definitions of the Sensor API and portable-device identifiers this library uses.
#include <windows.h>
#include <initguid.h>
#include <portabledevicetypes.h>
#include <sensorsapi.h>
#include <sensors.h>
