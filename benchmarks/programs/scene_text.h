// The label's mask drawn at start, as a minimal program would draw its text:
// fontconfig finds the font Label1 of app/Unit1.form names, FreeType
// rasterises its caption. For the comparison program that pays for text
// as Peekaboo does (xlib_shm_text); the others take the mask the build drew.
#pragma once

#include "scene.h"

namespace scene {

// Label1's caption ("______", 'MS Sans Serif' bold, characters 96 pixels
// high) in monochrome, with the load flags and the placement of Peekaboo's
// text code (platform/text/freetype_text.cpp), trimmed to its lit pixels as
// the build trims the embedded mask (scene_artpack.cpp). Lets fontconfig and
// FreeType go before it returns. Throws std::runtime_error when no font can
// be found, opened or drawn.
Mask LabelMaskFromFont();

}  // namespace scene
