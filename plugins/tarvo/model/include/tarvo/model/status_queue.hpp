#pragma once
// The one channel from the audio thread to the editor: the engine's read-out
// snapshots, at most the two newest, never blocking either side.

#include <tarvo/core/engine_status.hpp>

#include <plugfw/drop_oldest_queue.hpp>

namespace tarvo {

using StatusQueue = plugfw::DropOldestQueue<EngineStatus>;

}  // namespace tarvo
