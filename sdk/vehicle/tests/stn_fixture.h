// A simulated STN1110 interpreter on COM5 (Brannoc's default port), and Brannoc
// set up on it.
#pragma once

#include <Brannoc.h>
#include <serial_peer_control.h>

#include <gtest/gtest.h>

#include <string>

class StnTest : public ::testing::Test {
protected:
    static constexpr int kPort = 5;

    // Leaves the library with its port and speed set but not initialised, so a test can still
    // change the simulator before it calls init().
    void SetUp() override {
        ASSERT_TRUE(stn.available()) << "the simulated interpreter did not start";
        ASSERT_TRUE(stn.configure(
            "{\"echo\": true, \"linefeeds\": false, \"silent\": false, \"prompt\": true, \"answers\": {}, "
            "\"pgn\": {}, \"delay_ms\": 0}")) << stn.last_error();
        ASSERT_TRUE(stn.clear_received()) << stn.last_error();
        vVS_SetPortNumber(kPort);
        vVS_SetBaudRate(9600);
    }
    // GoogleTest calls this even after a failed SetUp or test body, so it can run without a
    // successful vVS_Init.
    void TearDown() override { vVS_UnInit(); }

    // A failed ASSERT leaves only this helper, not the test that called it.
    void init() {
        ASSERT_EQ(vVS_Init(), 1);
        ASSERT_TRUE(stn.clear_received()) << stn.last_error();
    }
    // The parameter group answers with these monitor lines, one every 20 ms.
    void monitor(const std::string& pgn, const std::string& line) {
        ASSERT_TRUE(stn.configure("{\"pgn\": {\"" + pgn + "\": {\"lines\": [" + SerialPeer::quote(line) +
                                  "], \"period_ms\": 20}}}")) << stn.last_error();
    }
    // `spec_json` goes in unquoted and must be a complete JSON value; `pgn` is put between quotes
    // without escaping.
    void answer(const std::string& pgn, const std::string& spec_json) {
        ASSERT_TRUE(stn.configure("{\"pgn\": {\"" + pgn + "\": " + spec_json + "}}")) << stn.last_error();
    }

    SerialPeer stn{kPort};
};
