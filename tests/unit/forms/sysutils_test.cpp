/*
 * Checks two string helpers: taking the last character of a text, and strict conversion of text to
 * an integer. The conversion runs over two tables, one of texts that must give a value and one of
 * texts that must raise EConvertError with the text quoted in its message.
 */
#include "forms/sysutils.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(LastChar, is_the_last_character_as_a_string)
{
    EXPECT_EQ(LastChar("Image8"), "8");
    EXPECT_EQ(LastChar("x"), "x");
    EXPECT_EQ(LastChar(""), "");
}

struct Number {
    const char* text;
    int value;
};

// GoogleTest finds this through the argument's type, so a failing case shows its text instead of
// the raw bytes of the struct.
void PrintTo(const Number& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

class StrToIntValid : public ::testing::TestWithParam<Number> {};

TEST_P(StrToIntValid, converts)
{
    EXPECT_EQ(StrToInt(GetParam().text), GetParam().value);
}

// Hexadecimal may fill all 32 bits, so $FFFFFFFF is -1, while decimal stops at the signed limits.
INSTANTIATE_TEST_SUITE_P(Cases, StrToIntValid,
                         ::testing::Values(Number{"4", 4}, Number{"0", 0}, Number{"-12", -12}, Number{"+7", 7}, Number{"  9", 9},
                                           Number{"$1F", 31}, Number{"0x10", 16}, Number{"2147483647", INT_MAX},
                                           Number{"-2147483648", INT_MIN}, Number{"$FFFFFFFF", -1}));

class StrToIntInvalid : public ::testing::TestWithParam<const char*> {};

TEST_P(StrToIntInvalid, raises_a_conversion_error_quoting_the_text)
{
    try {
        StrToInt(GetParam());
        FAIL() << "no error for '" << GetParam() << "'";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'" + std::string(GetParam()) + "' is not a valid integer value");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StrToIntInvalid,
                         ::testing::Values("", "p", "1.5", "12a", "-", "$", "0x", "2147483648", "-2147483649", "$100000000", "4 ", "--1"));

}  // namespace
