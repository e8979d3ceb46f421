// The bitmap decoder on any bytes: a bitmap file when they begin with "BM",
// then also the packed DIB after its file header, which is how the
// executable's BITMAP resources hold a picture; a packed DIB otherwise.
// Whatever the bytes, the decoder gives a whole picture or EInvalidGraphic.
#include "forms/bitmap_file.h"
#include "forms/exceptions.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Decode(platform::Pixels (*decoder)(const std::string&), const std::string& bytes)
{
    try {
        const platform::Pixels pixels = decoder(bytes);
        const bool whole = pixels.width > 0 && pixels.height > 0 &&
                           pixels.data.size() == static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height);
        if (!whole) {
            std::fprintf(stderr, "decoded a %d x %d picture holding %zu pixels\n", pixels.width, pixels.height, pixels.data.size());
            std::abort();
        }
    } catch (const EInvalidGraphic&) {
        // The clear error every malformed picture must end in.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (bytes.compare(0, 2, "BM") == 0) {
        Decode(&forms::DecodeBitmapFile, bytes);
        Decode(&forms::DecodePackedDib, bytes.substr(14 < size ? 14 : size));
    } else {
        Decode(&forms::DecodePackedDib, bytes);
    }
    return 0;
}
