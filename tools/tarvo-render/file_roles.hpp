#pragma once
// The files one run reads and writes. A run that would write over a file it reads (or
// over the plug-in it runs), write one file twice, or replace a file the user did not
// offer, is refused before anything is loaded or written.

#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace tarvo_render {

struct FileRole {
    std::string what;  // as a sentence names it: "the input", "the --save-state file"
    std::filesystem::path path;
    bool written = false;
};

// Two roles are one file when both exist with the same device and inode (hard links,
// symbolic links and other spellings included), or when neither exists yet and their
// absolute paths are the same once normalised.
std::expected<void, std::string> check_roles_distinct(std::span<const FileRole> roles);

// A written role's file must not exist unless `overwrite`, and may never be a directory.
std::expected<void, std::string> check_writable(const FileRole& role, bool overwrite);

}  // namespace tarvo_render
