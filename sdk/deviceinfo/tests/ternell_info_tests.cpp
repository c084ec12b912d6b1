// CTernell's registry answers: model table, BIOS and board texts, customer
// code and EC version text. Needs no port I/O.
#include <Ternell.h>

#include "bios_registry.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// The text written into a caller's buffer, and whether anything behind its
// terminator was touched.
struct BufferResult {
    int rc;
    std::wstring text;
    // True when every character after the terminator still holds the filler.
    bool tailIntact;
};

// Runs one text call on a buffer that is 16 characters longer than kTextChars and filled with '#',
// so a write past the promised size, or padding behind the terminator, shows up as a changed
// filler.
template <typename F>
BufferResult CallWithBuffer(F call) {
    std::vector<wchar_t> buffer(CTernell::kTextChars + 16, L'#');
    BufferResult r;
    r.rc = call(buffer.data());
    size_t len = 0;
    // The size check keeps the scan inside the buffer if a call wrote no terminator; the text is
    // then the whole buffer and fails the comparison.
    while (len < buffer.size() && buffer[len] != L'\0')
        ++len;
    r.text.assign(buffer.data(), len);
    r.tailIntact = true;
    // Starts one past the terminator, which the call is allowed to write.
    for (size_t i = len + 1; i < buffer.size(); ++i)
        if (buffer[i] != L'#')
            r.tailIntact = false;
    return r;
}

class TernellInfo : public ::testing::Test {
protected:
    // The registry outlives the test, so a BIOSVersion that was changed or removed here would
    // reach later tests. The text put back starts with KQD, which is model 4.
    void TearDown() override {
        biosreg::SetString(L"BIOSVersion", L"KQDR1AB V1.08");
    }
    CTernell ternell;
};

// Only the first three characters decide, compared with regard to case: "JQF" alone is enough for
// 2 and "KYBKQD" is 8 by its start, while "kqdR100", " KQD" and the too short "KQ" give 0. One
// object serves all rows, so the model must be read from the registry on each call and not kept.
TEST_F(TernellInfo, ModelTableMatchesExactPrefixes) {
    struct Row {
        const wchar_t *bios;
        int model;
    };
    const Row rows[] = {
        {L"JQDR100V1.08", 1}, {L"JQF", 2},         {L"KQCX", 3},      {L"KQD anything", 4},
        {L"KQGR1QZ", 5},      {L"JVA01", 6},       {L"JZB.2", 7},     {L"KYB", 8},
        {L"kqdR100", 0},      {L"KQ", 0},          {L"", 0},          {L"JQE000", 0},
        {L" KQD", 0},         {L"KYBKQD", 8},
    };
    for (const Row &row : rows) {
        // All rows share the same expectation line, so the trace is what tells which row failed.
        SCOPED_TRACE(testing::Message() << "BIOSVersion of " << std::wcslen(row.bios) << " chars, row model "
                                        << row.model);
        ASSERT_TRUE(biosreg::SetString(L"BIOSVersion", row.bios));
        EXPECT_EQ(static_cast<int>(ternell.vDI_ModelType()), row.model);
    }
}

// An unreadable value is not an error for the text calls: they return 1 with an empty text, and
// only the model shows that nothing was found.
TEST_F(TernellInfo, UnreadableBiosVersionGivesModelZeroAndEmptyTexts) {
    biosreg::Remove(L"BIOSVersion");
    EXPECT_EQ(ternell.vDI_ModelType(), CTernell::MODEL_UNKNOWN);
    BufferResult r = CallWithBuffer([&](wchar_t *b) { return ternell.vDI_BIOSVersion(b); });
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.text, L"");
    std::wstring customer;
    EXPECT_EQ(ternell.vDI_CustomerID(customer), 1);
    EXPECT_EQ(customer, L"");

    // A value of another type is not a BIOS version either.
    ASSERT_TRUE(biosreg::SetNumber(L"BIOSVersion", 0x44514B));
    EXPECT_EQ(ternell.vDI_ModelType(), CTernell::MODEL_UNKNOWN);
}

