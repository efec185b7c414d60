#include <plugfw/gui/testing/xvfb_server.hpp>

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace plugfw::gui::testing {

namespace {

bool on_path(const char* program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Mesa unloads its driver when the last connection that used GLX closes, and
// LeakSanitizer then cannot name, let alone suppress, the few bytes the driver
// itself never frees. One connection that loaded the driver stays open for the
// life of the process: what the driver holds stays reachable.
void keep_gl_driver_loaded(const std::string& display_name) {
    static Display* anchor = nullptr;
    if (anchor) return;
    anchor = XOpenDisplay(display_name.c_str());
    if (!anchor) return;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, None};
    if (XVisualInfo* visual = glXChooseVisual(anchor, DefaultScreen(anchor), attributes)) XFree(visual);
}

}  // namespace

const XvfbServer& XvfbServer::instance() {
    static XvfbServer server;
    return server;
}

XvfbServer::XvfbServer() {
    if (!on_path("Xvfb")) {
        failure_ = "Xvfb is not installed (Debian package xvfb; scripts/install-deps.sh installs it)";
        return;
    }
    // Xvfb picks a free display number itself and writes it to this pipe once
    // it accepts connections: no guessing, no race with parallel test processes.
    int ready[2];
    if (pipe(ready) != 0) {
        failure_ = "pipe() failed";
        return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        failure_ = "fork() failed";
        close(ready[0]);
        close(ready[1]);
        return;
    }
    if (pid == 0) {
        // A test process that crashes must not leave its server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(ready[0]);
        const int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) {
            dup2(null_fd, STDIN_FILENO);
            dup2(null_fd, STDOUT_FILENO);
            dup2(null_fd, STDERR_FILENO);
        }
        const std::string fd = std::to_string(ready[1]);
        // Room for an editor at twice its size (1960 x 1432) to be read back whole:
        // X reads only what is on the screen.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "2560x1600x24", "-noreset", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ready[1]);
    pid_ = pid;

    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (number.empty() || number.back() != '\n') {
        pollfd fd{ready[0], POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
        char c = 0;
        if (read(ready[0], &c, 1) != 1) break;
        number.push_back(c);
    }
    close(ready[0]);
    if (number.empty() || number.back() != '\n') {
        failure_ = "Xvfb did not report a display number";
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    number.pop_back();
    display_name_ = ":" + number;

    Display* probe = XOpenDisplay(display_name_.c_str());
    if (!probe) {
        failure_ = "Xvfb started but " + display_name_ + " cannot be opened";
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return;
    }
    XCloseDisplay(probe);
    keep_gl_driver_loaded(display_name_);
    setenv("DISPLAY", display_name_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

}  // namespace plugfw::gui::testing
