#pragma once
// A screenshot of a test's window, and its PNG for a person to look at.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plugfw::gui::testing {

struct Image {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // row-major, 3 bytes a pixel
    std::uint32_t pixel(unsigned x, unsigned y) const;
    std::size_t distinct_colours() const;
};

bool write_png(const Image& image, const std::string& path);

}  // namespace plugfw::gui::testing
