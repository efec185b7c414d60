#pragma once
// What a reader of outside input (a MIDI file, automation text) returns: the value, or the
// reason it was refused, for a person to read.
//
// It is std::expected wherever the compiler can use it. The fuzz targets are built with
// Debian's clang 14, which cannot use libstdc++'s std::expected (it needs a newer
// __cpp_concepts), so there a stand-in with the part the callers use takes its place.

#include <string>
#include <utility>
#include <version>  // defines __cpp_lib_expected before it is tested

#if __cpp_lib_expected >= 202202L
#include <expected>
#else
#include <variant>
#endif

namespace tarvo_render {

#if __cpp_lib_expected >= 202202L
template <class T>
using Parsed = std::expected<T, std::string>;

inline std::unexpected<std::string> refused(std::string why) { return std::unexpected(std::move(why)); }
#else
struct Refusal {
    std::string why;
};

inline Refusal refused(std::string why) { return {std::move(why)}; }

template <class T>
class Parsed {
public:
    Parsed(T value) : value_(std::in_place_index<0>, std::move(value)) {}
    Parsed(Refusal r) : value_(std::in_place_index<1>, std::move(r.why)) {}

    bool has_value() const noexcept { return value_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }
    T& operator*() & { return std::get<0>(value_); }
    const T& operator*() const& { return std::get<0>(value_); }
    T* operator->() { return &std::get<0>(value_); }
    const T* operator->() const { return &std::get<0>(value_); }
    const std::string& error() const { return std::get<1>(value_); }

private:
    std::variant<T, std::string> value_;
};
#endif

}  // namespace tarvo_render
