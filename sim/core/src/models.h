// The eight vehicle-computer models the simulator can be.
#pragma once

#include <cstdint>

namespace vmsim {

struct ModelInfo {
    const char *prefix;        // first three characters of the BIOS version
    const char *name;          // SystemProductName
    uint8_t supply;            // EC 0x90 default
    uint16_t batteryMv;        // vehicle battery default
    uint8_t ecMajor, ecMinor;  // EC firmware version
    const char *board;         // BaseBoardVersion / SystemSKU
};

// Model 1..8; nullptr otherwise.
const ModelInfo *modelInfo(uint32_t model);

// "<prefix>R1<customer>V1.08"; customer is two characters (positions 5 and 6).
// Writes at most size-1 characters; returns false for model 0.
bool biosVersion(uint32_t model, const char *customer, char *out, int size);

constexpr const char *kDefaultCustomer = "00";

}  // namespace vmsim
