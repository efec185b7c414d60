/*
 * Runs one soak: it loads the named plug-in, builds the shared host, failure record, watchdog and
 * action logs, and then drives an audio actor and a main actor until the time, the step count or
 * the first failed check ends the run. The audio side sits behind AudioControl in one of two
 * forms. ThreadedAudio runs it on a thread of its own and takes start and stop as commands through
 * a mutex and condition variable. LockstepAudio runs it on the caller's thread, where a seeded
 * schedule picks which side acts next. Both sides add to one shared step counter, which bounds the
 * run and appears in the failure report beside the commands that repeat it.
 */
#include "soak_run.hpp"

#include "audio_actor.hpp"
#include "catalogue.hpp"
#include "main_actor.hpp"
#include "report.hpp"
#include "soak_host.hpp"
#include "watchdog.hpp"

#include "soak_plugin.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;
// A run lasts seconds given as a decimal.
using Deadline = std::chrono::time_point<Clock, std::chrono::duration<double>>;

// The audio side on a thread of its own, the way hosts run it: it starts and stops
// processing when the main thread says so, and in between plays one action after another.
class ThreadedAudio final : public AudioControl {
public:
    // thread_ is declared last, so the thread starts only after the mutex, condition variable and
    // atomics that run() reads have been constructed; declaring it earlier would let run() touch
    // members that do not exist yet.
    ThreadedAudio(AudioActor& actor, SoakHost& host, Failures& failures, std::atomic<std::uint64_t>& steps)
        : actor_(actor), host_(host), failures_(failures), steps_(steps), thread_([this] { run(); }) {}

    // Quit is never reset to None, so this does not wait through command(); it wakes the thread
    // and joins it, and run() stops the actor on its way out.
    ~ThreadedAudio() override {
        {
            const std::lock_guard lock(mutex_);
            command_ = Command::Quit;
        }
        changed_.notify_all();
        thread_.join();
    }

