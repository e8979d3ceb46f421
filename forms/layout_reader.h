// The form-layout reader: turns layout text into a form's component tree.
//
// The text is a tree of objects:
//
//   object Form1: TForm1
//     Caption = 'Form1'
//     ClientWidth = 592
//     object Image3: TImage
//       Stretch = True
//       Picture.Data = { 424D... }
//       OnMouseDown = Image3MouseDown
//     end
//   end
//
// Values are integers (decimal, or hex after '$'), 'quoted strings' (''
// stands for a quote), identifiers (True, clLime, alBottom, handler names),
// sets [fsBold] and binary data in braces as hex digits.
#pragma once

#include "forms/class_info.h"

#include <string>

// Reads `text` into `form`: the root object must be of the form's class;
// every nested object is created by class name, owned by the form and put
// into the control that encloses it; properties are set by name and event
// handlers bound by name from `handlers`. Throws EReadError naming the line
// and the offending word when the text cannot be read.
void ReadFormLayout(const std::string& text, TForm& form, const HandlerTable& handlers);
