/*
 * Tests the library loader against probe libraries built for these tests. Six broken inputs must
 * each give an error that names both the file and the reason. The probe library must list its two
 * plug-ins, and failed plug-in creations must leave the library usable. An instance must also keep
 * its library loaded after every other reference is dropped. A scratch directory under the system
 * temp path holds the files the failure cases create, and it is removed when the test ends.
 */
#include <host/plugin_library.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <host/plugin_instance.hpp>

namespace host {
namespace {

namespace fs = std::filesystem;

using testing::HasSubstr;

constexpr char probe_id[] = "tarvo.test.probe";

class ScratchDirectory {
public:
    // The process id in the name keeps concurrent test processes from sharing one directory.
    ScratchDirectory() : path_(fs::temp_directory_path() / ("tarvo-host-test-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
    }
    ~ScratchDirectory() {
        // The error_code overload keeps the destructor from throwing, and anything left behind is
        // ignored.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(PluginLibrary, LoadingFailuresNameTheFileAndTheReason) {
    const ScratchDirectory scratch;
    const fs::path text_file = scratch.path() / "notes.clap";
    // The file has the right extension but text content, so loading fails at the shared-library
    // step.
    std::ofstream(text_file) << "this is a text file, not a shared library\n";

    struct Case {
        const char* what;
        fs::path path;
        const char* reason;
    };
    const Case cases[] = {
        {"missing file", scratch.path() / "absent.clap", "no such file"},
        {"directory", scratch.path(), "is a directory"},
        {"text file", text_file, "as a shared library"},
        {"library without entry", TARVO_PROBE_NO_ENTRY_PATH, "exports no 'clap_entry'"},
        {"pre-release ABI", TARVO_PROBE_DEV_VERSION_PATH, "built for CLAP 0.26.0"},
        {"entry refusing init", TARVO_PROBE_REFUSES_ENTRY_INIT_PATH, "refused to initialise"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto library = PluginLibrary::load(c.path);
        ASSERT_FALSE(library.has_value());
        EXPECT_THAT(library.error(), HasSubstr(c.reason));
        // Every error must also name the file it is about, not only the reason.
        EXPECT_THAT(library.error(), HasSubstr(c.path.filename().string()));
    }
}

TEST(PluginLibrary, ListsEveryPluginTheFactoryOffers) {
    const auto library = PluginLibrary::load(TARVO_PROBE_PLUGIN_PATH);
    ASSERT_TRUE(library.has_value()) << library.error();
    const PluginLibrary& lib = **library;

    EXPECT_TRUE(lib.path().is_absolute());
    EXPECT_TRUE(clap_abi::version_is_compatible(lib.entry_version()));
    EXPECT_NE(lib.plugin_factory(), nullptr);
    // An unknown factory id gives null rather than an error.
    EXPECT_EQ(lib.factory("tarvo.no-such-factory"), nullptr);

    const auto descriptors = lib.descriptors();
    ASSERT_TRUE(descriptors.has_value()) << descriptors.error();
    // The factory lists the probe first and the variant that refuses init second.
    ASSERT_EQ(descriptors->size(), 2u);
    const PluginDescriptor& probe = (*descriptors)[0];
    EXPECT_EQ(probe.id, probe_id);
    EXPECT_EQ(probe.name, "Tarvo Probe");
    EXPECT_EQ(probe.vendor, "Tarvo");
    EXPECT_EQ(probe.version, "0.0.1");
    EXPECT_EQ(probe.features, (std::vector<std::string>{"audio-effect", "utility", "stereo"}));
    EXPECT_EQ((*descriptors)[1].id, "tarvo.test.probe-refuses-init");
}

TEST(PluginLibrary, CreatingUnknownOrRefusingPluginsFailsWithoutHarmingTheLibrary) {
    const auto library = PluginLibrary::load(TARVO_PROBE_PLUGIN_PATH);
    ASSERT_TRUE(library.has_value()) << library.error();

    const auto unknown = PluginInstance::create(*library, "tarvo.test.nothing");
    ASSERT_FALSE(unknown.has_value());
    EXPECT_THAT(unknown.error(), HasSubstr("offers no plug-in 'tarvo.test.nothing'"));
    // The error for an unknown id also lists the ids that are on offer, here the probe's.
    EXPECT_THAT(unknown.error(), HasSubstr(probe_id));

    const auto refusing = PluginInstance::create(*library, "tarvo.test.probe-refuses-init");
    ASSERT_FALSE(refusing.has_value());
    EXPECT_THAT(refusing.error(), HasSubstr("refused to initialise"));

    // After two failed creations the same library still creates a working instance.
    const auto working = PluginInstance::create(*library, probe_id);
    ASSERT_TRUE(working.has_value()) << working.error();
}

// Instances share ownership of their library: dropping every other reference must not unload
// the code an instance still runs.
TEST(PluginLibrary, StaysLoadedWhileAnInstanceLives) {
    auto library = PluginLibrary::load(TARVO_PROBE_PLUGIN_PATH);
    ASSERT_TRUE(library.has_value()) << library.error();
    auto instance = PluginInstance::create(*library, probe_id);
    ASSERT_TRUE(instance.has_value()) << instance.error();
    // Replaces the only other reference with an error value, which drops it.
    library = std::unexpected(std::string("dropped"));

    PluginInstance& probe = **instance;
    // Calling into the plug-in now works only because the instance's own reference keeps the
    // library loaded.
    ASSERT_TRUE(probe.activate(48000.0, 1, 64).has_value());
    const auto params = probe.params();
    ASSERT_TRUE(params.has_value()) << params.error();
    EXPECT_EQ(params->size(), 2u);
}

}  // namespace
}  // namespace host
