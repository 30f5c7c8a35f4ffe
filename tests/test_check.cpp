#include "check/ValidarNIF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace nifcheck {

namespace {

struct Case {
    std::u16string text;
    bool valid;
};

class ValidarNIFTest : public testing::TestWithParam<Case> {};

TEST_P(ValidarNIFTest, GivesTheVerdict)
{
    const Case& c = GetParam();
    EXPECT_EQ(ValidarNIF(c.text), c.valid);
    EXPECT_EQ(ValidarNIF(c.text), c.valid) << "same text, same verdict";
    if (std::all_of(c.text.begin(), c.text.end(), [](char16_t unit) { return unit < 0x80; })) {
        EXPECT_EQ(ValidarNIF(std::string(c.text.begin(), c.text.end())), c.valid)
            << "the same text as bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidarNIFTest,
    testing::Values(
        // check digit from the weighted sum: remainders 2, 1 and 0
        Case{u"123456789", true}, Case{u"123456780", false}, Case{u"500000000", true},
        Case{u"999999990", true}, Case{u"100000010", true},
        // first digits: 3 and 45 are issued; 0 and other 4x are not
        Case{u"300000006", true}, Case{u"450000001", true}, Case{u"300000005", false},
        Case{u"400000008", false}, Case{u"460000005", false}, Case{u"012345679", false},
        // lengths
        Case{u"12345678", false}, Case{u"1234567890", false}, Case{u"NIF", false}, Case{u"", false},
        // forms that a text-to-integer conversion accepts, none of them nine digits
        Case{u" 12345678", false}, Case{u"+12345678", false}, Case{u"-12345678", false},
        Case{u"$1234ABCD", false}, Case{u"0x1234567", false}, Case{u"x12345678", false},
        // blanks inside or after, and other junk
        Case{u"1234 5678", false}, Case{u"12345678 ", false}, Case{u"12345&789", false},
        Case{u"12345#789", false}, Case{u"12345678\u00e9", false},
        // digits of other scripts: full-width and Arabic-Indic
        Case{u"\uff11\uff12\uff13\uff14\uff15\uff16\uff17\uff18\uff19", false},
        Case{u"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669", false}));

struct ByteCase {
    std::string bytes;
    bool valid;
};

class ValidarNIFBytesTest : public testing::TestWithParam<ByteCase> {};

TEST_P(ValidarNIFBytesTest, GivesTheVerdict)
{
    EXPECT_EQ(ValidarNIF(GetParam().bytes), GetParam().valid);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, ValidarNIFBytesTest,
    testing::Values(ByteCase{"123456789", true}, ByteCase{"450000001", true},
                    ByteCase{"123456780", false},
                    // NUL bytes, counted in the length like any other byte
                    ByteCase{"1234\0"
                             "6789"s,
                             false},
                    ByteCase{"123456789\0"s, false},
                    ByteCase{"\0"
                             "23456789"s,
                             false},
                    // bytes above ASCII: "é" in UTF-8, a lone continuation byte, bytes that are not
                    // UTF-8, and full-width digits in UTF-8
                    ByteCase{"1234567\xc3\xa9", false}, ByteCase{"12345678\xb9", false},
                    ByteCase{"\xff\xfe"
                             "3456789",
                             false},
                    ByteCase{"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93", false},
                    // digits with the high bit set
                    ByteCase{"\xb1\xb2\xb3\xb4\xb5\xb6\xb7\xb8\xb9", false}));

} // namespace

} // namespace nifcheck
