// The 12 V and 24 V pickers over the HX family's power-management page.
#include "PickerTests.h"

using namespace stest;

// Runs the shared picker tests once with the 12 V row and once with the 24 V row. The name suffix
// is built from volts, giving V12 and V24, so two rows must not share a voltage.
INSTANTIATE_TEST_SUITE_P(
    Low, PickerTest,
    ::testing::Values(
        PickerCase{12, 1, L"HX4400", 0x02, 0x92, 0x91, TITLE_SYS_POWERMGT_12V, 1171, 1172, 3, 5, 0, 1173, 1179,
                   L"12.0V - 10.5V", 1178, 1180, 10, 10, L"12.5V - 11.5V", 1174, 1180, L"11.8V - 10.5V"},
        PickerCase{24, 4, L"LP3800_L", 0x04, 0x94, 0x93, TITLE_SYS_POWERMGT_24V, 1185, 1186, 5, 5, 10, 1189, 1193,
                   L"23.5V - 22.0V", 1192, 1195, 20, 5, L"25.0V - 21.5V", 1188, 1198, L"23.3V - 22.0V"}),
    [](const ::testing::TestParamInfo<PickerCase>& info) { return "V" + std::to_string(info.param.volts); });
