// The Linux builds' resources, from the table compiled into the program
// (platform/embedded_resources.h), and their process.
#pragma once

#include "platform/process.h"
#include "platform/resources.h"

#include <cstdint>
#include <map>

namespace platform {

class EmbeddedTable final : public Resources {
public:
    bool rcdataResource(const std::string& name, std::string& bytes) override;
    HBITMAP loadBitmap(const std::string& name) override;
    Pixels bitmapPixels(HBITMAP bitmap) override;
    void deleteBitmap(HBITMAP bitmap) override;
    std::vector<Bitmap> bitmapResources() override;

private:
    std::map<HBITMAP, Pixels> bitmaps_;
    std::uintptr_t nextHandle_ = 0x10000;
};

class LinuxProcess final : public Process {
public:
    HINSTANCE moduleInstance() override;
    // /proc/self/exe.
    std::string executablePath() override;
    // A Linux program has no show command: always Normal.
    StartupShow startupShow() override { return StartupShow::Normal; }
};

}  // namespace platform
