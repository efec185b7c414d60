#pragma once
// What a run reads once and every file it renders shares: the notes, the automation, the
// tempo map and where the plug-in is. All of it is read before anything is loaded or
// written, so a mistake in any of it stops the run at once.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "automation_text.hpp"
#include "file_roles.hpp"
#include "note_list.hpp"
#include "options.hpp"
#include "stop.hpp"
#include "timeline.hpp"

namespace tarvo_render {

struct Plan {
    std::filesystem::path plugin_path;
    std::optional<std::vector<NoteSpan>> notes;  // the user's, on the song; none: the demo's, if any
    std::string notes_from;                      // "a MIDI file, channel 2", for the summary
    std::size_t notes_other_channels = 0;
    std::vector<AutomationLine> automation;
    TempoMap tempo_map{default_tempo};
    std::string tempo_from;            // where the tempo changes came from, if any
    std::vector<FileRole> read_files;  // note, automation and tempo files, for the role checks
};

std::expected<Plan, Stop> make_plan(const Options& o);

// Options that were taken but change less than a user may think.
void position_warnings(const Options& o, std::vector<std::string>& warnings);

}  // namespace tarvo_render
