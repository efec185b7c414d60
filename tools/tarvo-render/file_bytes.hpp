#pragma once
// Whole small files (state blobs, note lists) in and out.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace tarvo_render {

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::filesystem::path& path);
std::expected<void, std::string> write_file_bytes(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes);

}  // namespace tarvo_render
