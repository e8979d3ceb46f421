// Runs the Windows build of the contract tests under Wine on a private X
// server with no window manager, and ends with its exit code.
//
// A program under Wine cannot reach the X server itself, so the runner
// lends the Win32 driver its X connection: it listens on a local TCP port
// (handed over in CONTRACT_X_PORT) for one request per line, and answers
// each with one line once the server has processed it:
//   pixel X Y        the screen's pixel (XGetImage of the root), RRGGBB
//   clicks XID X Y   1 when a click at the screen point reaches the window
//   keydown NAME     a key through XTest, by keysym name; "keyup NAME"
//   close XID        WM_DELETE_WINDOW, as a window manager sends it
//   minimum XID      "W H" of WM_NORMAL_HINTS, or "none"
//   sync             a round trip
// A request it cannot carry out is answered "error <why>".
#include "x_window_system.h"

#include "harness/desktop.h"
#include "harness/session.h"
#include "harness/wine_prefix.h"
#include "harness/xserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Answer(e2e::Desktop& desktop, const std::string& request)
{
    std::istringstream in(request);
    std::string verb;
    in >> verb;
    contract::XDisplay* display = desktop.connection();
    if (verb == "pixel") {
        int x = 0;
        int y = 0;
        in >> x >> y;
        char text[16];
        std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(desktop.pixel(x, y)));
        return text;
    }
    if (verb == "clicks") {
        unsigned long xid = 0;
        int x = 0;
        int y = 0;
        in >> xid >> x >> y;
        return contract::TakesClicksAt(display, xid, x, y) ? "1" : "0";
    }
    if (verb == "keydown" || verb == "keyup") {
        std::string name;
        in >> name;
        if (verb == "keydown")
            desktop.keyDown(name);
        else
            desktop.keyUp(name);
        return "ok";
    }
    if (verb == "close") {
        unsigned long xid = 0;
        in >> xid;
        contract::SendDeleteWindow(display, xid);
        return "ok";
    }
    if (verb == "minimum") {
        unsigned long xid = 0;
        in >> xid;
        const std::optional<contract::XBounds> minimum = contract::MinimumSizeHint(display, xid);
        return minimum ? std::to_string(minimum->width) + " " + std::to_string(minimum->height) : "none";
    }
    if (verb == "sync") {
        desktop.sync();
        return "ok";
    }
    throw std::invalid_argument("unknown request '" + request + "'");
}

// Serves one connection after another until the listening socket is shut.
void Serve(int listening, e2e::Desktop& desktop)
{
    for (;;) {
        const int connection = accept(listening, nullptr, nullptr);
        if (connection < 0)
            return;
        std::string pending;
        char bytes[512];
        for (;;) {
            const ssize_t got = read(connection, bytes, sizeof bytes);
            if (got <= 0)
                break;
            pending.append(bytes, static_cast<std::size_t>(got));
            std::size_t end = 0;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string request = pending.substr(0, end);
                pending.erase(0, end + 1);
                std::string answer;
                try {
                    answer = Answer(desktop, request);
                } catch (const std::exception& error) {
                    answer = std::string("error ") + error.what();
                }
                answer += '\n';
                if (write(connection, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size()))
                    break;
            }
        }
        close(connection);
    }
}

// A socket on 127.0.0.1 at a port the system picks.
int ListenLocally(int& port)
{
    const int listening = socket(AF_INET, SOCK_STREAM, 0);
    if (listening < 0)
        throw std::runtime_error("cannot make a socket for the X requests");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listening, 4) != 0 ||
        getsockname(listening, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listening);
        throw std::runtime_error("cannot listen on 127.0.0.1 for the X requests");
    }
    port = ntohs(address.sin_port);
    return listening;
}

}  // namespace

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
        e2e::Desktop lent(server.displayName());
        int port = 0;
        const int listening = ListenLocally(port);
        std::thread service([&] { Serve(listening, lent); });
        int code = 1;
        try {
            e2e::WinePrefix prefix(server.displayName());
            std::vector<std::string> args(argv + 2, argv + argc);
            e2e::ProcessOptions options;
            options.environment["CONTRACT_X_PORT"] = std::to_string(port);
            code = prefix.run(argv[1], args, std::chrono::minutes(5), options);
        } catch (...) {
            shutdown(listening, SHUT_RDWR);
            service.join();
            close(listening);
            throw;
        }
        shutdown(listening, SHUT_RDWR);
        service.join();
        close(listening);
        std::printf("%s ended with exit code %d\n", argv[1], code);
        return code;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot run %s under Wine: %s\n", argv[1], error.what());
        return 1;
    }
}
