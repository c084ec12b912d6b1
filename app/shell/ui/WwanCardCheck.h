// How the wait box asks whether the WWAN card has appeared. The program's default asks
// the communication library (CWendrak::WWANCardCheck); tests install a factory of their own.
#pragma once

#include <memory>

class IWwanCardCheck {
public:
    virtual ~IWwanCardCheck() = default;
    // 1 when a known WWAN card is present, else 0.
    virtual int WWANCardCheck() = 0;
};

typedef std::unique_ptr<IWwanCardCheck> (*WwanCardCheckFactory)();

// Sets the factory that each wait box uses; null restores the program's default.
void SetWwanCardCheckFactory(WwanCardCheckFactory factory);
std::unique_ptr<IWwanCardCheck> CreateWwanCardCheck();
// The program's default (communication library; null when the library is not built in).
std::unique_ptr<IWwanCardCheck> CreateDefaultWwanCardCheck();
