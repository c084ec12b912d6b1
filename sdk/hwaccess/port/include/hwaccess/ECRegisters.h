// Register map of the embedded controller (EC), CMOS bank 1, the RTC and the
// Super I/O chip, and the EC command codes. One place for every number the SDK
// libraries send to the hardware.
//
// EC RAM words are stored low byte first (address n = low, n+1 = high).
#pragma once

namespace hwaccess {

// ---------------------------------------------------------------------------
// I/O ports
// ---------------------------------------------------------------------------
namespace port {
constexpr unsigned EC_COMMAND = 0x6C;   // write: EC command byte
constexpr unsigned EC_STATUS = 0x6C;    // read: EC status byte
constexpr unsigned EC_DATA = 0x68;      // address, value, command code, result
constexpr unsigned CMOS1_INDEX = 0x72;  // CMOS bank 1 index
constexpr unsigned CMOS1_DATA = 0x73;   // CMOS bank 1 data
constexpr unsigned RTC_INDEX = 0x70;
constexpr unsigned RTC_DATA = 0x71;
constexpr unsigned SIO_INDEX = 0x2E;    // Super I/O configuration index
constexpr unsigned SIO_DATA = 0x2F;     // Super I/O configuration data
}  // namespace port

// ---------------------------------------------------------------------------
// EC handshake: command bytes written to EC_COMMAND and the status bytes
// (whole byte, compared for equality) waited for on EC_STATUS.
// ---------------------------------------------------------------------------
namespace ecproto {
constexpr unsigned CMD_READ = 0x01;          // read an EC RAM byte
constexpr unsigned CMD_WRITE = 0x02;         // write an EC RAM byte
constexpr unsigned CMD_EXECUTE = 0x03;       // execute a one-byte EC command
constexpr unsigned STATUS_READY = 0x08;      // after every command byte
constexpr unsigned STATUS_DATA_READY = 0x01; // after the address of a read
constexpr unsigned STATUS_WRITE_READY = 0x00;// after the address of a write
constexpr int POLL_LIMIT = 100;              // status reads per wait
constexpr int FAST_POLL_LIMIT = 10000;       // status reads per wait, fast kick
constexpr unsigned POLL_SLEEP_MS = 3;        // sleep after each status read and step of an EC RAM read or write
constexpr unsigned COMMAND_POLL_SLEEP_MS = 2;// the same in a one-byte EC command
constexpr unsigned WATCHDOG_KICK_VALUE = 0xAA;
}  // namespace ecproto

// ---------------------------------------------------------------------------
// EC RAM addresses and bits
// ---------------------------------------------------------------------------
namespace ec {
// UPS capacity in percent, word (models other than 4, 7, 8).
constexpr unsigned UPS_CAPACITY_LO = 0x06;
constexpr unsigned UPS_CAPACITY_HI = 0x07;
// UPS remaining and full capacity, words (models 4, 7, 8).
constexpr unsigned UPS_REMAINING_LO = 0x0A;
constexpr unsigned UPS_REMAINING_HI = 0x0B;
constexpr unsigned UPS_FULL_LO = 0x0C;
constexpr unsigned UPS_FULL_HI = 0x0D;

// Temperature plus 40, degrees Celsius.
constexpr unsigned TEMPERATURE = 0x70;
constexpr int TEMPERATURE_OFFSET = 40;

// Supply system, one-hot.
constexpr unsigned SUPPLY_SYSTEM = 0x90;
constexpr unsigned SUPPLY_WIDE_RANGE = 1u << 0;
constexpr unsigned SUPPLY_12V = 1u << 1;
constexpr unsigned SUPPLY_24V = 1u << 2;
constexpr unsigned SUPPLY_36V = 1u << 3;
constexpr unsigned SUPPLY_48V = 1u << 4;

// Start-up / shut-down thresholds, tenths of a volt above a base.
constexpr unsigned THRESHOLD_FIRST = 0x91;   // 0x91..0x94
constexpr unsigned THRESHOLD_LAST = 0x94;
constexpr unsigned THRESHOLD2_FIRST = 0xB0;  // 0xB0..0xB3
constexpr unsigned THRESHOLD2_LAST = 0xB3;

// Power timers.
constexpr unsigned POWER_TIMERS = 0x95;
constexpr unsigned POWER_ON_TIMER = 1u << 0;
constexpr unsigned POWER_OFF_TIMER = 1u << 1;
constexpr unsigned POWER_ON_DELAY = 0x96;    // index, one-hot
constexpr unsigned POWER_OFF_DELAY = 0x97;   // index, one-hot

// Wake-up sources and power behaviour.
constexpr unsigned WAKE_FLAGS = 0x98;
constexpr unsigned WAKE_ON_ACC = 1u << 0;
constexpr unsigned WAKE_ON_SMS = 1u << 1;
constexpr unsigned WAKE_ON_RTC = 1u << 2;
constexpr unsigned POWER_BUTTON = 1u << 3;
constexpr unsigned EXTERNAL_POWER = 1u << 4;
constexpr unsigned ACC_SENSE_OFF = 1u << 7;

// Ignition and board.
constexpr unsigned POWER_STATUS = 0x99;
constexpr unsigned IGNITION_ON = 1u << 0;
constexpr unsigned HIGH_POWER_BOARD = 1u << 4;
constexpr unsigned LOW_POWER_BOARD = 1u << 5;

// Emergency button.
constexpr unsigned EMERGENCY_STATUS = 0x9A;
constexpr unsigned EMERGENCY_PRESSED = 1u << 3;
constexpr unsigned EMERGENCY_CLEAR = 0xA2;
constexpr unsigned EMERGENCY_CLEAR_BIT = 1u << 0;

// Vehicle battery, millivolts, word.
constexpr unsigned VEHICLE_BATTERY_LO = 0x9B;
constexpr unsigned VEHICLE_BATTERY_HI = 0x9C;

// Shared register: bit 0 belongs to the watchdog, bits 1-3 to the
// communication library. Always change it with a read-modify-write
// (the switch helpers of LibraryFrame.h), never with a plain write.
constexpr unsigned SHARED_CONTROL = 0x9D;
constexpr unsigned WATCHDOG_ENABLE = 1u << 0;
constexpr unsigned WWAN_POWER = 1u << 1;
constexpr unsigned WWAN_RADIO = 1u << 2;
constexpr unsigned SIM_SLOT_2 = 1u << 3;

// Watchdog.
constexpr unsigned WATCHDOG_TIMEOUT = 0x9E;  // seconds minus 1
constexpr unsigned WATCHDOG_KICK = 0x9F;     // write 0xAA

// Serial ports.
constexpr unsigned COM1_SUPPLY = 0xA0;       // one-hot
constexpr unsigned COM1_5V = 1u << 1;
constexpr unsigned COM1_12V = 1u << 2;
constexpr unsigned COM2_MODE = 0xA1;         // bits 0-2
constexpr unsigned COM2_RS232 = 1u << 0;
constexpr unsigned COM2_RS422 = 1u << 1;
constexpr unsigned COM2_RS485 = 1u << 2;
constexpr unsigned COM2_MODE_MASK = 0x07;

// Radio presence.
constexpr unsigned RADIO_PRESENT = 0xA3;
constexpr unsigned WWAN_PRESENT = 1u << 0;
constexpr unsigned WLAN_PRESENT = 1u << 1;

// WLAN / Bluetooth (models 7, 8).
constexpr unsigned WIRELESS_CONTROL = 0xBE;
constexpr unsigned WLAN_BT_POWER = 1u << 0;
constexpr unsigned WLAN_MODULE = 1u << 1;
constexpr unsigned BT_MODULE = 1u << 2;

// GPS (models 7, 8).
constexpr unsigned GPS_CONTROL = 0xBF;
constexpr unsigned GPS_POWER = 1u << 1;
constexpr unsigned ANTENNA_OVERCURRENT_ACK = 1u << 4;

// EC firmware version.
constexpr unsigned FIRMWARE_MAJOR = 0xFE;
constexpr unsigned FIRMWARE_MINOR = 0xFF;
}  // namespace ec

// ---------------------------------------------------------------------------
// One-byte EC commands (SendECCommand)
// ---------------------------------------------------------------------------
namespace eccmd {
constexpr unsigned ANTENNA_INTERNAL = 0x06;
constexpr unsigned ANTENNA_EXTERNAL = 0x07;
constexpr unsigned GPS_POWER_ON = 0x1D;
constexpr unsigned GPS_POWER_OFF = 0x1E;
constexpr unsigned WLAN_MODULE_ON = 0x20;
constexpr unsigned WLAN_MODULE_OFF = 0x21;
constexpr unsigned BT_MODULE_ON = 0x22;
constexpr unsigned BT_MODULE_OFF = 0x23;
constexpr unsigned COM2_NONE = 0x33;
constexpr unsigned COM2_RS232 = 0x34;
constexpr unsigned COM2_RS422 = 0x35;
constexpr unsigned COM2_RS485 = 0x36;
constexpr unsigned WLAN_BT_POWER_ON = 0x3D;
constexpr unsigned WLAN_BT_POWER_OFF = 0x3E;
}  // namespace eccmd

// ---------------------------------------------------------------------------
// CMOS bank 1 (index port 0x72, data port 0x73)
// ---------------------------------------------------------------------------
namespace cmos {
constexpr unsigned WLAN = 0x60;               // bit 7 module on; non-zero byte: WLAN present
constexpr unsigned WLAN_MODULE_ON = 1u << 7;
constexpr unsigned BLUETOOTH = 0x61;          // bit 7 module on
constexpr unsigned BT_MODULE_ON = 1u << 7;
constexpr unsigned GPS = 0x63;                // bit 7 GPS power
constexpr unsigned GPS_POWER = 1u << 7;
constexpr unsigned WLAN_BT_POWER = 0x64;      // bit 4
constexpr unsigned WLAN_BT_POWER_BIT = 1u << 4;
constexpr unsigned ANTENNA = 0x65;            // bit 3 external
constexpr unsigned ANTENNA_EXTERNAL = 1u << 3;
constexpr unsigned WAKE_ON_RTC = 0x70;        // 0x38 on, 0x37 off
constexpr unsigned WAKE_ON_RTC_ON = 0x38;
constexpr unsigned WAKE_ON_RTC_OFF = 0x37;
}  // namespace cmos

// ---------------------------------------------------------------------------
// RTC (index 0x70, data 0x71): alarm registers, BCD
// ---------------------------------------------------------------------------
namespace rtc {
constexpr unsigned ALARM_SECOND = 0x01;
constexpr unsigned ALARM_MINUTE = 0x03;
constexpr unsigned ALARM_HOUR = 0x05;
}  // namespace rtc

// ---------------------------------------------------------------------------
// Super I/O (index 0x2E, data 0x2F)
// ---------------------------------------------------------------------------
namespace sio {
constexpr unsigned CHIP_ID_HI = 0x20;         // reads 0x02
constexpr unsigned CHIP_ID_LO = 0x21;         // reads 0x16
constexpr unsigned CHIP_ID_HI_VALUE = 0x02;
constexpr unsigned CHIP_ID_LO_VALUE = 0x16;
constexpr unsigned LOGICAL_DEVICE_SELECT = 0x07;
constexpr unsigned LDN_UART1 = 0x01;          // logical device 1
constexpr unsigned RS485_CONTROL = 0xF0;      // bits 4-5 in logical device 1
constexpr unsigned RS485_BITS = 0x30;
}  // namespace sio

}  // namespace hwaccess
