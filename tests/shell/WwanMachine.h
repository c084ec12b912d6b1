// The simulated machine of the tests that open the communication page in the running
// program (the HX4400 unless a model and its default files are named): the WWAN card
// (Sierra) present with a ready SIM, so the page opens at once, and the model's default
// files installed. `radioDelays` (WWAN, WLAN in ms) sets how long the radios take to come
// back after power-on; 0 keeps the simulator's.
#pragma once

#include <gtest/gtest.h>

#include <vmsim/control.h>

#include "VelmoraRun.h"
#include "mbn_sim.h"

inline void PrepareWithWwanCard(int model, const wchar_t* mainDefault, const wchar_t* keyMapDefault,
                                unsigned wwanDelayMs = 0, unsigned wlanDelayMs = 0) {
  ASSERT_TRUE(vmsim::selectModel(model));
  if (wwanDelayMs || wlanDelayMs) vmsim::setRadioDelays(wwanDelayMs, wlanDelayMs);
  ASSERT_TRUE(mbnsim::setCards({mbnsim::makeCard(L"sierra")}));
  mbnsim::Settings s;
  s.interfaces.push_back(mbnsim::makeInterface(0, 1, 1));
  ASSERT_TRUE(mbnsim::writeSettings(s));
  ASSERT_EQ(mbnsim::registerServer(), static_cast<DWORD>(ERROR_SUCCESS));
  mbnsim::followMachine();
  velmora_e2e::InstallDefaults(mainDefault, keyMapDefault);
}

inline void PrepareHx4400WithWwanCard(unsigned wwanDelayMs = 0, unsigned wlanDelayMs = 0) {
  PrepareWithWwanCard(1, L"HX4400_default.INI", L"km_config_HX4400.ini", wwanDelayMs, wlanDelayMs);
}
