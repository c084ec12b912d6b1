// The start-up and shut-down thresholds of the supply voltages as the EC keeps
// them: one byte per threshold, the number of tenths of a volt above the
// threshold's base. Conversion only, without side effects; CQuorlan does the
// EC access.
#pragma once

namespace quorlan {

struct ThresholdScale {
    unsigned reg;      // the EC byte that holds the step
    double low, high;  // volts the setter accepts, inclusive; low is also the setter's base
    unsigned maxStep;  // the highest step; a larger byte reads as this step
    double getBase;    // what the getter adds to step/10
};

constexpr ThresholdScale k12VShutdown = {0x91, 10.5, 11.5, 10, 10.5};
constexpr ThresholdScale k12VStartup = {0x92, 11.5, 12.5, 10, 11.5};
constexpr ThresholdScale k24VShutdown = {0x93, 21.0, 23.0, 20, 21.0};
constexpr ThresholdScale k24VStartup = {0x94, 23.0, 25.0, 20, 23.0};
constexpr ThresholdScale k36VShutdown = {0xB0, 33.0, 35.0, 20, 33.002};
constexpr ThresholdScale k36VStartup = {0xB1, 35.0, 37.0, 20, 35.002};
constexpr ThresholdScale k48VShutdown = {0xB2, 44.5, 46.5, 20, 44.502};
constexpr ThresholdScale k48VStartup = {0xB3, 46.5, 48.5, 20, 46.502};

// The step to store for volts, rounded to the nearest tenth above the base.
// False for values outside [low, high], NaN and infinities (step untouched).
inline bool ThresholdStep(const ThresholdScale &scale, float volts, unsigned *step) {
    double v = volts;
    if (!(v >= scale.low && v <= scale.high))  // NaN fails here too
        return false;
    *step = static_cast<unsigned>(static_cast<int>((v + 0.05 - scale.low) * 10.0));
    return true;
}

// The volts that a stored byte stands for; bytes above the highest step read as it.
inline float ThresholdVolts(const ThresholdScale &scale, unsigned raw) {
    unsigned step = raw > scale.maxStep ? scale.maxStep : raw;
    float tenths = static_cast<float>(step) / 10.0f;
    return static_cast<float>(static_cast<double>(tenths) + scale.getBase);
}

}  // namespace quorlan
