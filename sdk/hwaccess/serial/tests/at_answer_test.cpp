// The AT answer checks on their own: answers a modem gives, answers that come in
// pieces, and answers a broken modem or a noisy line gives.
#include <at_answer.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The table pins a plain search for the two adjacent capitals "OK": line ends around them don't
// matter, so "\r\nOK" already counts, while "O\r\nK" and "ok" do not. The search stops at the
// first NUL byte. Those rows build their std::string with an explicit length, because a plain
// literal would end at the NUL and the bytes behind it would never reach the check.
TEST(AtAnswer, OkAnywhereInTheAnswer) {
    struct Case {
        const char* what;
        std::string answer;
        bool ok;
    } cases[] = {
        {"bare OK", "\r\nOK\r\n", true},
        {"echo, then OK", "at!entercnd=\"K3R8\"\r\r\nOK\r\n", true},
        {"information lines, then OK", "\r\n!CUSTOM:\r\nWAKEHOSTEN 0x01\r\n\r\nOK\r\n", true},
        {"OK without its line end (first piece of a split answer)", "\r\nOK", true},
        {"ERROR", "\r\nERROR\r\n", false},
        {"CME error", "\r\n+CME ERROR: 3\r\n", false},
        {"echo only (the rest still on its way)", "at!custom?\r\r\n", false},
        {"only the O of a split OK", "\r\nO", false},
        {"lower case", "\r\nok\r\n", false},
        {"O and K apart", "O\r\nK", false},
        {"empty", "", false},
        {"noise", std::string("\xff\xfe\x80\x01", 4), false},
        {"OK behind a NUL byte is not read", std::string("\r\nERR\0OK\r\n", 10), false},
        {"NUL byte after the OK", std::string("\r\nOK\0\xff", 6), true},
        {"OK at the very end of a full buffer", std::string(258, 'x') + "OK", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(at_answer_ok(c.answer), c.ok) << c.what;
        // The pointer and length form must agree with the string form on each row, so a rule
        // changed in one of them alone fails here.
        EXPECT_EQ(at_answer_ok(c.answer.data(), c.answer.size()), c.ok) << c.what;
    }
}

// The length decides, not the buffer's contents: the full "OK" lies in the buffer, but with length
// 3 only "\r\nO" may be looked at, and length 4 takes in the K.
TEST(AtAnswer, OkIsLookedForOnlyWithinTheLengthRead) {
    const char buffer[] = "\r\nOK\r\n";
    EXPECT_FALSE(at_answer_ok(buffer, 3)) << "only \\r\\nO was read";
    EXPECT_TRUE(at_answer_ok(buffer, 4));
    EXPECT_FALSE(at_answer_ok(buffer, 0));
    // With length 0 the pointer must not be read at all, so null is accepted here.
    EXPECT_FALSE(at_answer_ok(nullptr, 0));
    // A buffer without any NUL byte: the check stays inside it.
    char full[4] = {'x', 'x', 'O', 'K'};
    // The array has no terminator, so a check built on C string functions would run past its four
    // bytes.
    EXPECT_TRUE(at_answer_ok(full, sizeof full));
    EXPECT_FALSE(at_answer_ok(full, 3));
}

// A query's answer is read on until its final line has come.
TEST(AtAnswer, CompleteOnceTheFinalLineHasCome) {
    struct Case {
        const char* what;
        std::string answer;
        bool complete;
    } cases[] = {
        {"information and OK", "\r\n!SMSWAKE: Enabled, Wake01\r\n\r\nOK\r\n", true},
        {"OK and its carriage return, line feed still to come", "\r\nOK\r", true},
        {"ERROR", "\r\nERROR\r\n", true},
        {"ERROR without its line end", "\r\nERROR", true},
        {"CME error", "\r\n+CME ERROR: 4\r\n", true},
        {"first piece: the information line only", "\r\n!SMSWAKE: Enabled, Wake01\r\n", false},
        {"OK not yet ended", "\r\n!SMSWAKE: Enabled, Wake01\r\n\r\nOK", false},
        {"OK inside a word", "\r\nBOOKED\n", false},
        {"split ERROR", "\r\nERR", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(at_answer_complete(c.answer), c.complete) << c.what;

    // Two pieces of one answer: complete only when both are there.
    std::string answer = "\r\n!SMSWAKE: Enabled, Wake01\r\n";
    // The check is given the whole text gathered so far, so a caller appends each piece and asks
    // again.
    EXPECT_FALSE(at_answer_complete(answer));
    answer += "\r\nOK\r\n";
    EXPECT_TRUE(at_answer_complete(answer));
}

// The name must be there whole and in capitals, and ahead of any NUL byte: "WAKEHOS" from a
// cut-off answer counts as not listed.
TEST(AtAnswer, WakeHostListedInTheCustomSettings) {
    struct Case {
        const char* what;
        std::string answer;
        bool listed;
    } cases[] = {
        {"listed", "\r\n!CUSTOM:\r\n  WAKEHOSTEN 0x01\r\n\r\nOK\r\n", true},
        {"other settings only", "\r\n!CUSTOM:\r\n  GPSENABLE 0x01\r\n\r\nOK\r\n", false},
        {"nothing set", "\r\nOK\r\n", false},
        {"lower case is another setting", "\r\nwakehosten 0x01\r\nOK\r\n", false},
        {"cut off", "\r\n!CUSTOM:\r\n  WAKEHOS", false},
        {"behind a NUL byte", std::string("\r\nOK\0WAKEHOSTEN", 15), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(at_answer_lists_wake_host(c.answer.data(), c.answer.size()), c.listed) << c.what;
}

// The result is a place in the answer, not a copy. In the first row "Wake01" starts at offset 21
// and has length 6. Enabled without a string still returns true, with length 0, and the OK on the
// next line must not be taken for the string.
TEST(AtAnswer, SmsWakeString) {
    struct Case {
        const char* what;
        std::string answer;
        bool enabled;
        std::string string;  // when enabled
    } cases[] = {
        {"enabled, then the final OK", "\r\n!SMSWAKE: Enabled, Wake01\r\n\r\nOK\r\n", true, "Wake01"},
        {"line feed only", "!SMSWAKE: Enabled, ABC\nOK\n", true, "ABC"},
        {"cut to 8 characters", "!SMSWAKE: Enabled, ABCDEFGHI\r\nOK\r\n", true, "ABCDEFGH"},
        {"overlong line", "!SMSWAKE: Enabled, " + std::string(500, 'Z'), true, "ZZZZZZZZ"},
        {"answer ends right after the string", "!SMSWAKE: Enabled, Wake01", true, "Wake01"},
        {"answer ends inside the separator", "!SMSWAKE: Enabled,", true, ""},
        {"answer ends at Enabled", "!SMSWAKE: Enabled", true, ""},
        {"empty string", "!SMSWAKE: Enabled, \r\nOK\r\n", true, ""},
        {"no string: the final OK on the next line", "\r\n!SMSWAKE: Enabled\r\nOK\r\n", true, ""},
        {"no string, line feed only", "!SMSWAKE: Enabled\nOK\n", true, ""},
        {"no string after the comma", "!SMSWAKE: Enabled,\r\nOK\r\n", true, ""},
        {"NUL byte ends the string", std::string("Enabled, AB\0CD\r\n", 16), true, "AB"},
        {"disabled", "\r\n!SMSWAKE: Disabled\r\n\r\nOK\r\n", false, ""},
        {"lower case", "!smswake: enabled, Wake01\r\n", false, ""},
        {"ERROR", "\r\nERROR\r\n", false, ""},
        {"empty", "", false, ""},
    };
    for (const Case& c : cases) {
        // 999 is a marker: a disabled answer must leave both outputs untouched, which a start
        // value of 0 could not tell from a written 0.
        size_t from = 999, length = 999;
        ASSERT_EQ(at_sms_wake_string(c.answer, 8, &from, &length), c.enabled) << c.what;
        if (!c.enabled) {
            EXPECT_EQ(from, 999u) << c.what;
            EXPECT_EQ(length, 999u) << c.what;
            continue;
        }
        // This comes before substr because substr throws when from is past the end and silently
        // shortens a length that is too large, which would hide an overrun.
        ASSERT_LE(from + length, c.answer.size()) << c.what;
        EXPECT_EQ(c.answer.substr(from, length), c.string) << c.what;
    }
}

// The string shown is compared whole, without the cut to 8 characters used above: "ABCDEFGHI"
// matches with all nine. A shown "Wake" or a cut-off "Wa" is not "Wake01", and a null string to
// look for gives false.
TEST(AtAnswer, SmsWakeShowsTheNewString) {
    struct Case {
        const char* what;
        std::string answer;
        const char* wake;
        bool shows;
    } cases[] = {
        {"shown, then the final OK", "\r\n!SMSWAKE: Enabled, Wake01\r\n\r\nOK\r\n", "Wake01", true},
        {"nine characters are compared whole", "!SMSWAKE: Enabled, ABCDEFGHI\r\n", "ABCDEFGHI", true},
        {"another string", "!SMSWAKE: Enabled, Other1\r\n", "Wake01", false},
        {"the old string is a prefix of the new", "!SMSWAKE: Enabled, Wake\r\n", "Wake01", false},
        {"cut off", "!SMSWAKE: Enabled, Wa", "Wake01", false},
        {"ends at Enabled", "!SMSWAKE: Enabled", "Wake01", false},
        {"no string: the next line is not it", "!SMSWAKE: Enabled\r\nOK\r\n", "OK", false},
        {"disabled", "!SMSWAKE: Disabled\r\n", "Wake01", false},
        {"letter case counts", "!SMSWAKE: Enabled, WAKE01\r\n", "Wake01", false},
        {"no string given", "!SMSWAKE: Enabled, Wake01\r\n", nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(at_sms_wake_shows(c.answer, c.wake), c.shows) << c.what;
}

}  // namespace
