#pragma once
// A private Xvfb for the GUI tests: started on first use in the test process,
// ended when the process exits. DISPLAY points at it while it runs.

#include <string>

namespace plugfw::gui::testing {

class XvfbServer {
public:
    // The process's server, started on the first call.
    static const XvfbServer& instance();

    bool running() const { return pid_ > 0; }
    const std::string& display_name() const { return display_name_; }
    // Why no server runs, for a skip message.
    const std::string& failure() const { return failure_; }

    ~XvfbServer();

private:
    XvfbServer();

    int pid_ = -1;
    std::string display_name_;
    std::string failure_;
};

}  // namespace plugfw::gui::testing
