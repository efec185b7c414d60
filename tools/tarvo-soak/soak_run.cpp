#include "soak_run.hpp"

#include "audio_actor.hpp"
#include "catalogue.hpp"
#include "main_actor.hpp"
#include "report.hpp"
#include "soak_host.hpp"
#include "watchdog.hpp"

#include <host/plugin_library.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;

// The audio side on a thread of its own, the way hosts run it: it starts and stops
// processing when the main thread says so, and in between plays one action after another.
class ThreadedAudio final : public AudioControl {
public:
    ThreadedAudio(AudioActor& actor, SoakHost& host, Failures& failures, std::atomic<std::uint64_t>& steps)
        : actor_(actor), host_(host), failures_(failures), steps_(steps), thread_([this] { run(); }) {}

    ~ThreadedAudio() override {
        {
            const std::lock_guard lock(mutex_);
            command_ = Command::Quit;
        }
        changed_.notify_all();
        thread_.join();
    }

    void start(const Session& session) override {
        std::unique_lock lock(mutex_);
        session_ = session;
        blocks_.store(0);
        command(lock, Command::Start);
    }

    void stop() override {
        std::unique_lock lock(mutex_);
        command(lock, Command::Stop);
    }

    std::uint64_t session_blocks() const override { return blocks_.load(); }

    void hold_param_values() override {
        hold_.store(true);
        const std::uint64_t generation = hold_generation_.fetch_add(1) + 1;
        // Acknowledged between two actions, so the one in flight has finished.
        while (hold_ack_.load() < generation) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }

    void release_param_values() override { hold_.store(false); }

    void wait() override { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

private:
    enum class Command { None, Start, Stop, Quit };

    void command(std::unique_lock<std::mutex>& lock, Command c) {
        command_ = c;
        changed_.notify_all();
        changed_.wait(lock, [&] { return command_ == Command::None; });
    }

    void run() {
        const SoakHost::AudioRole role(host_);
        std::unique_lock lock(mutex_);
        for (;;) {
            hold_ack_.store(hold_generation_.load());
            if (command_ == Command::Quit) break;
            if (command_ == Command::Start || command_ == Command::Stop) {
                const Command c = command_;
                const Session session = session_;
                lock.unlock();
                if (c == Command::Start) actor_.start(session);
                else actor_.stop();
                lock.lock();
                command_ = Command::None;
                changed_.notify_all();
                continue;
            }
            if (!actor_.running() || failures_.failed()) {
                changed_.wait_for(lock, std::chrono::milliseconds(1));
                continue;
            }
            lock.unlock();
            const std::uint64_t generation = hold_generation_.load();
            const bool held = hold_.load();
            hold_ack_.store(generation);
            actor_.step(held);
            blocks_.store(actor_.session_blocks());
            steps_.fetch_add(1);
            lock.lock();
        }
        lock.unlock();
        actor_.stop();
    }

    AudioActor& actor_;
    SoakHost& host_;
    Failures& failures_;
    std::atomic<std::uint64_t>& steps_;

    std::mutex mutex_;
    std::condition_variable changed_;
    Command command_ = Command::None;
    Session session_;
    std::atomic<std::uint64_t> blocks_{0};
    std::atomic<bool> hold_{false};
    std::atomic<std::uint64_t> hold_generation_{0};
    std::atomic<std::uint64_t> hold_ack_{0};
    std::thread thread_;
};

// Both roles on the calling thread; the audio side acts only when it is called.
class LockstepAudio final : public AudioControl {
public:
    LockstepAudio(AudioActor& actor, SoakHost& host, std::atomic<std::uint64_t>& steps)
        : actor_(actor), host_(host), steps_(steps) {}

    void start(const Session& session) override {
        const SoakHost::AudioRole role(host_);
        actor_.start(session);
    }
    void stop() override {
        const SoakHost::AudioRole role(host_);
        actor_.stop();
    }
    std::uint64_t session_blocks() const override { return actor_.session_blocks(); }
    void hold_param_values() override {}
    void release_param_values() override {}
    void wait() override {
        const SoakHost::AudioRole role(host_);
        actor_.step(false);
        steps_.fetch_add(1);
    }

private:
    AudioActor& actor_;
    SoakHost& host_;
    std::atomic<std::uint64_t>& steps_;
};

std::uint64_t fresh_seed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32 | device()) % 1000000000000ull;
}

