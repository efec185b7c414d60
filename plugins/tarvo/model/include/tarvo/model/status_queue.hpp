#pragma once
// The one channel from the audio thread to the editor: the engine's read-out
// snapshots, at most the two newest, never blocking either side.

#include <tarvo/core/engine_status.hpp>

#include <clapfw/drop_oldest_queue.hpp>

namespace tarvo {

using StatusQueue = clapfw::DropOldestQueue<EngineStatus>;

}  // namespace tarvo
