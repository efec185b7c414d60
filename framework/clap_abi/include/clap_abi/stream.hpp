#pragma once

#include <cstdint>

#include <clap_abi/platform.hpp>

namespace clap_abi {

// Both directions may move fewer bytes than asked for; callers loop until done.
struct clap_istream {
    void* ctx;
    // Bytes read; 0 at end of stream, -1 on error.
    std::int64_t(CLAP_ABI_CALL* read)(const clap_istream* stream, void* buffer, std::uint64_t size);
};
using clap_istream_t = clap_istream;

struct clap_ostream {
    void* ctx;
    // Bytes written; -1 on error.
    std::int64_t(CLAP_ABI_CALL* write)(const clap_ostream* stream, const void* buffer, std::uint64_t size);
};
using clap_ostream_t = clap_ostream;

}  // namespace clap_abi
