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
    // The whole table, before anything reads it. Its pictures are stored
    // decoded: there are no bitmap or icon bytes to check beyond that.
    void checkResources() override;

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
