/*
 * Makes the card check with the factory installed at that moment, or with the program's default
 * without one.
 */
#include "WwanCardCheck.h"

#include <atomic>

namespace {
std::atomic<WwanCardCheckFactory> g_factory{nullptr};
}

void SetWwanCardCheckFactory(WwanCardCheckFactory factory) { g_factory.store(factory); }

std::unique_ptr<IWwanCardCheck> CreateWwanCardCheck() {
    WwanCardCheckFactory factory = g_factory.load();
    return factory ? factory() : CreateDefaultWwanCardCheck();
}
