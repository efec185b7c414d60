/*
 * Reads pixels of a packed 8-bit RGB image, counts its distinct colours and saves it as a PNG
 * through stb's writer.
 */
#include <plugfw/gui/testing/test_image.hpp>

#ifdef _WIN32
// The Windows build has no libstb.a to link: stb's PNG writer is compiled here.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#endif
#include <stb/stb_image_write.h>

#include <set>

namespace plugfw::gui::testing {

std::uint32_t Image::pixel(unsigned x, unsigned y) const {
    // Rows are packed, three bytes per pixel: pixel (2,1) of a 4-wide image starts at (1*4+2)*3 =
    // 18.
    const std::size_t at = (std::size_t{y} * width + x) * 3;
    return (std::uint32_t{rgb[at]} << 16) | (std::uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
}

std::size_t Image::distinct_colours() const {
    std::set<std::uint32_t> colours;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) colours.insert(pixel(x, y));
    return colours.size();
}

bool write_png(const Image& image, const std::string& path) {
    // The stride is width times 3 because rows carry no padding; stb returns 0 on failure, which
    // becomes false.
    return stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 3,
                          image.rgb.data(), static_cast<int>(image.width * 3)) != 0;
}

}  // namespace plugfw::gui::testing
