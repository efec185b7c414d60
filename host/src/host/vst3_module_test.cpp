#include <host/vst3_module.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace host {
namespace {

namespace fs = std::filesystem;

using testing::HasSubstr;

class ScratchDirectory {
public:
    ScratchDirectory() : path_(fs::temp_directory_path() / ("tarvo-vst3-test-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(Vst3Module, LoadingFailuresNameTheFileAndTheStep) {
    const ScratchDirectory scratch;
    const fs::path text_file = scratch.path() / "notes.vst3";
    std::ofstream(text_file) << "this is a text file, not a shared library\n";
    const fs::path empty_bundle = scratch.path() / "Empty.vst3";
    fs::create_directories(empty_bundle / "Contents");

    struct Case {
        const char* what;
        fs::path path;
        const char* reason;
        std::string names;
    };
    const Case cases[] = {
        {"missing file", scratch.path() / "absent.vst3", "no such file", "absent.vst3"},
        {"bundle without this platform's binary", empty_bundle, "not a VST3 bundle for this platform",
         Vst3Module::bundle_binary("Empty.vst3").filename().string()},
        {"text file", text_file, "as a shared library", "notes.vst3"},
        // A CLAP library is a shared library like any other, without the VST3 entry.
        {"library without factory", TARVO_PROBE_PLUGIN_PATH, "exports no 'GetPluginFactory'",
         fs::path(TARVO_PROBE_PLUGIN_PATH).filename().string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto module = Vst3Module::load(c.path);
        ASSERT_FALSE(module.has_value());
        EXPECT_THAT(module.error(), HasSubstr(c.reason));
        EXPECT_THAT(module.error(), HasSubstr(c.names));
    }
}

TEST(Vst3Module, BundleBinaryFollowsThePlatformsLayout) {
#if defined(_WIN32)
    EXPECT_EQ(Vst3Module::bundle_binary("X/Tarvo.vst3"), fs::path("X/Tarvo.vst3/Contents/x86_64-win/Tarvo.vst3"));
#elif defined(__x86_64__)
    EXPECT_EQ(Vst3Module::bundle_binary("X/Tarvo.vst3"), fs::path("X/Tarvo.vst3/Contents/x86_64-linux/Tarvo.so"));
    EXPECT_EQ(Vst3Module::bundle_binary("X/Tarvo.vst3/"), fs::path("X/Tarvo.vst3/Contents/x86_64-linux/Tarvo.so"));
#endif
}

TEST(Vst3Module, UidTextReadsAsThePublishedWords) {
    EXPECT_EQ(uid_text(vst3_abi::IComponent::iid), "E831FF31F2D54301928EBBEE25697802");
}

}  // namespace
}  // namespace host
