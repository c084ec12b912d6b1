// The simulated portable-device value collection (CLSID_PortableDeviceValues)
// that the Sensor API uses for sensor properties. Holds values and error
// values by property key; the typed accessors the sensor code does not use
// answer E_NOTIMPL.
#pragma once

#include <windows.h>
#include <portabledevicetypes.h>

IPortableDeviceValues *newDeviceValues();