TEST_F(TernellInfo, BiosVersionTextIsTerminatedAndBounded) {
    ASSERT_TRUE(biosreg::SetString(L"BIOSVersion", L"KQGR1QZV2.01"));
    BufferResult r = CallWithBuffer([&](wchar_t *b) { return ternell.vDI_BIOSVersion(b); });
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.text, L"KQGR1QZV2.01");
    EXPECT_TRUE(r.tailIntact);  // only the text and its terminator are written

    // Stored without a terminator: read as the value's characters.
    ASSERT_TRUE(biosreg::SetUnterminated(L"BIOSVersion", L"JZBR1XY"));
    r = CallWithBuffer([&](wchar_t *b) { return ternell.vDI_BIOSVersion(b); });
    EXPECT_EQ(r.text, L"JZBR1XY");
    // The unterminated value must also serve the model lookup: its prefix JZB gives model 7.
    EXPECT_EQ(ternell.vDI_ModelType(), CTernell::MODEL_7);

    // Longer than the buffer: cut to 2047 characters plus the terminator.
    std::wstring longText = L"KYB" + std::wstring(3000, L'x');
    // The value has 3003 characters, so the expected text is "KYB" followed by 2044 of the 3000 x.
    ASSERT_TRUE(biosreg::SetString(L"BIOSVersion", longText));
    r = CallWithBuffer([&](wchar_t *b) { return ternell.vDI_BIOSVersion(b); });
    EXPECT_EQ(r.text, longText.substr(0, CTernell::kTextChars - 1));
    EXPECT_TRUE(r.tailIntact);
    // The cut does not disturb the model, since the prefix lies at the start of the text.
    EXPECT_EQ(ternell.vDI_ModelType(), CTernell::MODEL_8);

    // No buffer: refused instead of written through a null pointer.
    EXPECT_EQ(ternell.vDI_BIOSVersion(nullptr), 0);
    // The cast is needed because 0x80000003 does not fit a positive int; the error number comes
    // back as a negative value.
    EXPECT_EQ(ternell.getLastErrorNumber(), static_cast<int>(0x80000003u));
}

// Positions count from zero: in "KQDR1QZV1.08" characters 5 and 6 are Q and Z. A shorter text
// gives what is there, so "KQDR1Q" yields "Q" and "KQDR1" an empty id, and the call still returns
// 1.
TEST_F(TernellInfo, CustomerIdIsCharactersFiveAndSix) {
    struct Row {
        const wchar_t *bios;
        const wchar_t *customer;
    };
    const Row rows[] = {
        {L"KQDR1QZV1.08", L"QZ"}, {L"KQGR1JW", L"JW"}, {L"KQDR1Q", L"Q"},
        {L"KQDR1", L""},          {L"KQ", L""},        {L"", L""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "length " << std::wcslen(row.bios));
        ASSERT_TRUE(biosreg::SetString(L"BIOSVersion", row.bios));
        std::wstring customer;
        EXPECT_EQ(ternell.vDI_CustomerID(customer), 1);
        EXPECT_EQ(customer, row.customer);
    }
    ASSERT_TRUE(biosreg::SetString(L"BIOSVersion", L"JQDR1AB"));
    // The call also prints the id to stdout. Capture starts just before it, so that output of
    // earlier calls stays out of the exact comparison.
    testing::internal::CaptureStdout();
    std::wstring customer;
    ternell.vDI_CustomerID(customer);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "AB\n");
}

