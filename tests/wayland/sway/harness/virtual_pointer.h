// The tests' side of sway_virtual_pointer: one device for the whole
// session, driven a step at a time. Each call returns once sway has
// handled the step (the client acknowledges after a roundtrip).
#pragma once

#include "harness/image.h"
#include "harness/process.h"

#include <functional>
#include <string>

namespace sway_e2e {

class SwaySession;

class VirtualPointer {
public:
    // Starts the client in `session`; its standard error goes to
    // `stderrPath`. Throws when it does not come up.
    VirtualPointer(SwaySession& session, const std::string& clientPath, const std::string& stderrPath);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    void moveTo(e2e::Point to);
    // To `to` as a hand gets there, by a move next to it and then onto it;
    // the way to a press.
    void approach(e2e::Point to);
    void press();
    void release();
    e2e::Point position() const { return position_; }

    // Left press and release at `at`, approached.
    void click(e2e::Point at);

    // Left press at `from` (approached), moves in `steps` equal steps to `to`, release.
    // `afterPress` runs between the press and the first move (to wait for
    // what the press starts); `afterStep`, after each move.
    void drag(e2e::Point from, e2e::Point to, int steps, const std::function<void()>& afterPress = {},
              const std::function<void(e2e::Point)>& afterStep = {});

private:
    // Sends one command line and waits for its answer; throws with the
    // client's answer or, when it died, its standard error.
    void send(const std::string& line);

    e2e::Process process_;
    std::string stderrPath_;
    int commands_ = -1; // we write commands here
    int answers_ = -1;  // and read answers here
    std::string pending_; // read past the last answer
    e2e::Point position_{-1, -1};
};

} // namespace sway_e2e
