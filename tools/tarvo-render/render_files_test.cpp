// What the tool does to a user's files, run as a user runs it: the built executable in a
// directory of files, each file compared before and after, and signals sent mid-render.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "file_bytes.hpp"
#include "wav_io.hpp"

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;

// Paths the build gives: the plug-in under test and the tool's executable, which each case runs as
// a user would.
constexpr const char* plugin_file = TARVO_CLAP_PATH;
constexpr const char* tool_file = TARVO_RENDER_EXE;

struct Finished {
    int status = -1;  // the exit status, or -1 when the process did not exit by itself
    std::string out;
    std::string err;
};

// In one piece: the folders hold a copy of the plug-in, which a sanitizer build makes
// tens of megabytes, read before and after every case.
std::string text_of(const fs::path& file) {
    // Reads the whole file through its stream buffer. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

// The tool in `dir`, with HOME there too so no installed plug-in is found by accident.
class ToolRun {
public:
    // The run's standard output and error go to two files beside the case directory, named after
    // it, so they never show up in that directory's snapshot; e.g. root/case3 logs to
    // root/case3.out and root/case3.err.
    ToolRun(const fs::path& dir, const std::vector<std::string>& args, rlim_t file_size_limit)
        : out_(dir.parent_path() / (dir.filename().string() + ".out")),
          err_(dir.parent_path() / (dir.filename().string() + ".err")) {
        // Arguments and environment are built before fork, because the child may only make
        // async-signal-safe calls. The char pointers point into argv_text and env_text, which stay
        // alive in the child until execve replaces it.
        std::vector<std::string> argv_text = {tool_file};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        // A minimal environment: HOME is the case directory, so the tool's search of ~/.clap looks
        // there; LC_ALL=C keeps the messages in one locale; and PATH is passed on only when the
        // test has one.
        std::vector<std::string> env_text = {"HOME=" + dir.string(), "LC_ALL=C"};
        if (const char* path = std::getenv("PATH")) env_text.push_back(std::string("PATH=") + path);
        std::vector<char*> envp;
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);

        // Only async-signal-safe calls between fork and exec.
        pid_ = ::fork();
        // In the child, both log files are opened and the working directory becomes the case
        // directory, so relative names in the arguments resolve there. The logs then replace
        // standard output and error. A failure before exec exits 126 and a failed execve exits
        // 127; no case expects either.
        if (pid_ == 0) {
            const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out < 0 || err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(err, STDERR_FILENO);
            // With a limit, RLIMIT_FSIZE caps every file the tool writes, so a case can make the
            // dry copy or the output fail part-way; the cases below use 256 KiB. Zero sets no
            // limit.
            if (file_size_limit > 0) {
                const rlimit limit{file_size_limit, file_size_limit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
                ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of killing
            }
            ::execve(tool_file, argv.data(), envp.data());
            ::_exit(127);
        }
    }
    // A run still alive when the object goes is killed and reaped, so a failed assertion mid-case
    // leaves no process behind; after wait, pid_ is -1 and nothing is killed. The log files are
    // removed either way, errors ignored.
    ~ToolRun() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        fs::remove(out_, ec);
        fs::remove(err_, ec);
    }

    // A failed fork leaves pid_ negative, which started reports as false.
    bool started() const { return pid_ > 0; }
    void send(int signal_number) const { ::kill(pid_, signal_number); }

    // Blocks until the child ends, then reads both logs. A child killed by a signal reports -1, so
    // the signal cases, which expect 130, 143 and 129, need the tool to catch the signal and exit
    // by itself with 128 plus its number.
    Finished wait() {
        int raw = 0;
        ::waitpid(pid_, &raw, 0);
        pid_ = -1;
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text_of(out_), text_of(err_)};
    }

private:
    fs::path out_;
    fs::path err_;
    pid_t pid_ = -1;
};

// Every entry under `dir` by relative path: a file's bytes, a link's target.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Symbolic links are recorded by their target, not followed, and are checked before
    // is_regular_file, which would follow them. Directories themselves are not recorded, only what
    // lies in them, so a link retargeted or replaced by a file shows as a change.
    std::map<std::string, std::string> files;
    // The iterator does not descend through links to directories, so only real subfolders such as
    // sub are walked.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        if (e.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            files[name] = text_of(e.path());
        }
    }
    return files;
}

void write_noise(const fs::path& file, std::uint32_t channels, double seconds) {
    // A fixed seed gives every case the same noise; e.g. 0.25 s at 48000 Hz is 12000 frames per
    // channel, each sample within -0.5 .. 0.5, well below full scale.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    Channels audio(channels, std::vector<float>(static_cast<std::size_t>(seconds * 48000.0)));
    for (auto& c : audio)
        for (auto& s : c) s = dist(rng);
    ASSERT_TRUE(write_wav_file(file, audio, 48000.0).has_value());
}

