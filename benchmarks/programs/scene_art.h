// What scene_artpack embeds in a program: the artwork's files as the build
// made them, and the label's mask as Peekaboo's text code draws it.
#pragma once

#include <cstddef>

namespace scene::embedded {

struct File {
    const char* name;  // e.g. "title-left.bmp"
    const unsigned char* bytes;
    std::size_t size;
};

extern const File kFiles[];
extern const std::size_t kFileCount;

// The label's lit pixels, trimmed to their bounding box, one byte each
// (1: covered), at (kMouthLeft, kMouthTop) of the frame.
extern const int kMouthLeft, kMouthTop, kMouthWidth, kMouthHeight;
extern const unsigned char kMouthMask[];

}  // namespace scene::embedded
