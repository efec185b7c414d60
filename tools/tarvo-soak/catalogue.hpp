#pragma once
// Tarvo's parameters as the soak needs to know them: ids, kinds, plain ranges and choice
// ids, for building saved states and predicting what loading them does. Read from the
// plug-in's own declarations (TarvoParams) rather than written out again here.

#include <plugfw/param.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace soak {

struct KnownParam {
    std::string id;
    std::uint32_t clap_id = 0;
    plugfw::ParamKind kind = plugfw::ParamKind::Float;
    float min = 0.0f;
    float max = 1.0f;
    double host_max = 1.0;  // step count of stepped parameters, 1 for floats
    std::vector<std::string> variant_ids;
    std::vector<std::string> variant_names;

    bool stepped() const { return kind != plugfw::ParamKind::Float; }
    // The JSON key a saved state writes this parameter's value under.
    const char* saved_kind() const;
};

std::vector<KnownParam> tarvo_catalogue();

}  // namespace soak