// Each temporary file the tool writes carries '.tarvo-render-' in its name, the same mark the
// watch loop looks for.
bool is_temporary(const std::string& name) { return name.find(".tarvo-render-") != std::string::npos; }

// Cases are written by position, so each entry fills these fields in this order and leaves the
// trailing ones at their defaults; e.g. a case giving eight values sets out_channels and no
// signal.
struct Case {
    std::string name;
    std::vector<std::string> args;  // "{plugin}" stands for the built plug-in
    // The exit status required; the signal cases expect 128 plus the signal's number.
    int status;
    std::vector<std::string> written;  // new or replaced afterwards; everything else stays byte for byte
    // A text that standard error must contain; an empty one matches anything.
    std::string err_part;
    std::string out_part = {};
    // A text that standard output must not contain, checked only when given.
    std::string out_absent = {};
    std::uint32_t out_channels = 0;  // of the rendered file, when one is written
    int signal = 0;                  // sent once the output's temporary file is being written
    // Passed to ToolRun as the file size limit; 0 leaves sizes unlimited.
    rlim_t file_size_limit = 0;
    bool wide = false;  // the rendered file's two channels differ
    // The output whose temporary file growing marks the render under way, when it is not
    // the last argument (a batch's, in its directory).
    std::string watch = {};
};

class RenderFiles : public ::testing::Test {
protected:
    // Runs the tool once on the demo with --save-state into a scratch folder named by process id,
    // and keeps the saved bytes as every case's good.state. If that run fails, the suite's setup
    // fails.
    static void SetUpTestSuite() {
        // A state the plug-in really saved, made once by the tool itself.
        const fs::path scratch = fs::temp_directory_path() / ("tarvo_render_files_state_" + std::to_string(::getpid()));
        fs::create_directories(scratch);
        ToolRun run(scratch,
                    {"--plugin", plugin_file, "--duration", "0.1", "--save-state", "good.state", "--demo", "demo.wav"},
                    0);
        const Finished done = run.wait();
        ASSERT_EQ(done.status, 0) << done.err;
        saved_state() = text_of(scratch / "good.state");
        fs::remove_all(scratch);
    }
    // A function-local static holds the bytes for the whole suite; SetUpTestSuite sets it before
    // any case reads it.
    static std::string& saved_state() {
        static std::string bytes;
        return bytes;
    }