    // The session is stored and the block count zeroed under the lock before the command is
    // posted, so the audio thread starts from this session; the call returns only once
    // actor_.start has finished there.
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
        // hold_ is set before the generation is bumped, so an audio thread that loads the new
        // generation and then loads hold_ is bound to see true.
        hold_.store(true);
        const std::uint64_t generation = hold_generation_.fetch_add(1) + 1;
        // Acknowledged between two actions, so the one in flight has finished.
        while (hold_ack_.load() < generation) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }

    // No wait is needed here: the next step the audio thread takes reads false.
    void release_param_values() override { hold_.store(false); }

    // Threaded, waiting only yields time to the audio thread; the lockstep form steps the actor
    // instead.
    void wait() override { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

private:
    enum class Command { None, Start, Stop, Quit };

    // The caller must hold the lock. changed_ carries both directions (command posted, command
    // done), so notify_all wakes the audio thread, and the wait returns once run() has set
    // command_ back to None.
    void command(std::unique_lock<std::mutex>& lock, Command c) {
        command_ = c;
        changed_.notify_all();
        changed_.wait(lock, [&] { return command_ == Command::None; });
    }

    // The AudioRole lasts the whole loop, so the host judges every callback from this thread as an
    // audio-thread one, the same rule the host tests apply.
    void run() {
        const SoakHost::AudioRole role(host_);
        std::unique_lock lock(mutex_);
        for (;;) {
            // Acknowledging on every pass lets a hold requested while the actor is stopped or
            // failed be met without a step; otherwise hold_param_values would spin for as long as
            // the audio side stays idle.
            hold_ack_.store(hold_generation_.load());
            if (command_ == Command::Quit) break;
            if (command_ == Command::Start || command_ == Command::Stop) {
                const Command c = command_;
                // The command and session are copied before unlocking, so the actor works from a
                // stable copy while the mutex is free.
                const Session session = session_;
                lock.unlock();
                if (c == Command::Start) actor_.start(session);
                else actor_.stop();
                lock.lock();
                command_ = Command::None;
                changed_.notify_all();
                continue;
            }
            // Once stopped, or after any check has failed, the thread takes no more steps; it
            // sleeps at most 1 ms at a time so a posted command is seen promptly.
            if (!actor_.running() || failures_.failed()) {
                changed_.wait_for(lock, std::chrono::milliseconds(1));
                continue;
            }
            // The step runs with the lock released, so start, stop or quit can be posted
            // meanwhile; they are taken up at the top of the next pass.
            lock.unlock();
            // The generation is read before hold_. For example, the main thread sets hold_ and
            // moves the generation from 4 to 5. If this thread reads 5, its later read of hold_
            // sees true. If it reads 4, an ack of 4 does not satisfy a waiter wanting 5.
            const std::uint64_t generation = hold_generation_.load();
            const bool held = hold_.load();
            hold_ack_.store(generation);
            actor_.step(held);
            // The block count is mirrored into an atomic so the main thread can read it without
            // touching the actor.
            blocks_.store(actor_.session_blocks());
            // This is the same counter the main actor's steps add to, so the step limit counts
            // both sides.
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
    // Guarded by mutex_; None means no command is pending and the last one has been carried out.
    Command command_ = Command::None;
    Session session_;
    std::atomic<std::uint64_t> blocks_{0};
    std::atomic<bool> hold_{false};
    // hold_param_values waits until hold_ack_ reaches the generation it created.
    std::atomic<std::uint64_t> hold_generation_{0};
    std::atomic<std::uint64_t> hold_ack_{0};
    std::thread thread_;
};

// Both roles on the calling thread; the audio side acts only when it is called.
class LockstepAudio final : public AudioControl {
public:
    // Everything here is synchronous, so no audio step can be in flight while the main actor acts.
    LockstepAudio(AudioActor& actor, SoakHost& host, std::atomic<std::uint64_t>& steps)
        : actor_(actor), host_(host), steps_(steps) {}

    // Each call takes the audio role only for its own span, so the host judges these plug-in calls
    // as audio-thread ones although they run on the main thread.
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
    // In lockstep a wait is one audio step, never held, counted in the shared step total.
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

// Two 32-bit draws are joined into 64 bits and reduced modulo 10^12, so a fresh seed has at most
// 12 decimal digits.
std::uint64_t fresh_seed() {
    std::random_device device;
    return (std::uint64_t{device()} << 32 | device()) % 1000000000000ull;
}

void print_lines(const char* title, const ActionLog& log) {
    std::fprintf(stderr, "%s\n", title);
    for (const std::string& line : log.lines()) std::fprintf(stderr, "  %s\n", line.c_str());
}

// The plug-in to soak is always named: a path compiled into the tool would be the build
// machine's, and a soak of some other Tarvo than the one meant is worse than none.
std::optional<PluginSource> load_plugin(const Options& options) {
    // An empty path is refused before any load is tried; the caller turns nullopt into exit code
    // 2.
    if (options.plugin_path.empty()) {
        std::fprintf(stderr,
                     "tarvo-soak: no --plugin given: name the .clap or .vst3 to soak (scripts/soak.sh passes the "
                     "one it built)\n");
        return std::nullopt;
    }
    // plugin_format() takes the format from the path's suffix unless one was given explicitly.
    auto source = PluginSource::load(options.plugin_path, options.plugin_format());
    if (!source) {
        std::fprintf(stderr, "tarvo-soak: %s\n", source.error().c_str());
        return std::nullopt;
    }
    return std::move(*source);
}

// What a failed run prints: where it stopped, what each thread did last, and the command
// lines that run it again.
class FailureReport {
public:
    // started_ is taken at construction, and run_soak measures the deadline and the elapsed time
    // from it.
    FailureReport(const Options& options, const std::string& program, const std::atomic<std::uint64_t>& steps,
                  const ActionLog& main_log, const ActionLog& audio_log)
        : options_(options), program_(program), steps_(steps), main_log_(main_log), audio_log_(audio_log) {}

    void operator()(const std::string& message, const std::string& progress) const {
        // The step count is read as the report prints. In lockstep it becomes the --steps of the
        // repeat command, so the repeat stops where this run did. Threaded repeats pass 0, which
        // the run loop treats as no step limit.
        const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
        const std::uint64_t taken = steps_.load();
        std::fprintf(stderr, "\ntarvo-soak: FAILED after %.1f s and %llu steps%s (seed %llu)\n  %s\n\n", seconds,
                     static_cast<unsigned long long>(taken), progress.c_str(),
                     static_cast<unsigned long long>(options_.seed), message.c_str());
        print_lines("recent main-thread actions:", main_log_);
        print_lines("recent audio-thread actions:", audio_log_);
        if (options_.lockstep) {
            std::fprintf(stderr, "\nrepeat this run exactly:\n  %s\n",
                         repeat_command(program_, options_, true, taken).c_str());
        } else {
            std::fprintf(stderr, "\nrun this seed again:\n  %s\n",
                         repeat_command(program_, options_, false, 0).c_str());
            std::fprintf(stderr,
                         "the same seed in lockstep (the same kinds of actions, interleaved by the seed instead of "
                         "the scheduler; repeats exactly):\n  %s\n",
                         repeat_command(program_, options_, true, 0).c_str());
        }
        // The watchdog path ends with std::_Exit, which does not flush stdio buffers, so the
        // report is flushed here.
        std::fflush(stderr);
    }

    Clock::time_point started() const { return started_; }

private:
    const Options& options_;
    const std::string& program_;
    const std::atomic<std::uint64_t>& steps_;
    const ActionLog& main_log_;
    const ActionLog& audio_log_;
    Clock::time_point started_ = Clock::now();
};

// Everything both actors share for one run.
struct Stage {
    const Options& options;
    const PluginSource& plugin;
    const std::vector<KnownParam>& catalogue;
    const Weights& weights;
    Failures& failures;
    SoakHost& host;
    Watchdog& watchdog;
    ActionLog& main_log;
    std::atomic<std::uint64_t>& steps;
};

// The main actor's counts and the digest combined from both actors, returned from drive once the
// run ends.
struct Driven {
    MainCounts main_counts;
    std::uint64_t digest = 0;
};

// Until the time or the steps are up or a check fails: in lockstep the seed decides which
// thread's role acts next; threaded, the scheduler does.
Driven drive(Stage& stage, AudioActor& audio, Random main_rng, Random schedule, Deadline deadline) {
    const Options& o = stage.options;
    // A step limit of 0 means none. Threaded, the audio thread adds steps on its own, so the final
    // count can pass o.steps.
    const auto more = [&] {
        return !stage.failures.failed() && (o.steps == 0 || stage.steps.load() < o.steps) && Clock::now() < deadline;
    };
    // Rotating the audio digest before the XOR keeps equal digests from cancelling: with 0x5 from
    // both sides a plain XOR gives 0, while 0x5 ^ rotl(0x5, 1) = 0x5 ^ 0xA = 0xF.
    const auto finish = [&](MainActor& main) {
        main.finish();
        return Driven{main.counts(), main.digest() ^ std::rotl(audio.digest(), 1)};
    };
    if (o.lockstep) {
        // control is declared before main, which holds a reference to it, so main is destroyed
        // first.
        LockstepAudio control(audio, stage.host, stage.steps);
        MainActor main(main_rng, stage.weights, stage.catalogue, stage.failures, stage.host, stage.watchdog,
                       stage.plugin, control, stage.main_log);
        while (more()) {
            // While a session runs, about 85 in 100 turns go to the audio side. With no session,
            // the main actor always acts, since only it can start one.
            if (audio.running() && schedule.chance(0.85)) {
                control.wait();
            } else {
                main.step();
                stage.steps.fetch_add(1);
            }
        }
        return finish(main);
    }
    // Here the loop takes only main steps; the audio steps happen on the control's thread, which
    // its destructor stops after finish has returned.
    ThreadedAudio control(audio, stage.host, stage.failures, stage.steps);
    MainActor main(main_rng, stage.weights, stage.catalogue, stage.failures, stage.host, stage.watchdog, stage.plugin,
                   control, stage.main_log);
    while (more()) {
        main.step();
        stage.steps.fetch_add(1);
    }
    return finish(main);
}

std::uint64_t log_messages(const SoakHost::Counts& h) {
    std::uint64_t n = 0;
    // Adds up the count for each severity to give the total number of log messages.
    for (const auto c : h.log_by_severity) n += c;
    return n;
}

// The percentages are guarded by a zero block count so a run without audio prints 0 instead of
// dividing by zero; loads are printed as accepted plus refused, with the refused part given
// separately.
void print_counts(double seconds, const RunResult& result, std::uint64_t seed, const AudioCounts& a,
                  const MainCounts& m, const SoakHost& host, const Watchdog::Slowest& slowest) {
    const SoakHost::Counts h = host.counts();
    std::printf("tarvo-soak: every check held (%.1f s, %llu steps, seed %llu)\n", seconds,
                static_cast<unsigned long long>(result.steps), static_cast<unsigned long long>(seed));
    std::printf(
        "  audio: %llu sessions, %llu blocks (%.1f s of audio; %.0f%% in place; %.0f%% judged), %llu events, "
        "%llu resets, %llu flushes, %llu pauses\n",
        static_cast<unsigned long long>(a.sessions), static_cast<unsigned long long>(a.blocks), a.audio_seconds,
        a.blocks ? 100.0 * static_cast<double>(a.in_place_blocks) / static_cast<double>(a.blocks) : 0.0,
        a.blocks ? 100.0 * static_cast<double>(a.checked_blocks) / static_cast<double>(a.blocks) : 0.0,
        static_cast<unsigned long long>(a.events), static_cast<unsigned long long>(a.resets),
        static_cast<unsigned long long>(a.flushes), static_cast<unsigned long long>(a.pauses));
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
        static_cast<unsigned long long>(log_messages(h)), slowest.what.empty() ? "none" : slowest.what.c_str(),
        std::chrono::duration<double, std::milli>(slowest.duration).count());
    // A misbehaviour report from the plug-in is printed but does not by itself fail the run.
    if (const std::string misbehaving = host.last_misbehaving_log(); !misbehaving.empty())
        std::printf("  the plug-in reported misbehaviour: %s\n", misbehaving.c_str());
    std::printf("  digest 0x%016llx\n", static_cast<unsigned long long>(result.digest));
}

}  // namespace

RunResult run_soak(const Options& given, const std::string& program) {
    // A copy, so a fresh seed can be filled in and then appear in the header, the report and the
    // repeat commands.
    Options options = given;
    if (!options.seed_given) options.seed = fresh_seed();
    RunResult result;
    const auto plugin = load_plugin(options);
    // Nothing is set up or driven when the plug-in does not load: the result keeps 0 steps.
    if (!plugin) {
        result.exit_code = 2;
        return result;
    }
    std::printf("tarvo-soak: seed %llu, %s, %g s%s, %s through %s\n", static_cast<unsigned long long>(options.seed),
                options.lockstep ? "lockstep" : "audio and main thread at once", options.seconds,
                options.steps ? format(" or %llu steps", static_cast<unsigned long long>(options.steps)).c_str() : "",
                options.plugin_path.c_str(), plugin->format() == Format::Vst3 ? "VST3" : "CLAP");
    // Flushed so the header comes out before anything a failure writes to stderr or before a
    // watchdog _Exit.
    std::fflush(stdout);

    const auto catalogue = tarvo_catalogue();
    const Weights weights = options.weights();
    Failures failures;
    SoakHost host(failures);
    ActionLog main_log;
    ActionLog audio_log;
    std::atomic<std::uint64_t> steps{0};
    // Constructed before the watchdog, whose callback captures it by reference.
    const FailureReport report_failure(options, program, steps, main_log, audio_log);
    // The limit is converted to whole nanoseconds, e.g. 0.5 s gives 500000000. The callback ends
    // the process with std::_Exit(3), without running destructors, so nothing waits on the overdue
    // call.
    Watchdog watchdog(std::chrono::nanoseconds(static_cast<std::int64_t>(options.call_limit_seconds * 1e9)),
                      [&](const std::string& what) {
                          report_failure("watchdog: " + what, "");
                          std::_Exit(3);
                      });

    Random root(options.seed);
    // Forked in this order, so that a seed keeps meaning the same run.
    AudioActor audio(root.fork(1), weights, catalogue, failures, audio_log);
    // The audio actor is built here, outside drive, so its counts stay readable after drive
    // returns.
    const Random main_rng = root.fork(2);
    const Random schedule = root.fork(3);
    Stage stage{options, *plugin, catalogue, weights, failures, host, watchdog, main_log, steps};
    // The deadline is a fractional duration from the report's start, e.g. 2.5 s after
    // construction.
    const auto deadline = report_failure.started() + std::chrono::duration<double>(options.seconds);
    const Driven driven = drive(stage, audio, main_rng, schedule, deadline);
    result.digest = driven.digest;
    result.steps = steps.load();

    // On failure the digest and steps are still filled in; the report adds how much audio was
    // processed.
    if (failures.failed()) {
        result.failure = failures.message();
        result.exit_code = 1;
        report_failure(result.failure,
                       format(", %llu blocks, %.1f s of audio", static_cast<unsigned long long>(audio.counts().blocks),
                              audio.counts().audio_seconds));
        return result;
    }
    // Elapsed time is measured from the same start the deadline used.
    const double seconds = std::chrono::duration<double>(Clock::now() - report_failure.started()).count();
    print_counts(seconds, result, options.seed, audio.counts(), driven.main_counts, host, watchdog.slowest());
    return result;
}

}  // namespace soak