void print_lines(const char* title, const ActionLog& log) {
    std::fprintf(stderr, "%s\n", title);
    for (const std::string& line : log.lines()) std::fprintf(stderr, "  %s\n", line.c_str());
}

}  // namespace

RunResult run_soak(const Options& given, const std::string& program) {
    Options options = given;
    if (!options.seed_given) options.seed = fresh_seed();
    RunResult result;

#ifdef TARVO_SOAK_DEFAULT_PLUGIN
    const std::string path = options.plugin_path.empty() ? std::string(TARVO_SOAK_DEFAULT_PLUGIN) : options.plugin_path;
#else
    const std::string path = options.plugin_path;
#endif
    auto library = host::PluginLibrary::load(path);
    if (!library) {
        std::fprintf(stderr, "tarvo-soak: %s\n", library.error().c_str());
        result.exit_code = 2;
        return result;
    }
    const auto descriptors = (*library)->descriptors();
    if (!descriptors || descriptors->empty()) {
        std::fprintf(stderr, "tarvo-soak: %s offers no plug-in\n", path.c_str());
        result.exit_code = 2;
        return result;
    }
    const std::string plugin_id = descriptors->front().id;

    std::printf("tarvo-soak: seed %llu, %s, %g s%s, %s\n", static_cast<unsigned long long>(options.seed),
                options.lockstep ? "lockstep" : "audio and main thread at once", options.seconds,
                options.steps ? format(" or %llu steps", static_cast<unsigned long long>(options.steps)).c_str() : "",
                path.c_str());
    std::fflush(stdout);

    const auto catalogue = tarvo_catalogue();
    const Weights weights = options.weights();
    Failures failures;
    SoakHost host(failures);
    ActionLog main_log;
    ActionLog audio_log;
    std::atomic<std::uint64_t> steps{0};
    const auto started = Clock::now();

    auto report_failure = [&](const std::string& message, const std::string& progress) {
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const std::uint64_t taken = steps.load();
        std::fprintf(stderr, "\ntarvo-soak: FAILED after %.1f s and %llu steps%s (seed %llu)\n  %s\n\n", seconds,
                     static_cast<unsigned long long>(taken), progress.c_str(),
                     static_cast<unsigned long long>(options.seed), message.c_str());
        print_lines("recent main-thread actions:", main_log);
        print_lines("recent audio-thread actions:", audio_log);
        if (options.lockstep) {
            std::fprintf(stderr, "\nrepeat this run exactly:\n  %s\n",
                         repeat_command(program, options, true, taken).c_str());
        } else {
            std::fprintf(stderr, "\nrun this seed again:\n  %s\n", repeat_command(program, options, false, 0).c_str());
            std::fprintf(stderr,
                         "the same seed in lockstep (the same kinds of actions, interleaved by the seed instead of "
                         "the scheduler; repeats exactly):\n  %s\n",
                         repeat_command(program, options, true, 0).c_str());
        }
        std::fflush(stderr);
    };
    Watchdog watchdog(std::chrono::nanoseconds(static_cast<std::int64_t>(options.call_limit_seconds * 1e9)),
                      [&](const std::string& what) {
                          report_failure("watchdog: " + what, "");
                          std::_Exit(3);
                      });

    Random root(options.seed);
    AudioActor audio(root.fork(1), weights, catalogue, failures, audio_log);
    Random main_rng = root.fork(2);
    Random schedule = root.fork(3);
    const auto deadline = started + std::chrono::duration<double>(options.seconds);
    auto more = [&] {
        return !failures.failed() && (options.steps == 0 || steps.load() < options.steps) && Clock::now() < deadline;
    };

    MainCounts main_counts;
    if (options.lockstep) {
        LockstepAudio control(audio, host, steps);
        MainActor main(main_rng, weights, catalogue, failures, host, watchdog, *library, plugin_id, control, main_log);
        while (more()) {
            if (audio.running() && schedule.chance(0.85)) {
                control.wait();
            } else {
                main.step();
                steps.fetch_add(1);
            }
        }
        main.finish();
        main_counts = main.counts();
        result.digest = main.digest() ^ std::rotl(audio.digest(), 1);
    } else {
        ThreadedAudio control(audio, host, failures, steps);
        MainActor main(main_rng, weights, catalogue, failures, host, watchdog, *library, plugin_id, control, main_log);
        while (more()) {
            main.step();
            steps.fetch_add(1);
        }
        main.finish();
        main_counts = main.counts();
        result.digest = main.digest() ^ std::rotl(audio.digest(), 1);
    }
    result.steps = steps.load();

    if (failures.failed()) {
        result.failure = failures.message();
        result.exit_code = 1;
        report_failure(result.failure,
                       format(", %llu blocks, %.1f s of audio", static_cast<unsigned long long>(audio.counts().blocks),
                              audio.counts().audio_seconds));
        return result;
    }

    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const AudioCounts& a = audio.counts();
    const SoakHost::Counts h = host.counts();
    const Watchdog::Slowest slowest = watchdog.slowest();
    std::printf("tarvo-soak: every check held (%.1f s, %llu steps, seed %llu)\n", seconds,
                static_cast<unsigned long long>(result.steps), static_cast<unsigned long long>(options.seed));
    std::printf(
        "  audio: %llu sessions, %llu blocks (%.1f s of audio; %.0f%% in place; %.0f%% judged), %llu events, "
        "%llu resets, %llu flushes, %llu pauses\n",
        static_cast<unsigned long long>(a.sessions), static_cast<unsigned long long>(a.blocks), a.audio_seconds,
        a.blocks ? 100.0 * static_cast<double>(a.in_place_blocks) / static_cast<double>(a.blocks) : 0.0,
        a.blocks ? 100.0 * static_cast<double>(a.checked_blocks) / static_cast<double>(a.blocks) : 0.0,
        static_cast<unsigned long long>(a.events), static_cast<unsigned long long>(a.resets),
        static_cast<unsigned long long>(a.flushes), static_cast<unsigned long long>(a.pauses));
    const MainCounts& m = main_counts;
    std::printf(
        "  main: %llu instances, %llu activations (%llu refused rates tried), %llu saves, %llu loads "
        "(%llu refused), %llu text conversions, %llu queries, %llu callbacks\n",
        static_cast<unsigned long long>(m.instances), static_cast<unsigned long long>(m.activations),
        static_cast<unsigned long long>(m.refused_activations), static_cast<unsigned long long>(m.saves),
        static_cast<unsigned long long>(m.loads_accepted + m.loads_refused),
        static_cast<unsigned long long>(m.loads_refused), static_cast<unsigned long long>(m.text_conversions),
        static_cast<unsigned long long>(m.queries), static_cast<unsigned long long>(m.callbacks));
    std::printf(
        "  host: %llu latency changes, %llu rescans, %llu flush requests, %llu restart requests, "
        "%llu log messages; slowest call %s, %.1f ms\n",
        static_cast<unsigned long long>(h.latency_changes), static_cast<unsigned long long>(h.rescans),
        static_cast<unsigned long long>(h.flush_requests), static_cast<unsigned long long>(h.restart_requests),
        static_cast<unsigned long long>([&] {
            std::uint64_t n = 0;
            for (const auto c : h.log_by_severity) n += c;
            return n;
        }()),
        slowest.what.empty() ? "none" : slowest.what.c_str(),
        std::chrono::duration<double, std::milli>(slowest.duration).count());
    if (const std::string misbehaving = host.last_misbehaving_log(); !misbehaving.empty())
        std::printf("  the plug-in reported misbehaviour: %s\n", misbehaving.c_str());
    std::printf("  digest 0x%016llx\n", static_cast<unsigned long long>(result.digest));
    return result;
}

}  // namespace soak
