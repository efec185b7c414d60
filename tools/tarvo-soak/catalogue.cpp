/*
 * Builds the soak's list of known parameters by default-constructing TarvoParams and copying, from
 * each of its entries in order, the id, CLAP id, kind, plain range, host step count and choice ids
 * and names; saved_kind maps each kind to the key a saved state writes its value under.
 */
#include "catalogue.hpp"

#include <tarvo/model/tarvo_params.hpp>

namespace soak {

const char* KnownParam::saved_kind() const {
    switch (kind) {
        case plugfw::ParamKind::Float: return "f32";
        case plugfw::ParamKind::Integer: return "i32";
        case plugfw::ParamKind::Switch: return "bool";
        case plugfw::ParamKind::Choice: return "string";
    }
    // Reached only for a kind value outside the four enumerators, which falls back to the float
    // key.
    return "f32";
}

std::vector<KnownParam> tarvo_catalogue() {
    // The defaults hold the full declaration list, so no plug-in instance is needed to read it.
    const tarvo::TarvoParams params;
    std::vector<KnownParam> out;
    for (const auto& entry : params.entries()) {
        const plugfw::Param& p = *entry.param;
        KnownParam known;
        known.id = std::string(p.id());
        known.clap_id = p.clap_id();
        known.kind = p.kind();
        known.min = p.min();
        known.max = p.max();
        known.host_max = p.host_max();
        // Ids and names are pushed in pairs, so variant_ids[i] and variant_names[i] describe the
        // same choice.
        for (const auto& v : p.variants()) {
            known.variant_ids.emplace_back(v.id);
            known.variant_names.emplace_back(v.name);
        }
        out.push_back(std::move(known));
    }
    return out;
}

}  // namespace soak
