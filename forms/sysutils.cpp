/*
 * Picks the last character out of a string and parses integers, in two functions that share no
 * state.
 */
#include "forms/sysutils.h"

#include <cctype>

String LastChar(const String& text)
{
    // For empty text size() - 1 would wrap to a huge position and substr would throw, hence the
    // test.
    return text.empty() ? String() : text.substr(text.size() - 1);
}

// Spaces are skipped in front but refused at the end. The sign comes before the hex prefix: -$10
// gives -16.
int StrToInt(const String& text)
{
    const auto fail = [&text]() -> int { throw EConvertError("'" + text + "' is not a valid integer value"); };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Catches empty text, spaces alone, and a sign or hex prefix with no digits after it.
    if (i == text.size())
        return fail();
    long long value = 0;
    for (; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return fail();
        value = value * base + digit;
        // Hex may spell any 32-bit pattern; decimal must fit a signed int.
        const long long limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 0x80000000LL : 0x7FFFFFFFLL);
        // Tested after each digit, so value cannot overflow however long the text is.
        if (value > limit)
            return fail();
    }
    if (negative)
        value = -value;
    // Going through unsigned keeps the low 32 bits: $FFFFFFFF is 4294967295 here and comes out as
    // -1.
    return static_cast<int>(static_cast<unsigned int>(value));
}