// Each number is cut to its low byte and written as two lower-case hex digits: 10 becomes "0a",
// and 0x1FF with 0x102 becomes "ff02".
TEST_F(TernellInfo, ECVersionTextIsFourHexDigits) {
    struct Row {
        DWORD major, minor;
        bool present;
        const wchar_t *text;
    };
    const Row rows[] = {
        {1, 10, true, L"010a"},
        {0x12, 0xAB, true, L"12ab"},
        {0, 0, true, L"0000"},
        {0x1FF, 0x102, true, L"ff02"},  // one byte each, as the version numbers
        {0, 0, false, L"0000"},         // values missing
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << row.major << "." << row.minor);
        if (row.present) {
            ASSERT_TRUE(biosreg::SetNumber(L"ECFirmwareMajorRelease", row.major));
            ASSERT_TRUE(biosreg::SetNumber(L"ECFirmwareMinorRelease", row.minor));
        } else {
            // Missing values count as zero, so this row expects the same text and return value as
            // the row that stores two zeros.
            biosreg::Remove(L"ECFirmwareMajorRelease");
            biosreg::Remove(L"ECFirmwareMinorRelease");
        }
        BufferResult r = CallWithBuffer([&](wchar_t *b) { return ternell.vDI_ECVersion(b); });
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.text, row.text);
        EXPECT_TRUE(r.tailIntact);
    }
    // The last row removed both values; they are set again because the trace checked below prints
    // them, 10 appearing as 0x0a.
    biosreg::SetNumber(L"ECFirmwareMajorRelease", 1);
    biosreg::SetNumber(L"ECFirmwareMinorRelease", 10);
    testing::internal::CaptureStdout();
    wchar_t text[CTernell::kTextChars];
    ternell.vDI_ECVersion(text);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ECFirmware ECFirmwareMajorRelease : 0x01.ECFirmwareMinorRelease = 0x0a\n");
}

// The BIOS prefix picks the source: JZB (7) and KYB (8) read SystemSKU, while KQD (4) and the
// unknown XXX read BaseBoardVersion.
TEST_F(TernellInfo, BoardVersionComesFromSkuOnModels7And8) {
    // The two texts differ, so the result shows which value was read.
    ASSERT_TRUE(biosreg::SetString(L"SystemSKU", L"SKU-5120-B"));
    ASSERT_TRUE(biosreg::SetString(L"BaseBoardVersion", L"MB-3800 rev C"));
    struct Row {
        const wchar_t *bios;
        const wchar_t *board;
    };
    const Row rows[] = {
        {L"JZBR100", L"SKU-5120-B"},
        {L"KYBR100", L"SKU-5120-B"},
        {L"KQDR100", L"MB-3800 rev C"},
        {L"XXXR100", L"MB-3800 rev C"},
    };
    for (const Row &row : rows) {
        ASSERT_TRUE(biosreg::SetString(L"BIOSVersion", row.bios));
        BufferResult r = CallWithBuffer([&](wchar_t *b) { return ternell.vDI_SystemPCBVersion(b); });
        EXPECT_EQ(r.rc, 1);
        EXPECT_EQ(r.text, row.board);
    }
    // SystemSKU is still set at this point, so the empty text below also shows that model 4 does
    // not fall back to it when its own value is missing.
    biosreg::Remove(L"BaseBoardVersion");
    ASSERT_TRUE(biosreg::SetString(L"BIOSVersion", L"KQDR100"));
    testing::internal::CaptureStdout();
    BufferResult r = CallWithBuffer([&](wchar_t *b) { return ternell.vDI_SystemPCBVersion(b); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ModelType = 4\n");
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.text, L"");
}

TEST_F(TernellInfo, LastErrorStartsAtZero) {
    CTernell fresh;
    EXPECT_EQ(fresh.getLastErrorNumber(), 0);
    // Zero is the failure result here, and only this refused call sets the error number.
    EXPECT_EQ(fresh.vDI_ECVersion(nullptr), 0);
    EXPECT_EQ(fresh.getLastErrorNumber(), static_cast<int>(0x80000003u));
    wchar_t text[CTernell::kTextChars];
    EXPECT_EQ(fresh.vDI_ECVersion(text), 1);  // a success keeps the code
    EXPECT_EQ(fresh.getLastErrorNumber(), static_cast<int>(0x80000003u));
}

}  // namespace
