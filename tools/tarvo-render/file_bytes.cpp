/*
 * Reads a whole file into a byte vector, or writes a byte span over a file, and returns either the
 * result or a message naming the path and, from errno, the reason. errno is cleared before each
 * open so that a value left by an earlier call is not reported, and when a stream fails without
 * setting it the message says "I/O error".
 */
#include "file_bytes.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tarvo_render {
namespace {

std::string reason() { return errno != 0 ? std::strerror(errno) : "I/O error"; }

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::filesystem::path& path) {
    std::error_code ec;
    // The error code is ignored: if the check itself fails, the open below reports why.
    if (std::filesystem::is_directory(path, ec))
        return std::unexpected("cannot read '" + path.string() + "': it is a directory");
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read '" + path.string() + "': " + reason());
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::unexpected("cannot read '" + path.string() + "': " + reason());
    return bytes;
}

std::expected<void, std::string> write_file_bytes(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected("cannot write '" + path.string() + "': " + reason());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // close() flushes, so a write error that appears only when the buffered bytes go out sets the
    // failbit tested next.
    out.close();
    if (!out) return std::unexpected("cannot write '" + path.string() + "': " + reason());
    return {};
}

}  // namespace tarvo_render
