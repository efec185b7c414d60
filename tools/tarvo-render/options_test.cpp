// Command lines as users type them, right and wrong.
#include "options.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

namespace tarvo_render {
namespace {

// Prints every field of an Options on one line, so a failed comparison shows which field differs;
// the record's defaulted operator== only reports that the two records are unequal. An empty
// optional prints as "-", and absent bits print as -1.
std::string describe(const Options& o) {
    std::ostringstream s;
    s << "input=" << o.input.value_or("-") << " output=" << o.output << " plugin=" << o.plugin_path.value_or("-")
      << " id=" << o.plugin_id.value_or("-") << " tempo=" << (o.tempo ? std::to_string(*o.tempo) : "-")
      << " position=" << o.position_beats << " playing=" << o.playing << " block=" << o.block_frames
      << " rate=" << (o.demo_rate ? std::to_string(*o.demo_rate) : "-") << " demo=" << o.demo << " settings=[";
    // Each setting ends with ';', so one with empty text, such as "output=", still shows as its
    // own entry.
    for (const auto& p : o.settings) s << p.key << "=" << p.text << ";";
    s << "] notes=" << o.notes.value_or("-") << " load=" << o.load_state.value_or("-")
      << " save=" << o.save_state.value_or("-") << " tail=" << (o.tail_seconds ? std::to_string(*o.tail_seconds) : "-")
      << " duration=" << (o.duration_seconds ? std::to_string(*o.duration_seconds) : "-")
      << " compensate=" << o.compensate_latency << " stereo=" << o.stereo << " overwrite=" << o.overwrite
      << " help=" << o.help << " version=" << o.version << " tempo_map=" << o.tempo_map.value_or("-") << " loop="
      << (o.loop ? std::to_string(o.loop->start) + ".." + std::to_string(o.loop->end) + "x" +
                       (o.loop->times ? std::to_string(*o.loop->times) : "-")
                 : "-")
      << " midi_channel=" << (o.midi_channel ? std::to_string(*o.midi_channel) : "-") << " automation=[";
    for (const auto& a : o.automation) s << a << ";";
    s << "] output_dir=" << o.output_dir.value_or("-") << " batch=[";
    for (const auto& b : o.batch_inputs) s << b << ";";
    // The format shows as its file extension, and the bits as their integer value.
    s << "] jobs=" << (o.jobs ? std::to_string(*o.jobs) : "-")
      << " format=" << (o.format ? extension_of(*o.format) : "-")
      << " bits=" << (o.bits ? static_cast<int>(*o.bits) : -1) << " json=" << o.json;
    return s.str();
}

// Each case names only the fields that differ from a default Options. The function edits a
// default-constructed record into the one the parser must return.
struct GoodLine {
    std::vector<std::string> args;
    std::function<void(Options&)> expect;  // turns the defaults into the expected record
};

// Command lines parse_options() must accept, each checked against its whole expected record, so a
// stray change to any other field also fails.
TEST(Options, GoodCommandLines) {
    const std::vector<GoodLine> cases = {
        {{"out.wav"}, [](Options& o) { o.output = "out.wav"; }},
        {{"in.flac", "out.wav"},
         [](Options& o) {
             o.input = "in.flac";
             o.output = "out.wav";
         }},
        {{"in.wav", "--tempo", "90", "out.wav"},
         [](Options& o) {
             o.input = "in.wav";
             o.output = "out.wav";
             o.tempo = 90.0;
         }},
        {{"--plugin", "/p/Other.clap", "--id", "org.example.fx", "o.wav"},
         [](Options& o) {
             o.plugin_path = "/p/Other.clap";
             o.plugin_id = "org.example.fx";
             o.output = "o.wav";
         }},
        {{"--tempo", "128", "--position", "8.5", "--stopped", "--block", "333", "o.wav"},
         [](Options& o) {
             o.tempo = 128.0;
             o.position_beats = 8.5;
             o.playing = false;
             // A block of 333 frames is accepted, so the block size need not be a power of two.
             o.block_frames = 333;
             o.output = "o.wav";
         }},
        {{"--tempo=140.5", "--block=1", "--position=-4", "o.wav"},
         [](Options& o) {
             o.tempo = 140.5;
             o.block_frames = 1;
             // The "--option=value" form carries a negative number without it being taken for an
             // option.
             o.position_beats = -4.0;
             o.output = "o.wav";
         }},
        {{"--position", "+2", "o.wav"},
         [](Options& o) {
             // A leading '+' is accepted and dropped: "+2" reads as 2 beats.
             o.position_beats = 2.0;
             o.output = "o.wav";
         }},
        {{"--set", "rate=1/8T", "--set", "low_cut=80 Hz", "--set", "note=F1", "--set=source=MIDI", "o.wav"},
         [](Options& o) {
             // In "--set=source=MIDI" the first '=' ends the option name. The next one splits the
             // key "source" from the text "MIDI".
             o.settings = {{"rate", "1/8T"}, {"low_cut", "80 Hz"}, {"note", "F1"}, {"source", "MIDI"}};
             o.output = "o.wav";
         }},
        // Only the first '=' separates: the text is the plug-in's to judge, even when empty.
        {{"--set", "gate=-50 dB=x", "--set", "output=", "o.wav"},
         [](Options& o) {
             o.settings = {{"gate", "-50 dB=x"}, {"output", ""}};
             o.output = "o.wav";
         }},
        {{"--notes", "0 1 A1; 1 1 C2", "--load-state", "a.state", "--save-state", "b.state", "o.wav"},
         [](Options& o) {
             o.notes = "0 1 A1; 1 1 C2";
             o.load_state = "a.state";
             o.save_state = "b.state";
             o.output = "o.wav";
         }},
        {{"--tail", "0", "--no-latency-compensation", "o.wav"},
         [](Options& o) {
             // A tail of 0 is accepted, while "--tail -1" is refused among the bad lines below.
             o.tail_seconds = 0.0;
             o.compensate_latency = false;
             o.output = "o.wav";
         }},
        {{"--rate", "44100", "--duration", "2.5", "--demo", "o.wav"},
         [](Options& o) {
             o.demo_rate = 44100.0;
             o.duration_seconds = 2.5;
             o.demo = true;
             o.output = "o.wav";
         }},
        // Whether a lone file is an input without an output or a misspelled one is for the
        // files on disk to say, not the parser: it is taken as the output, with no input.
        {{"bsas.wav"}, [](Options& o) { o.output = "bsas.wav"; }},
        {{"--", "-in.wav", "--out.wav"},
         [](Options& o) {
             // After "--" every argument is a file, even one that starts with "-" or "--".
             o.input = "-in.wav";
             o.output = "--out.wav";
         }},
        {{"-y", "--stereo", "in.wav", "out.wav"},
         [](Options& o) {
             o.overwrite = true;
             o.stereo = true;
             o.input = "in.wav";
             o.output = "out.wav";
         }},
        {{"--overwrite", "o.wav"},
         [](Options& o) {
             o.overwrite = true;
             o.output = "o.wav";
         }},
        // The versions need no output file.
        {{"--version", "--plugin", "p.clap"},
         [](Options& o) {
             // With --version and no file, output stays empty, yet the line is not refused for
             // lacking one.
             o.version = true;
             o.plugin_path = "p.clap";
         }},
        {{"--notes", "song.mid", "--midi-channel", "2", "--automation", "2 depth=100", "--automation=auto.txt",
          "--tempo-map", "0 120; 16 90", "--loop", "4..8x3", "o.flac", "--bits", "16"},
         [](Options& o) {
             o.notes = "song.mid";
             o.midi_channel = 2;
             o.automation = {"2 depth=100", "auto.txt"};
             o.tempo_map = "0 120; 16 90";
             // "4..8x3" reads as start 4, end 8 and 3 times.
             o.loop = LoopRange{4.0, 8.0, 3u};
             o.output = "o.flac";
             // "--bits 16" comes after the output file, so options and files may appear in any
             // order.
             o.bits = SampleBits::Pcm16;
         }},
        // A batch: every file is an input, whatever its position on the line.
        {{"a.wav", "-o", "out", "b.flac", "-j", "3", "--format", "FLAC", "--json", "--bits=32f", "c.wav"},
         [](Options& o) {
             // With -o, every positional file becomes a batch input, and output stays empty.
             o.output_dir = "out";
             o.batch_inputs = {"a.wav", "b.flac", "c.wav"};
             o.jobs = 3;
             // "FLAC" in capitals is accepted as the FLAC container.
             o.format = Container::Flac;
             o.json = true;
             o.bits = SampleBits::Float32;
         }},
        {{"--output-dir=out", "-j2", "a.wav"},
         [](Options& o) {
             o.output_dir = "out";
             o.batch_inputs = {"a.wav"};
             // "-j2" takes its value joined to the short option, with no '=' and no space.
             o.jobs = 2;
         }},
        {{"--help"}, [](Options& o) { o.help = true; }},
        // Help wins over whatever else is wrong on the line.
        {{"-h", "a", "b", "c", "--tempo", "1"},
         [](Options& o) {
             // The three files would otherwise be refused as too many, but the tempo after them is
             // still read and stored.
             o.help = true;
             o.tempo = 1.0;
         }},
    };
    for (const auto& c : cases) {
        std::string line;
        // Brackets around each argument keep an empty one visible, as "[]", in the failure
        // message.
        for (const auto& a : c.args) line += "[" + a + "] ";
        const auto parsed = parse_options(c.args);
        // The streamed message is only built when the assertion fails, so parsed.error() is only
        // read when there is no value. ASSERT also ends the test there, so the dereference below
        // never meets an error.
        ASSERT_TRUE(parsed.has_value()) << line << "-> " << parsed.error();
        Options expected;
        // The expected record starts as a default Options and takes only the case's changes.
        c.expect(expected);
        EXPECT_EQ(*parsed, expected) << line << "\n got      " << describe(*parsed) << "\n expected "
                                     << describe(expected);
    }
}

// message_part need only appear somewhere in the error. A case can pin the telling words without
// the whole sentence.
struct BadLine {
    std::vector<std::string> args;
    std::string message_part;
};

// Command lines parse_options() must refuse, each with a reason containing the given text. Some
// lines appear twice: once to check the kind of fault, once to check the full wording with the
// range written out.
TEST(Options, BadCommandLinesAreRefusedWithAReason) {
    const std::vector<BadLine> cases = {
        {{}, "no output file"},
        {{"--tempo", "100"}, "no output file"},
        {{"a.wav", "b.wav", "c.wav"}, "too many files: 'c.wav'"},
        {{"same.wav", "same.wav"}, "overwrite the input"},
        {{"--tempo", "fast", "o.wav"}, "--tempo: 'fast' is not a number"},
        {{"--tempo", "120bpm", "o.wav"}, "not a number"},
        {{"--tempo", "nan", "o.wav"}, "not a number"},
        {{"--tempo", "inf", "o.wav"}, "not a number"},
        {{"--tempo", "", "o.wav"}, "not a number"},
        {{"--tempo", "0", "o.wav"}, "outside"},
        {{"--tempo", "1000", "o.wav"}, "outside"},
        {{"--tempo"}, "--tempo needs a value"},
        {{"o.wav", "--block"}, "--block needs a value"},
        {{"--block", "0", "o.wav"}, "outside"},
        {{"--block", "1.5", "o.wav"}, "not a whole number"},
        {{"--block", "100000", "o.wav"}, "outside"},
        {{"--rate", "100", "o.wav"}, "--rate"},
        {{"--set", "rate", "o.wav"}, "not of the form id=TEXT"},
        {{"--set", "=1/8", "o.wav"}, "not of the form id=TEXT"},
        {{"--tail", "-1", "o.wav"}, "--tail"},
        {{"--duration", "0", "o.wav"}, "above 0"},
        {{"--frobnicate", "o.wav"}, "unknown option '--frobnicate'"},
        {{"-x", "o.wav"}, "unknown option '-x'"},
        {{"--stopped=yes", "o.wav"}, "--stopped takes no value"},
        {{"-y=1", "o.wav"}, "-y takes no value"},
        {{"--stereo", "a.wav", "a.wav"}, "overwrite the input"},
        {{"--loop", "8..4", "o.wav"}, "--loop: '8..4' ends less than 0.01 beats after it starts"},
        {{"--loop", "4..8", "--stopped", "o.wav"}, "--loop needs a playing transport"},
        {{"--midi-channel", "17", "--notes", "a.mid", "o.wav"}, "--midi-channel: 17 is outside 1 .. 16"},
        {{"--midi-channel", "1.5", "--notes", "a.mid", "o.wav"}, "not a whole number"},
        {{"--midi-channel", "1", "o.wav"}, "--midi-channel picks a channel of a MIDI file given with --notes"},
        {{"--bits", "8", "o.wav"}, "--bits: '8' is not 16, 24 or 32f"},
        {{"--bits", "32", "o.wav"}, "give 32f"},
        {{"--format", "mp3", "-o", "d", "a.wav"}, "--format: 'mp3' is not a format this tool writes"},
        {{"--format", "flac", "a.wav", "o.flac"}, "--format is for batches (-o DIR)"},
        {{"-o", "out"}, "-o out: no input files to render into it"},
        {{"--demo"}, "no output file"},
        {{"--demo", "in.wav", "out.wav"}, "--demo renders the built-in demo, so it takes only the output: 'in.wav'"},
        {{"--demo", "-o", "out", "a.wav"}, "--demo renders into one output file, not a batch (-o DIR)"},
        {{"--demo=yes", "o.wav"}, "--demo takes no value"},
        {{"-j", "0", "-o", "d", "a.wav"}, "-j: 0 is outside 1 .. 64"},
        {{"--jobs", "2.5", "-o", "d", "a.wav"}, "not a whole number"},
        {{"-j"}, "-j needs a value"},
        {{"--json=1", "o.wav"}, "--json takes no value"},
        // Ranges read as numbers are written.
        {{"--tempo", "1000", "o.wav"}, "--tempo: 1000 is outside 1 .. 999"},
        {{"--position", "2e6", "o.wav"}, "outside -1000000 .. 1000000"},
        {{"--rate", "100", "o.wav"}, "--rate: 100 is outside 8000 .. 768000"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += "[" + a + "] ";
        const auto parsed = parse_options(c.args);
        // The message, and describe(*parsed) in it, is only evaluated on failure, that is when a
        // record was returned. So the dereference only runs when a value is present.
        ASSERT_FALSE(parsed.has_value()) << line << "was accepted: " << describe(*parsed);
        // A substring search: the error may say more than message_part, but not less.
        EXPECT_NE(parsed.error().find(c.message_part), std::string::npos)
            << line << "-> '" << parsed.error() << "' lacks '" << c.message_part << "'";
    }
}

// usage_text() must contain each listed piece as a substring. Some pieces are whole option
// spellings; others are fragments of the value formats it must describe.
TEST(Options, UsageDocumentsEveryOptionAndTheNoteFormat) {
    const std::string usage = usage_text();
    for (const char* part : {"--plugin",
                             "--id",
                             "--tempo",
                             "--position",
                             "--stopped",
                             "--block",
                             "--rate",
                             "--demo",
                             "--set",
                             "--notes",
                             "--load-state",
                             "--save-state",
                             "--tail",
                             "--no-latency-compensation",
                             "--duration",
                             "--help",
                             "START LENGTH NOTE",
                             "-dry.wav",
                             "--stereo",
                             "-y, --overwrite",
                             "--version",
                             "130, 143 or 129",
                             "--automation",
                             "BEAT..BEAT PARAM=TEXT..TEXT",
                             "--tempo-map",
                             "--loop START..END[xN]",
                             "--midi-channel",
                             "Standard MIDI File",
                             "--bits",
                             "TPDF",
                             "-o, --output-dir",
                             "--format",
                             "-j, --jobs",
                             "--json",
                             ".flac",
                             ".ogg"}) {
        EXPECT_NE(usage.find(part), std::string::npos) << part;
    }
}

TEST(Options, UsageNamesEverySpellingTheParserTakes) {
    // The usage lists each option at the start of an indented line, its spellings
    // separated by ", " and followed by its value's name or its description.
    std::set<std::string> listed;
    // Collects the spellings listed in the help text, to compare against what the parser takes.
    std::istringstream usage(usage_text());
    for (std::string line; std::getline(usage, line);) {
        // Only lines starting with two spaces and a dash list options; other lines are skipped.
        if (!line.starts_with("  -")) continue;
        std::istringstream words(line);
        // Words are read while they start with '-', and the first that does not ends the line's
        // spellings. For example, "  -o, --output-dir DIR" yields "-o" and "--output-dir", then
        // stops at "DIR".
        for (std::string word; words >> word && word.starts_with('-');) {
            // The ", " separator leaves a comma on every spelling but the last.
            if (word.ends_with(',')) word.pop_back();
            listed.insert(word);
        }
    }
    // Only one direction is checked: each spelling option_spellings() returns must be listed. A
    // listed spelling the parser does not take passes unnoticed.
    for (const std::string_view spelling : option_spellings())
        EXPECT_TRUE(listed.contains(std::string(spelling))) << spelling << " is taken but not in --help";
}

// plain_number() prints whole values with no decimal point and no exponent, turns -0.0 into "0",
// and keeps all the digits of a fraction, as the expected text of 1/3 shows.
TEST(Options, PlainNumbers) {
    const std::vector<std::pair<double, std::string>> cases = {
        {1.0, "1"},         {999.0, "999"}, {0.25, "0.25"},     {-1.0e6, "-1000000"},
        {1.0e6, "1000000"}, {-0.0, "0"},    {8000.5, "8000.5"}, {1.0 / 3.0, "0.3333333333333333"},
    };
    // The value is streamed into the message, so a failure names the number that printed wrong.
    for (const auto& [value, text] : cases) EXPECT_EQ(plain_number(value), text) << value;
}

}  // namespace
}  // namespace tarvo_render
