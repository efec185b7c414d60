/*
 * Checks transport_after. 24000 frames at 48 kHz is half a second, which moves a playing song at
 * 120 BPM on by one beat, half a second and 24000 samples. A stopped song keeps every position,
 * while a song with no tempo keeps its beats but still advances its seconds.
 */
#include "block_splitter.hpp"

#include <gtest/gtest.h>

namespace plugfw {
namespace {

// A block cut at a parameter change: the later piece's transport is the song where that
// piece starts.
TEST(TransportTranslation, LaterInTheBlockAPlayingSongHasMovedOnAtItsTempo) {
    const Transport playing{.tempo = 120.0,
                            .playing = true,
                            .position_beats = 8.0,
                            .position_seconds = 4.0,
                            .position_samples = 192000,
                            .sample_rate = 48000.0f};
    const Transport later = transport_after(playing, 24000);
    EXPECT_DOUBLE_EQ(*later.position_beats, 9.0) << "half a second at 120 BPM";
    EXPECT_DOUBLE_EQ(*later.position_seconds, 4.5);
    EXPECT_EQ(*later.position_samples, 216000);
    EXPECT_EQ(later.tempo, 120.0);

    struct Case {
        const char* what;
        Transport given;
    };
    Transport stopped = playing;
    stopped.playing = false;
    Transport no_tempo = playing;
    no_tempo.tempo.reset();
    // Both cases leave position_beats exactly as given, so one check covers them.
    for (const Case& c : {Case{"stopped: the song stands", stopped}, Case{"no tempo: no beats to add", no_tempo}}) {
        SCOPED_TRACE(c.what);
        const Transport t = transport_after(c.given, 24000);
        EXPECT_EQ(t.position_beats, c.given.position_beats);
    }
    EXPECT_DOUBLE_EQ(*transport_after(no_tempo, 24000).position_seconds, 4.5) << "the seconds still run";
    EXPECT_EQ(*transport_after(stopped, 24000).position_seconds, 4.0);
}

}  // namespace
}  // namespace plugfw
