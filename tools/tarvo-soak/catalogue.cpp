#include "catalogue.hpp"

#include <tarvo_params.hpp>

namespace soak {

const char* ParamSpec::saved_kind() const {
    switch (kind) {
        case clapfw::ParamKind::Float: return "f32";
        case clapfw::ParamKind::Integer: return "i32";
        case clapfw::ParamKind::Switch: return "bool";
        case clapfw::ParamKind::Choice: return "string";
    }
    return "f32";
}

std::vector<ParamSpec> tarvo_catalogue() {
    const tarvo::TarvoParams params;
    std::vector<ParamSpec> out;
    for (const auto& entry : params.entries()) {
        const clapfw::Param& p = *entry.param;
        ParamSpec spec;
        spec.id = std::string(p.id());
        spec.clap_id = p.clap_id();
        spec.kind = p.kind();
        spec.min = p.min();
        spec.max = p.max();
        spec.host_max = p.host_max();
        for (const auto& v : p.variants()) {
            spec.variant_ids.emplace_back(v.id);
            spec.variant_names.emplace_back(v.name);
        }
        out.push_back(std::move(spec));
    }
    return out;
}

}  // namespace soak
