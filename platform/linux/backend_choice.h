// Which window system the native program uses, from its environment: the
// rule alone, so that tests can hold it against every case without a
// display.
#pragma once

#include <string>

namespace platform::linux_desktop {

struct BackendChoice {
    bool connected = false;
    std::string error;  // when not connected: what was tried, and why it failed
};

// `forced` is PEEKABOO_BACKEND (null when unset): "wayland" or "x11" tries
// only that one; anything else is an error. Unset, Wayland is tried when
// WAYLAND_DISPLAY is set (`waylandNamed`), then X11 if Wayland failed.
// Each connect returns false with a message when it cannot connect.
template <class ConnectWayland, class ConnectX11>
BackendChoice ChooseBackend(const char* forced, bool waylandNamed, ConnectWayland connectWayland,
                            ConnectX11 connectX11)
{
    BackendChoice choice;
    const std::string force = forced ? forced : "";
    if (!force.empty() && force != "wayland" && force != "x11") {
        choice.error = "PEEKABOO_BACKEND is \"" + force + "\"; it must be \"wayland\" or \"x11\"";
        return choice;
    }
    std::string waylandError;
    if (force == "wayland" || (force.empty() && waylandNamed)) {
        if (connectWayland(waylandError)) {
            choice.connected = true;
            return choice;
        }
        if (force == "wayland") {
            choice.error = waylandError;
            return choice;
        }
    }
    std::string x11Error;
    if (connectX11(x11Error)) {
        choice.connected = true;
        return choice;
    }
    choice.error = waylandError.empty() ? x11Error : waylandError + "; " + x11Error;
    return choice;
}

}  // namespace platform::linux_desktop
