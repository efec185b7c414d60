#include "pending_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;

// The signal handler may only touch what is async-signal-safe, so the temporary files it
// removes are kept as plain C strings in fixed slots, each published by a flag that is set
// only after its path is complete. A batch renders on several threads at once: a slot is
// taken with a compare-and-swap, and the flags are lock-free atomics, which a handler may
// read.
constexpr int slot_count = 128;
constexpr std::size_t path_capacity = 4096;
enum SlotState : int { slot_free = 0, slot_filling = 1, slot_listed = 2 };
char pending_paths[slot_count][path_capacity];
std::atomic<int> slot_state[slot_count];
static_assert(std::atomic<int>::is_always_lock_free);

int claim_slot(const fs::path& path) {
    const std::string text = path.string();
    if (text.size() >= path_capacity) return -1;
    for (int i = 0; i < slot_count; ++i) {
        int expected = slot_free;
        if (!slot_state[i].compare_exchange_strong(expected, slot_filling)) continue;
        std::memcpy(pending_paths[i], text.c_str(), text.size() + 1);
        slot_state[i].store(slot_listed);
        return i;
    }
    return -1;
}

void release_slot(int slot) noexcept {
    if (slot < 0) return;
    slot_state[slot].store(slot_free);
}

void remove_pending_and_exit(int signal_number) {
    for (int i = 0; i < slot_count; ++i)
        if (slot_state[i].load() == slot_listed) ::unlink(pending_paths[i]);
    // The line break ends a progress bar the signal cut short.
    static constexpr char message[] = "\ntarvo-render: interrupted; unfinished files removed\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(128 + signal_number);
}

constexpr std::array<int, 3> interrupting_signals = {SIGINT, SIGTERM, SIGHUP};
std::array<struct sigaction, 3> previous_actions{};
std::array<bool, 3> installed{};

sigset_t interrupting_set() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : interrupting_signals) sigaddset(&set, s);
    return set;
}

std::string reason(int error) { return std::strerror(error); }

// A name that sorts beside the target, is hidden from plain listings and says whose it is.
fs::path temporary_name(const fs::path& target, int attempt) {
    std::string stem = target.filename().string();
    if (stem.size() > 180) stem.resize(180);  // room for the suffix within a file name's 255 bytes
    const std::string name =
        "." + stem + ".tarvo-render-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    return target.parent_path() / name;
}

}  // namespace

PendingFile::PendingFile(fs::path target, fs::path temporary, int descriptor, int slot)
    : target_(std::move(target)), temporary_(std::move(temporary)), descriptor_(descriptor), slot_(slot) {}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      slot_(std::exchange(other.slot_, -1)) {}

PendingFile::~PendingFile() { discard(); }

std::expected<PendingFile, std::string> PendingFile::create(const fs::path& target) {
    std::error_code ec;
    const fs::path absolute_target = fs::absolute(target, ec);
    if (ec) return std::unexpected("cannot write '" + target.string() + "': " + ec.message());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path temporary = temporary_name(absolute_target, attempt);
        // Listed before it exists, so no signal can fall between creating and listing it.
        const int slot = claim_slot(temporary);
        if (slot < 0) {
            return std::unexpected("cannot write '" + target.string() + "': the path is too long, or " +
                                   std::to_string(slot_count) + " files are being written already");
        }
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return PendingFile(target, temporary, fd, slot);
        const int error = errno;
        release_slot(slot);
        if (error != EEXIST) return std::unexpected("cannot write '" + target.string() + "': " + reason(error));
    }
    return std::unexpected("cannot write '" + target.string() + "': no free temporary name beside it");
}

std::expected<void, std::string> PendingFile::write_all(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const auto n = ::write(descriptor_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected("writing '" + target_.string() + "': " + reason(errno));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, std::string> PendingFile::commit(bool replace) {
    if (descriptor_ < 0) return std::unexpected("'" + target_.string() + "' was already finished");
    // Renamed before its data reaches the disk, a file could come back empty after a crash.
    if (::fsync(descriptor_) != 0 && errno != EINVAL) {
        const std::string why = reason(errno);
        discard();
        return std::unexpected("writing '" + target_.string() + "': " + why);
    }
    const int closed = ::close(std::exchange(descriptor_, -1));
    if (closed != 0) {
        const std::string why = reason(errno);
        discard();
        return std::unexpected("writing '" + target_.string() + "': " + why);
    }

    int rc = 0;
    if (replace) {
        rc = ::rename(temporary_.c_str(), target_.c_str());
    } else {
        rc = ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
            // A file system without the flag: the check and the rename are then two steps.
            std::error_code ec;
            if (fs::exists(fs::symlink_status(target_, ec))) {
                errno = EEXIST;
            } else {
                rc = ::rename(temporary_.c_str(), target_.c_str());
            }
        }
    }
    if (rc != 0) {
        const int error = errno;
        discard();
        if (error == EEXIST) {
            return std::unexpected("'" + target_.string() + "' appeared while rendering and was kept; -y replaces it");
        }
        return std::unexpected("cannot put '" + target_.string() + "' in place: " + reason(error));
    }
    release_slot(std::exchange(slot_, -1));

    // The rename itself is only durable once the directory is on disk too.
    const fs::path directory = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    if (const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

void PendingFile::discard() noexcept {
    if (descriptor_ >= 0) ::close(std::exchange(descriptor_, -1));
    if (slot_ >= 0) {
        ::unlink(temporary_.c_str());
        release_slot(std::exchange(slot_, -1));
    }
}

InterruptCleanup::InterruptCleanup() {
    const sigset_t mask = interrupting_set();
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i) {
        struct sigaction current {};
        if (::sigaction(interrupting_signals[i], nullptr, &current) != 0) continue;
        if (current.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = remove_pending_and_exit;
        action.sa_mask = mask;  // a second signal waits until the first has cleaned up
        if (::sigaction(interrupting_signals[i], &action, &previous_actions[i]) == 0) installed[i] = true;
    }
}

InterruptCleanup::~InterruptCleanup() {
    for (std::size_t i = 0; i < interrupting_signals.size(); ++i) {
        if (installed[i]) ::sigaction(interrupting_signals[i], &previous_actions[i], nullptr);
        installed[i] = false;
    }
}

SignalsHeld::SignalsHeld() {
    const sigset_t set = interrupting_set();
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

std::expected<void, std::string> commit_together(std::initializer_list<std::optional<PendingFile>*> files,
                                                 bool replace) {
    const SignalsHeld held;
    for (auto* file : files) {
        if (file == nullptr || !*file) continue;
        if (auto ok = (*file)->commit(replace); !ok) return ok;
    }
    return {};
}

}  // namespace tarvo_render
