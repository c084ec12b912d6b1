// The trace helper as the libraries' output shows it: the bytes written for
// narrow formats with wide and narrow arguments, and texts that are not formats.
#include "hwaccess/Trace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Captured(void (*write)()) {
    ::testing::internal::CaptureStdout();
    write();
    return ::testing::internal::GetCapturedStdout();
}

TEST(Trace, FormatsNarrowAndWideArgumentsAsTheLibrariesPrintThem) {
    struct Case {
        const char *name;
        void (*write)();
        const char *want;
    } const cases[] = {
        {"hex value and address", [] { hwaccess::Trace("read value 0x%x, from 0x%x\n", 0x1u, 0x9Du); },
         "read value 0x1, from 0x9d\n"},
        {"wide text", [] { hwaccess::Trace("  InterfaceGUID[%d]:\t %ls\n", 0, L"{A1B2}"); },
         "  InterfaceGUID[0]:\t {A1B2}\n"},
        {"narrow text and padding", [] { hwaccess::Trace("%s: err %08X\n", "create", 0x80040154u); },
         "create: err 80040154\n"},
        {"long and unsigned long", [] { hwaccess::Trace("[%ld][%lu]\n", -12L, 4000000000UL); },
         "[-12][4000000000]\n"},
        {"text with a percent sign shown as it is",
         [] { hwaccess::TraceText("100% of 0x%x\n"); }, "100% of 0x%x\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Captured(c.write), c.want);
    }
}

}  // namespace
