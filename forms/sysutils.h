// String routines of the runtime.
#pragma once

#include "forms/exceptions.h"

// The last character of `text` as a string of one; empty for empty text.
String LastChar(const String& text);

// `text` as a decimal integer (an optional sign, then digits; "$" or "0x"
// for hex). Throws EConvertError "'<text>' is not a valid integer value"
// for anything else, including values that do not fit 32 bits.
int StrToInt(const String& text);
