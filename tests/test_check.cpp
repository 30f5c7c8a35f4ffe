#include "ValidarNIF.h"

#include <gtest/gtest.h>

#include <string>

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

} // namespace