    void SetUp() override {
        // The root is named by process id, so two test processes never share it, and anything a
        // crashed earlier run left under that name is removed first.
        root_ = fs::temp_directory_path() / ("tarvo_render_files_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    // An empty root means SetUp never named it, and nothing is removed.
    void TearDown() override {
        if (!root_.empty()) fs::remove_all(root_);
    }

    // The same small world for every case: audio, a plug-in copy, states, notes, links.
    fs::path fresh_directory(const std::string& name) {
        // Every case starts from the same files, remade from scratch. take-dry.wav exists so that
        // rendering the demo to take.wav meets a dry copy already there, and sub/mybass.wav gives
        // a batch two inputs with one file name.
        const fs::path dir = root_ / name;
        fs::create_directories(dir / "sub");
        write_noise(dir / "mybass.wav", 1, 0.25);
        write_noise(dir / "stereo.wav", 2, 0.25);
        fs::copy_file(plugin_file, dir / "x.clap");
        std::ofstream(dir / "good.state", std::ios::binary) << saved_state();
        std::ofstream(dir / "junk.state", std::ios::binary) << std::string(64, 'Z');
        std::ofstream(dir / "empty.state", std::ios::binary).flush();
        std::ofstream(dir / "notes.txt") << "0 0.25 A1\n";
        std::ofstream(dir / "auto.txt") << "0 depth=50\n";
        write_noise(dir / "sub" / "mybass.wav", 1, 0.25);
        std::ofstream(dir / "take-dry.wav") << "an earlier dry take\n";
        // The hard link shares mybass.wav's bytes under another name and the symbolic link points
        // at it, so the role checks must compare the files themselves, not how they are spelled.
        fs::create_hard_link(dir / "mybass.wav", dir / "same-as-mybass.wav");
        fs::create_symlink("mybass.wav", dir / "link-to-mybass.wav");
        return dir;
    }

    fs::path root_;
};

std::string case_directory_name(std::size_t index) { return "case" + std::to_string(index); }

// Each case runs the tool in a fresh directory and then proves three things: the exit status and
// messages, that every file not listed as written is byte for byte as before, and that no
// temporary file is left. These hold whether the run succeeded, was refused, failed to write or
// was interrupted.
TEST_F(RenderFiles, NothingIsDestroyedHalfWrittenOrMisread) {
    // '{plugin}' in a case's arguments is replaced by the built plug-in's path before the run.
    const std::string P = "{plugin}";
    // Ten minutes of tail in blocks of 16 frames: long enough to be interrupted mid-way.
    const auto long_render = [&](const std::vector<std::string>& rest) {
        // The case's own arguments follow the long-render ones, so the output stays the last
        // argument for the watch loop.
        std::vector<std::string> args = {"--plugin", P, "--tail", "600", "--block", "16"};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    };
    // Signal cases expect 128 plus the signal's number: 130 for SIGINT, 143 for SIGTERM, 129 for
    // SIGHUP. Failed writes expect 1 and list nothing as written, so the old files must survive
    // untouched.
    const std::vector<Case> cases = {
        // 1. An input named without an output, and the demo only when asked for.
        {"1 the output's name forgotten",
         {"--plugin", P, "mybass.wav"},
         2,
         {},
         "'mybass.wav' is an audio file that already exists. To render it, name an output as well"},
        {"1 the output's name forgotten, with -y",
         {"--plugin", P, "-y", "mybass.wav"},
         2,
         {},
         "to render the demo over it, add --demo -y"},
        {"1 a misspelled input alone",
         {"--plugin", P, "--duration", "0.5", "mybsas.wav"},
         2,
         {},
         "no input given: 'mybsas.wav', the only file named, does not exist. Give an input and an output"},
        {"1 a file alone that is no audio",
         {"--plugin", P, "-y", "notes.txt"},
         2,
         {},
         "no input given: 'notes.txt', the only file named, is not an audio file"},
        {"1 the demo over an existing file without -y",
         {"--plugin", P, "--duration", "0.5", "--demo", "mybass.wav"},
         2,
         {},
         "the output 'mybass.wav' already exists; -y (--overwrite) replaces it"},
        {"1 the demo over an existing file, asked for",
         {"--plugin", P, "--duration", "0.5", "--demo", "-y", "mybass.wav"},
         0,
         {"mybass.wav", "mybass-dry.wav"},
         "",
         "built-in demo",
         "",
         2},
        {"1 the demo into a new file",
         {"--plugin", P, "--duration", "0.5", "--demo", "demo.wav"},
         0,
         {"demo.wav", "demo-dry.wav"},
         "",
         "dry copy in demo-dry.wav",
         "",
         2},
        {"1 the demo's dry copy exists",
         {"--plugin", P, "--duration", "0.5", "--demo", "take.wav"},
         2,
         {},
         "the demo's dry copy 'take-dry.wav' already exists; -y (--overwrite) replaces it"},
        {"an existing output",
         {"--plugin", P, "mybass.wav", "stereo.wav"},
         2,
         {},
         "the output 'stereo.wav' already exists; -y (--overwrite) replaces it"},
        {"an existing output replaced, asked for",
         {"--plugin", P, "--overwrite", "mybass.wav", "stereo.wav"},
         0,
         {"stereo.wav"},
         "",
         "output    stereo.wav",
         "",
         1},
        {"an output in a directory that does not exist",
         {"--plugin", P, "mybass.wav", "nowhere/out.wav"},
         1,
         {},
         "cannot write 'nowhere/out.wav'"},
        {"an output that is a directory",
         {"--plugin", P, "-y", "mybass.wav", "sub"},
         2,
         {},
         "the output 'sub' is a directory"},
        // 2. One file in two roles.
        {"2 state saved over the input",
         {"--plugin", P, "--save-state", "mybass.wav", "mybass.wav", "out.wav"},
         2,
         {},
         "the --save-state file would overwrite the input ('mybass.wav')"},
        {"2 the same, with -y",
         {"--plugin", P, "-y", "--save-state", "mybass.wav", "mybass.wav", "out.wav"},
         2,
         {},
         "would overwrite the input"},
        {"state saved over the state loaded",
         {"--plugin", P, "-y", "--load-state", "good.state", "--save-state", "good.state", "mybass.wav", "out.wav"},
         2,
         {},
         "the --save-state file would overwrite the --load-state file"},
        {"output over a hard link of the input",
         {"--plugin", P, "-y", "mybass.wav", "same-as-mybass.wav"},
         2,
         {},
         "the output would overwrite the input ('same-as-mybass.wav' and 'mybass.wav' are one file)"},
        {"output over a symbolic link to the input",
         {"--plugin", P, "-y", "link-to-mybass.wav", "mybass.wav"},
         2,
         {},
         "the output would overwrite the input"},
        {"output spelled another way",
         {"--plugin", P, "-y", "mybass.wav", "sub/../mybass.wav"},
         2,
         {},
         "the output would overwrite the input"},
        {"state saved over the demo's dry copy",
         {"--plugin", P, "--save-state", "demo-dry.wav", "--demo", "demo.wav"},
         2,
         {},
         "the demo's dry copy and the --save-state file would be written to one file"},
        {"two new names for one new file",
         {"--plugin", P, "--save-state", "./out.wav", "mybass.wav", "out.wav"},
         2,
         {},
         "the output and the --save-state file would be written to one file"},
        {"output over the note list",
         {"--plugin", P, "-y", "--notes", "notes.txt", "mybass.wav", "notes.txt"},
         2,
         {},
         "the output would overwrite the --notes file"},
        {"the input as its own state",
         {"--plugin", P, "--load-state", "mybass.wav", "mybass.wav", "out.wav"},
         2,
         {},
         "the input and the --load-state file name one file"},
        {"an output and a state of their own",
         {"--plugin", P, "--save-state", "new.state", "mybass.wav", "out.wav"},
         0,
         {"new.state", "out.wav"},
         "",
         "state     new.state",
         "",
         1},
        // 3. The plug-in in use.
        {"3 output over the plug-in",
         {"--plugin", "./x.clap", "mybass.wav", "./x.clap"},
         2,
         {},
         "the output would overwrite the plug-in ('./x.clap')"},
        {"3 the same, with -y",
         {"--plugin", "./x.clap", "-y", "mybass.wav", "./x.clap"},
         2,
         {},
         "the output would overwrite the plug-in"},
        // 4. Interrupted renders and failed writes leave nothing behind.
        {"4 SIGINT mid-render",
         long_render({"--save-state", "s.state", "mybass.wav", "out.wav"}),
         130,
         {},
         "interrupted; unfinished files removed",
         "",
         "",
         0,
         SIGINT},
        {"4 SIGTERM mid-demo",
         long_render({"--duration", "0.5", "--demo", "demo.wav"}),
         143,
         {},
         "interrupted",
         "",
         "",
         0,
         SIGTERM},
        {"4 SIGHUP while replacing a file keeps the old one",
         long_render({"-y", "mybass.wav", "stereo.wav"}),
         129,
         {},
         "interrupted",
         "",
         "",
         0,
         SIGHUP},
        {"4 the dry copy cannot be written",
         {"--plugin", P, "--duration", "4", "--demo", "demo.wav"},
         1,
         {},
         "demo-dry.wav",
         "",
         "",
         0,
         0,
         256 * 1024},
        {"4 the output cannot be written",
         {"--plugin", P, "--tail", "10", "mybass.wav", "out.wav"},
         1,
         {},
         "out.wav",
         "",
         "",
         0,
         0,
         256 * 1024},
        // 5. Parameter values.
        {"5 switches take 1/0 and true/false",
         {"--plugin", P, "--set", "bypass=1", "--set", "snap=FALSE", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "",
         "Bypass = On, Snap to semitone = Off"},
        {"5 switches take their own texts in any case",
         {"--plugin", P, "--set", "bypass=oN", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "",
         "Bypass = On"},
        {"5 a choice in another case",
         {"--plugin", P, "--set", "source=NOTE", "--set", "scale=minor", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "warning: --set source=NOTE: read as 'Note'\ntarvo-render: warning: --set scale=minor: read as 'Minor'\n",
         "Pitch source = Note, Key lock = Minor"},
        {"5 a unit without its space",
         {"--plugin", P, "--set", "depth=70%", "--set", "low_cut=80Hz", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "warning: --set depth=70%: read as '70 %'\ntarvo-render: warning: --set low_cut=80Hz: read as '80 Hz'\n",
         "Depth = 70 %, Low cut = 80 Hz"},
        {"5 a unit with a space the display leaves out",
         {"--plugin", P, "--set", "phase=90 \u00b0", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "warning: --set phase=90 \u00b0: read as '90\u00b0'",
         "Phase = 90\u00b0"},
        {"5 a minus sign as the manual prints it",
         {"--plugin", P, "--set", "output=\u22126 dB", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "warning: --set output=\u22126 dB: read as '-6 dB'",
         "Output = -6 dB"},
        {"5 a parameter set twice, by id and by name",
         {"--plugin", P, "--set", "depth=10", "--set", "rate=1/4", "--set", "DEPTH=50 %", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "",
         "  settings  Depth = 50 %, Rate = 1/4\n"},
        {"5 bypass=yes",
         {"--plugin", P, "--set", "bypass=yes", "mybass.wav", "out.wav"},
         2,
         {},
         "--set bypass: 'Bypass' refuses 'yes' (it takes: Off, On, or on/off, true/false, 1/0)"},
        {"5 snap=maybe",
         {"--plugin", P, "--set", "snap=maybe", "mybass.wav", "out.wav"},
         2,
         {},
         "'Snap to semitone' refuses 'maybe'"},
        {"5 depth=150",
         {"--plugin", P, "--set", "depth=150", "mybass.wav", "out.wav"},
         2,
         {},
         "--set depth: 150 is outside 0 % .. 100 %"},
        {"5 depth=150 %",
         {"--plugin", P, "--set", "depth=150 %", "mybass.wav", "out.wav"},
         2,
         {},
         "--set depth: 150 % is outside 0 % .. 100 %"},
        {"5 harmonic=9",
         {"--plugin", P, "--set", "harmonic=9", "mybass.wav", "out.wav"},
         2,
         {},
         "--set harmonic: 9 is outside 1 .. 8"},
        {"5 low_cut=1000 Hz",
         {"--plugin", P, "--set", "low_cut=1000 Hz", "mybass.wav", "out.wav"},
         2,
         {},
         "--set low_cut: 1000 Hz is outside 0 Hz .. 400 Hz"},
        {"5 gate below its range",
         {"--plugin", P, "--set", "gate=-70 dB", "mybass.wav", "out.wav"},
         2,
         {},
         "--set gate: -70 dB is outside -60 dB .. -20 dB"},
        {"5 the ends themselves",
         {"--plugin", P, "--set", "depth=100 %", "--set", "harmonic=8", "--set", "low_cut=0", "--set", "gate=-60.0 dB",
          "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "",
         "Depth = 100 %, Harmonic = 8, Low cut = 0 Hz, Gate = -60 dB"},
        // 6. Mono, notes and positions.
        {"6 --stereo lets width act on a mono file",
         {"--plugin", P, "--stereo", "--set", "width=50", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "",
         "mybass.wav (mono, played as stereo)",
         "",
         2,
         0,
         0,
         true},
        {"6 width on a mono render",
         {"--plugin", P, "--set", "width=50", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "warning: 'Width' acts between two channels and this render is mono; --stereo",
         "",
         "",
         1},
        {"6 --stereo on a stereo file",
         {"--plugin", P, "--stereo", "stereo.wav", "out.wav"},
         0,
         {"out.wav"},
         "warning: --stereo changes nothing: 'stereo.wav' is stereo already",
         "",
         "",
         2},
        {"6 notes with the audio source",
         {"--plugin", P, "--notes", "notes.txt", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "warning: 'Pitch source' is Audio, not MIDI, so the plug-in ignores the notes (--set source=MIDI plays them)",
         "notes     1 sent"},
        {"6 notes after the end of the input",
         {"--plugin", P, "--set", "source=MIDI", "--notes", "0 0.25 A1; 8 1 C2", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "warning: 1 note starts at or after the end of the input (beat 0.5) and was not sent",
         "notes     1 sent, 1 after the end of the input not sent"},
        {"6 a sample rate for a file",
         {"--plugin", P, "--rate", "44100", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "warning: --rate 44100 is the demo's rate and was not used: 'mybass.wav' renders at its own rate, 48000 Hz",
         "48000 Hz, mono in"},
        {"6 a loop the render ends in",
         {"--plugin", P, "--loop", "0..4x2", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "warning: --loop: the render ends before the song reaches the loop's end (beat 4), so it never loops",
         "loop      beats 0 .. 4, 2 times asked, played part of a pass the render cut short (0 jumps)",
         "played 2 times"},
        {"6 a loop played as asked",
         {"--plugin", P, "--loop", "0..0.25x2", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "",
         "loop      beats 0 .. 0.25, played 2 times in all (1 jump)"},
        {"6 a loop until the end",
         {"--plugin", P, "--loop", "0.25..0.75", "--tail", "0.6", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "",
         "loop      beats 0.25 .. 0.75, until the render ends: played 3 times and part of a pass the render cut short "
         "(3 jumps)"},
        {"6 a tempo as a MIDI file gives it",
         {"--plugin", P, "--tempo", "104.00001386666851", "--tempo-map", "0.5 97.49999", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "",
         "tempo     104 BPM, playing from beat 0; 97.5 BPM at beat 0.5 (tempo from --tempo-map)",
         "104.00001"},
        {"6 a position with a stopped transport",
         {"--plugin", P, "--stopped", "--position", "0.25", "mybass.wav", "out.wav"},
         0,
         {"out.wav"},
         "warning: --position with --stopped",
         "120 BPM, transport stopped",
         "from beat"},
        // Texts a person reads.
        {"plain numbers in ranges", {"--tempo", "1000", "out.wav"}, 2, {}, "--tempo: 1000 is outside 1 .. 999"},
        {"the range of a refused note setting",
         {"--plugin", P, "--set", "note=C6", "mybass.wav", "out.wav"},
         2,
         {},
         "'Note' refuses 'C6' (it takes C0 .. C5)"},
        {"the range of a refused note",
         {"--plugin", P, "--notes", "0 1 G#9", "mybass.wav", "out.wav"},
         2,
         {},
         "'G#9' is outside the notes C-1 .. G9 (MIDI 0 .. 127)"},
        {"a damaged state",
         {"--plugin", P, "--load-state", "junk.state", "mybass.wav", "out.wav"},
         1,
         {},
         "loading the state in 'junk.state': Tarvo did not accept it: it is not a state Tarvo saved, or it is damaged"},
        {"an empty state",
         {"--plugin", P, "--load-state", "empty.state", "mybass.wav", "out.wav"},
         1,
         {},
         "loading the state in 'empty.state': the file is empty"},
        {"audio given as a state",
         {"--plugin", P, "--load-state", "stereo.wav", "mybass.wav", "out.wav"},
         1,
         {},
         "it is an audio file, not a saved state"},
        {"the plug-in given as a state",
         {"--plugin", P, "--load-state", "x.clap", "mybass.wav", "out.wav"},
         1,
         {},
         "it is a program or plug-in, not a saved state"},
        {"ids beside names",
         {"--plugin", P, "--set", "nosuch=1", "mybass.wav", "out.wav"},
         2,
         {},
         "\n    scale     Key lock\n"},
        {"audio given as a note list",
         {"--plugin", P, "--notes", "stereo.wav", "mybass.wav", "out.wav"},
         2,
         {},
         "--notes 'stereo.wav' is an audio file, not a MIDI file or a note list"},
        {"a program given as a tempo map",
         {"--plugin", P, "--tempo-map", "x.clap", "mybass.wav", "out.wav"},
         2,
         {},
         "--tempo-map 'x.clap' holds binary data, not a tempo map"},
        {"versions",
         {"--plugin", P, "--version"},
         0,
         {},
         "",
         std::string("tarvo-render ") + TARVO_RENDER_VERSION + "\nplug-in      Tarvo " + TARVO_RENDER_VERSION + " ("},
        // Other formats and batches go through the same checks and the same temporary files.
        {"a 16-bit FLAC",
         {"--plugin", P, "--bits", "16", "mybass.wav", "out.flac"},
         0,
         {"out.flac"},
         "",
         "out.flac (16-bit FLAC)"},
        {"an output name that gives no format",
         {"--plugin", P, "mybass.wav", "out.mp3"},
         2,
         {},
         "the output's format follows its extension"},
        {"floats asked of FLAC",
         {"--plugin", P, "--bits", "32f", "mybass.wav", "out.flac"},
         2,
         {},
         "FLAC holds 16 or 24 bits"},
        {"output over the automation",
         {"--plugin", P, "-y", "--automation", "auto.txt", "mybass.wav", "auto.txt"},
         2,
         {},
         "the output would overwrite the --automation file"},
        {"SIGTERM while writing 16 bits",
         long_render({"--bits", "16", "mybass.wav", "out.wav"}),
         143,
         {},
         "interrupted",
         "",
         "",
         0,
         SIGTERM},
        {"a batch into the inputs' own directory",
         {"--plugin", P, "-o", ".", "mybass.wav"},
         2,
         {},
         "the output of input 1 would overwrite input 1"},
        {"a batch with two inputs for one output",
         {"--plugin", P, "-o", "out", "mybass.wav", "sub/mybass.wav"},
         2,
         {},
         "the output of input 1 and the output of input 2 would be written to one file ('out/mybass.wav')"},
        {"a batch onto an existing output",
         {"--plugin", P, "-o", "sub", "stereo.wav", "mybass.wav"},
         2,
         {},
         "the output of input 2 'sub/mybass.wav' already exists; -y (--overwrite) replaces it"},
        {"a batch onto an existing output, asked for",
         {"--plugin", P, "-y", "-o", "sub", "mybass.wav"},
         0,
         {"sub/mybass.wav"},
         "",
         "Rendered 1 of 1 files"},
        {"a batch with a file that fails",
         {"--plugin", P, "-o", "out", "mybass.wav", "junk.state", "stereo.wav"},
         1,
         {"out/mybass.wav", "out/stereo.wav"},
         "junk.state: cannot read",
         "Rendered 2 of 3 files"},
        {"a batch saving the state once",
         {"--plugin", P, "-o", "out", "--save-state", "s.state", "mybass.wav", "stereo.wav"},
         0,
         {"out/mybass.wav", "out/stereo.wav", "s.state"},
         "",
         "state     s.state"},
        {"a batch saving the state over an input",
         {"--plugin", P, "-o", "out", "--save-state", "stereo.wav", "mybass.wav", "stereo.wav"},
         2,
         {},
         "the --save-state file would overwrite input 2"},
        {"SIGINT during a batch",
         long_render({"-j", "1", "-o", "out", "mybass.wav"}),
         130,
         {},
         "interrupted; unfinished files removed",
         "",
         "",
         0,
         SIGINT,
         0,
         false,
         "out/mybass.wav"},
    };

    // Cases run one after another, each in its own numbered directory under the root.
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        const fs::path dir = fresh_directory(case_directory_name(index));
        std::vector<std::string> args = c.args;
        // '{plugin}' becomes the built plug-in's path. Cases naming './x.clap' instead run the
        // copy inside their directory, so writing over it can be detected.
        for (auto& a : args)
            if (a == "{plugin}") a = plugin_file;
        // The snapshot is taken before the run, so any change the run makes to the inputs, the
        // states or the plug-in copy shows up in the comparison.
        const auto before = snapshot(dir);

        ToolRun run(dir, args, c.file_size_limit);
        ASSERT_TRUE(run.started());
        // Signal cases wait until the render is really under way, so the signal interrupts writing
        // rather than startup.
        if (c.signal != 0) {
            // The output's own temporary file growing past what opening it writes means the
            // render loop is running (16 KiB: a sanitizer build renders slowly). The output
            // is the last argument of these cases, unless they name another.
            const fs::path watched = c.watch.empty() ? fs::path(args.back()) : fs::path(c.watch);
            // The tool's temporary name is '.' plus the output's file name plus '.tarvo-render-'
            // and more, in the output's own directory; e.g. out.wav is watched as
            // '.out.wav.tarvo-render-...' in the case directory, and out/mybass.wav as
            // '.mybass.wav.tarvo-render-...' in out.
            const std::string output = watched.filename().string();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            bool rendering = false;
            while (!rendering && std::chrono::steady_clock::now() < deadline) {
                std::error_code ec;
                // The error-code overload yields nothing while a batch's output directory does not
                // exist yet, so the loop simply polls again.
                for (const auto& e : fs::directory_iterator(dir / watched.parent_path(), ec)) {
                    const std::string name = e.path().filename().string();
                    std::error_code ec;
                    if (name.starts_with("." + output + ".tarvo-render-") && fs::file_size(e.path(), ec) > 16384)
                        rendering = true;
                }
                // Polls every 5 ms until a temporary file passes 16 KiB or thirty seconds pass.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // A render that never starts fails the case here, before any signal is sent; the
            // destructor then kills the run.
            ASSERT_TRUE(rendering) << "the render never got under way";
            // The signal goes to the tool alone, once; the tool must then remove its unfinished
            // files and exit by itself.
            run.send(c.signal);
        }
        // Waits for the run, signalled or not, and collects its exit status and both streams.
        const Finished done = run.wait();

        // An empty err_part or out_part is found at position 0 of any text, so those checks pass
        // when a case gives none.
        EXPECT_EQ(done.status, c.status) << done.err;
        EXPECT_NE(done.err.find(c.err_part), std::string::npos) << done.err;
        EXPECT_NE(done.out.find(c.out_part), std::string::npos) << done.out;
        if (!c.out_absent.empty()) {
            EXPECT_EQ(done.out.find(c.out_absent), std::string::npos) << done.out;
        }
        // A failed run prints no summary, unless the case expects some standard output, as the
        // failing batch does with its count of files rendered.
        if (c.status != 0 && c.out_part.empty()) {
            EXPECT_EQ(done.out, "") << "no summary for a run that failed";
        }
        // A successful case that names no error text must print no warnings at all, so an
        // unexpected warning fails it.
        if (c.err_part.empty() && c.status == 0) {
            EXPECT_EQ(done.err, "") << "no warnings";
        }

        const auto after = snapshot(dir);
        // Every entry that existed before, except those listed as written, must still be there
        // with the same bytes, or, for a link, the same target.
        for (const auto& [name, bytes] : before) {
            // A written file may change or be replaced, so it is skipped here and checked below
            // instead.
            if (std::ranges::find(c.written, name) != c.written.end()) continue;
            ASSERT_TRUE(after.contains(name)) << name << " is gone";
            EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
        }
        // After the run, no temporary file may remain anywhere under the directory, and no entry
        // may appear that was neither there before nor listed as written.
        for (const auto& [name, bytes] : after) {
            EXPECT_FALSE(is_temporary(name)) << "left behind: " << name;
            const bool expected = before.contains(name) || std::ranges::find(c.written, name) != c.written.end();
            EXPECT_TRUE(expected) << "unexpected file " << name;
        }
        // Each listed file must exist. Those ending in .wav must also read back as audio with at
        // least one frame in the first channel.
        for (const auto& name : c.written) {
            ASSERT_TRUE(after.contains(name)) << name << " was not written";
            if (!name.ends_with(".wav")) continue;
            const auto audio = read_audio_file(dir / name);
            ASSERT_TRUE(audio.has_value()) << name << ": " << audio.error();
            EXPECT_GT(audio->channels.at(0).size(), 0u) << name;
            // Channel count and width are checked only on the file named last on the command line,
            // the render's output; dry copies and state files are skipped.
            if (name != args.back()) continue;
            if (c.out_channels != 0) {
                EXPECT_EQ(audio->channels.size(), c.out_channels) << name;
            }
            // The largest difference between the two channels must exceed 0.01, so that --stereo
            // and a width setting really made a mono input wide.
            if (c.wide) {
                float difference = 0.0f;
                for (std::size_t i = 0; i < audio->channels[0].size(); ++i)
                    difference = std::max(difference, std::fabs(audio->channels[0][i] - audio->channels.at(1)[i]));
                EXPECT_GT(difference, 0.01f) << "the width offsets one channel";
            }
        }
        // Removing the directory between cases keeps only one plug-in copy on disk at a time.
        fs::remove_all(dir);
    }
}

// Without --plugin the tool looks where CLAP hosts look and nowhere else: the user's
// ~/.clap, then /usr/lib/clap. The build tree it came from is not among them, so a
// packaged tool behaves the same on every machine.
TEST_F(RenderFiles, WithoutPluginTheClapFoldersAreSearched) {
    // A Tarvo.clap installed for the whole system would be found by every case, so this check
    // cannot run beside one.
    if (fs::exists("/usr/lib/clap/Tarvo.clap")) GTEST_SKIP() << "a Tarvo.clap is installed for the whole system";
    struct SearchCase {
        std::string name;
        bool in_home;  // ~/.clap/Tarvo.clap is there
        std::vector<std::string> args;
        int status;
        std::string out_part;  // "{home}" stands for the case's home folder
        std::string err_part;
    };
    // The exact text the tool prints when nothing is found: the home folder's .clap first, then
    // /usr/lib/clap, with '{home}' replaced per case.
    const std::string looked_for =
        "no --plugin given and no Tarvo.clap found; looked for:\n  {home}/.clap/Tarvo.clap\n  "
        "/usr/lib/clap/Tarvo.clap\n";
    // --version prints the tool's own version even when no plug-in is found, yet exits 1. With a
    // plug-in in ~/.clap, it names where that plug-in was loaded from.
    const std::vector<SearchCase> cases = {
        {"a render, none installed", false, {"--duration", "0.1", "--demo", "a.wav"}, 1, "", looked_for},
        {"--version, none installed", false, {"--version"}, 1, "tarvo-render " TARVO_RENDER_VERSION "\n", looked_for},
        {"a render, one in ~/.clap",
         true,
         {"--duration", "0.1", "--demo", "a.wav"},
         0,
         "  plug-in   {home}/.clap/Tarvo.clap\n",
         ""},
        {"--version, one in ~/.clap", true, {"--version"}, 0, "from {home}/.clap/Tarvo.clap\n", ""},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const SearchCase& c = cases[index];
        SCOPED_TRACE(c.name);
        // Each case's home is its own folder under the root, with a .clap folder that holds a
        // symbolic link to the built plug-in only when in_home.
        const fs::path home = root_ / case_directory_name(index);
        fs::create_directories(home / ".clap");
        if (c.in_home) fs::create_symlink(plugin_file, home / ".clap" / "Tarvo.clap");
        // Replaces every '{home}' in a text with the case's home folder; e.g.
        // '{home}/.clap/Tarvo.clap' becomes the case folder's path followed by
        // '/.clap/Tarvo.clap'.
        const auto with_home = [&](std::string text) {
            for (auto at = text.find("{home}"); at != std::string::npos; at = text.find("{home}"))
                text.replace(at, 6, home.string());
            return text;
        };
        // No --plugin is given, so the search alone decides which plug-in is loaded. The case's
        // home is also its working directory, and no file size limit is set.
        ToolRun run(home, c.args, 0);
        ASSERT_TRUE(run.started());
        const Finished done = run.wait();
        // The status is 1 when the search finds nothing and 0 when ~/.clap holds the plug-in.
        EXPECT_EQ(done.status, c.status) << done.err;
        // An empty expected text matches anything, so a case with nothing to check on a stream
        // passes it.
        EXPECT_NE(done.out.find(with_home(c.out_part)), std::string::npos) << done.out;
        EXPECT_NE(done.err.find(with_home(c.err_part)), std::string::npos) << done.err;
    }
}

}  // namespace
}  // namespace tarvo_render
