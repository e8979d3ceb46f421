// Runs the Windows build of the contract tests under Wine on a private X
// server with no window manager, and ends with its exit code.
#include "harness/desktop.h"
#include "harness/session.h"
#include "harness/wine_prefix.h"
#include "harness/xserver.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <contract_tests.exe> [Google Test options]\n", argv[0]);
        return 2;
    }
    try {
        e2e::XServer server;
        e2e::Desktop desktop(server.displayName());
        desktop.setRootBackground(e2e::Session::rootColour);
        e2e::WinePrefix prefix(server.displayName());
        std::vector<std::string> args(argv + 2, argv + argc);
        const int code = prefix.run(argv[1], args, std::chrono::minutes(5));
        std::printf("%s ended with exit code %d\n", argv[1], code);
        return code;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot run %s under Wine: %s\n", argv[1], error.what());
        return 1;
    }
}
