#pragma once

// Everything a plug-in or a small host needs, in one include.

#include <vst3_abi/audio_processor.hpp>
#include <vst3_abi/component.hpp>
#include <vst3_abi/edit_controller.hpp>
#include <vst3_abi/events.hpp>
#include <vst3_abi/factory.hpp>
#include <vst3_abi/funknown.hpp>
#include <vst3_abi/host_application.hpp>
#include <vst3_abi/message.hpp>
#include <vst3_abi/parameter_changes.hpp>
#include <vst3_abi/platform.hpp>
#include <vst3_abi/plug_view.hpp>
#include <vst3_abi/process_context.hpp>
#include <vst3_abi/result.hpp>
#include <vst3_abi/run_loop.hpp>
#include <vst3_abi/stream.hpp>
#include <vst3_abi/types.hpp>
#include <vst3_abi/uid.hpp>
#include <vst3_abi/unit_info.hpp>
