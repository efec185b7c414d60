/*
 * Decides whether the roles of one run name the same file, and whether a file about to be written
 * may be. Each path becomes an identity (device and inode when stat succeeds, otherwise a
 * normalised absolute path), every pair is compared, and the first matching pair is turned into a
 * sentence naming both roles, worded by which of them is written.
 */
#include "file_roles.hpp"

#include <sys/stat.h>

#include <vector>

namespace tarvo_render {
namespace {

namespace fs = std::filesystem;

struct Identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    fs::path normal;  // where it does not exist
};

Identity identity_of(const fs::path& path) {
    struct stat st {};
    // stat follows symbolic links, so a link and its target get the same device and inode.
    if (::stat(path.c_str(), &st) == 0) return {true, st.st_dev, st.st_ino, {}};
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    // Resolves the directories that exist, so "sub/../x" and a linked directory agree.
    fs::path normal = fs::weakly_canonical(absolute, ec);
    // When even weakly_canonical fails, the lexical form still folds "." and "..", so two
    // spellings of a new path can match.
    if (ec) normal = absolute.lexically_normal();
    return {false, 0, 0, normal};
}

bool same_file(const Identity& a, const Identity& b) {
    // A file that exists never matches one that does not.
    if (a.exists != b.exists) return false;
    if (a.exists) return a.device == b.device && a.inode == b.inode;
    return a.normal == b.normal;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

std::string where(const FileRole& a, const FileRole& b) {
    // Both spellings are quoted only when they differ, e.g. "'a.wav' and './a.wav' are one file".
    return a.path == b.path ? quoted(a.path) : quoted(a.path) + " and " + quoted(b.path) + " are one file";
}

std::string conflict(const FileRole& a, const FileRole& b) {
    if (a.written != b.written) {
        const FileRole& w = a.written ? a : b;
        const FileRole& r = a.written ? b : a;
        return w.what + " would overwrite " + r.what + " (" + where(w, r) + ")";
    }
    if (a.written) return a.what + " and " + b.what + " would be written to one file (" + where(a, b) + ")";
    return a.what + " and " + b.what + " name one file (" + where(a, b) + "); each role needs its own";
}

}  // namespace

std::expected<void, std::string> check_roles_distinct(std::span<const FileRole> roles) {
    std::vector<Identity> ids;
    ids.reserve(roles.size());
    for (const auto& r : roles) ids.push_back(identity_of(r.path));
    for (std::size_t i = 0; i < roles.size(); ++i) {
        for (std::size_t j = i + 1; j < roles.size(); ++j) {
            if (same_file(ids[i], ids[j])) return std::unexpected(conflict(roles[i], roles[j]));
        }
    }
    return {};
}

std::expected<void, std::string> check_writable(const FileRole& role, bool overwrite) {
    std::error_code ec;
    // symlink_status, so a dangling link counts as existing and is refused without overwrite;
    // status() below follows a link to test for a directory.
    const auto status = fs::symlink_status(role.path, ec);
    if (!fs::exists(status)) return {};
    if (fs::is_directory(fs::status(role.path, ec)))
        return std::unexpected(role.what + " " + quoted(role.path) + " is a directory");
    if (overwrite) return {};
    return std::unexpected(role.what + " " + quoted(role.path) + " already exists; -y (--overwrite) replaces it");
}

}  // namespace tarvo_render
