#pragma once
// Files written under a temporary name beside their target and renamed into place only
// when complete, so a failed or interrupted render never leaves a file that looks finished
// (a WAV header saying 0 bytes, a state cut short) where the user expects a result.

#include <signal.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>

namespace tarvo_render {

class PendingFile {
public:
    // Creates the temporary file (never an existing one) in the target's directory, so the
    // final rename stays on one file system and is atomic.
    static std::expected<PendingFile, std::string> create(const std::filesystem::path& target);

    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    // Removes the temporary file unless it was committed.
    ~PendingFile();

    // Open for writing until commit() or discard().
    int descriptor() const { return descriptor_; }
    const std::filesystem::path& target() const { return target_; }
    const std::filesystem::path& temporary() const { return temporary_; }

    std::expected<void, std::string> write_all(std::span<const std::uint8_t> bytes);

    // Flushes the data to disk and renames the file onto the target. Without `replace` a
    // target that appeared in the meantime is kept and the commit fails.
    std::expected<void, std::string> commit(bool replace);
    void discard() noexcept;

private:
    PendingFile(std::filesystem::path target, std::filesystem::path temporary, int descriptor, int slot);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int descriptor_ = -1;
    int slot_ = -1;  // in the list an interrupted process removes
};

// While one is alive, SIGINT, SIGTERM and SIGHUP remove every PendingFile's temporary file
// and end the process with status 128 + the signal's number. A signal the process was
// started ignoring (nohup) stays ignored. The previous handlers are restored on
// destruction.
class InterruptCleanup {
public:
    InterruptCleanup();
    InterruptCleanup(const InterruptCleanup&) = delete;
    InterruptCleanup& operator=(const InterruptCleanup&) = delete;
    ~InterruptCleanup();
};

// Holds SIGINT, SIGTERM and SIGHUP back while alive: files committed one after another
// then all appear, or an earlier interruption has left none.
class SignalsHeld {
public:
    SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld();

private:
    sigset_t previous_;
};

// Commits every file given (an empty optional is skipped) with signals held, so that all
// of them appear together or an interruption before this point left none.
std::expected<void, std::string> commit_together(std::initializer_list<std::optional<PendingFile>*> files,
                                                 bool replace);

}  // namespace tarvo_render
