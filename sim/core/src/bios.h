// The BIOS values of the simulated machine in the registry, where the
// device-information library reads them (Windows fills them from SMBIOS;
// Wine rebuilds the key empty at each server start).
#pragma once

#include "state.h"

namespace vmsim {

// Writes BIOSVersion, SystemSKU, BaseBoardVersion and the EC firmware
// release numbers for the model and customer code of the snapshot.
bool writeBiosValues(uint32_t model, const char *customer, uint8_t ecMajor, uint8_t ecMinor);

}  // namespace vmsim
