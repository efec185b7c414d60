/*
 * Drives Vst3Module::load against scratch files and against probe plug-ins built for the tests. It
 * checks that each loading failure names its step and its file, and that a bundle and its binary
 * load alike. It checks that factory and class records come from the richest interface each probe
 * offers, and that component lookup accepts only audio classes, by name or by undashed id. Last,
 * it checks the platform's bundle layout and how ids are printed.
 */
#include <host/vst3_module.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace host {
namespace {

namespace fs = std::filesystem;

using testing::HasSubstr;

// A temporary folder that is removed, with everything in it, when the test ends. Errors on removal
// are ignored so cleanup cannot fail a test.
class ScratchDirectory {
public:
    // The process id in the name keeps test processes running at the same time apart.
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
        // A part of the message that must name the file. For the bundle case it is the missing
        // binary's file name, which load shows relative to the bundle.
        std::string names;
    };
    // Each case stops at a different step of load: a missing path, a bundle without its binary, a
    // regular file that is no shared library despite its .vst3 name, a library or bundle lacking
    // GetPluginFactory, and an entry function that returns false.
    const Case cases[] = {
        {"missing file", scratch.path() / "absent.vst3", "no such file", "absent.vst3"},
        {"bundle without this platform's binary", empty_bundle, "not a VST3 bundle for this platform",
         Vst3Module::bundle_binary("Empty.vst3").filename().string()},
        {"text file", text_file, "as a shared library", "notes.vst3"},
        // A CLAP library is a shared library like any other, without the VST3 entry.
        {"library without factory", TARVO_PROBE_PLUGIN_PATH, "exports no 'GetPluginFactory'",
         fs::path(TARVO_PROBE_PLUGIN_PATH).filename().string()},
        {"bundle without factory", TARVO_VST3_PROBE_NO_FACTORY_BUNDLE, "exports no 'GetPluginFactory'",
         "tarvo_vst3_probe_no_factory"},
        {"entry refusing", TARVO_VST3_PROBE_REFUSES_ENTRY_BUNDLE, "refused to initialise",
         "tarvo_vst3_probe_refuses_entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The scratch files are still on disk here, since scratch lives until the end of the test.
        const auto module = Vst3Module::load(c.path);
        ASSERT_FALSE(module.has_value());
        EXPECT_THAT(module.error(), HasSubstr(c.reason));
        EXPECT_THAT(module.error(), HasSubstr(c.names));
    }
}

TEST(Vst3Module, LoadsABundleOrItsBinaryAlike) {
    const fs::path bundle = TARVO_VST3_PROBE_BUNDLE;
    // The bundle folder and the binary inside it must resolve to the same absolute binary path.
    for (const fs::path& path : {bundle, Vst3Module::bundle_binary(bundle)}) {
        SCOPED_TRACE(path.string());
        const auto module = Vst3Module::load(path);
        ASSERT_TRUE(module.has_value()) << module.error();
        EXPECT_TRUE((*module)->path().is_absolute());
        EXPECT_EQ((*module)->binary_path(), fs::absolute(Vst3Module::bundle_binary(bundle)));
        EXPECT_NE((*module)->factory(), nullptr);
    }
}

TEST(Vst3Module, ReadsTheFactoryAndItsClassesThroughTheRichestRecordOffered) {
    // These are the four 32-bit words of the probe's first class id; its printed form is the
    // words' hex digits in a row.
    const vst3_abi::Uid probe_class = vst3_abi::make_uid(0x54617276, 0x6F50726F, 0x62655653, 0x54330001);
    struct Case {
        const char* bundle;
        int level;
        const char* name;
        std::vector<std::string> subcategories;
        const char* vendor;
        const char* version;
        const char* sdk_version;
    };
    // The level-1 probe offers only the basic record, so its subcategories, vendor and versions
    // stay empty.
    const Case cases[] = {
        {TARVO_VST3_PROBE_BUNDLE, 3, "Tarvo Probe \xC3\xA4", {"Fx", "Bass"}, "Tarvo", "0.0.1", "VST 3.7.9"},
        // The narrow record has no room for the name's umlaut, so the probe gives it without.
        {TARVO_VST3_PROBE_FACTORY_2_BUNDLE, 2, "Tarvo Probe", {"Fx", "Bass"}, "Tarvo", "0.0.1", "VST 3.7.9"},
        {TARVO_VST3_PROBE_FACTORY_1_BUNDLE, 1, "Tarvo Probe", {}, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        const auto module = Vst3Module::load(c.bundle);
        ASSERT_TRUE(module.has_value()) << module.error();
        EXPECT_EQ((*module)->factory_level(), c.level);

        const auto factory = (*module)->factory_info();
        ASSERT_TRUE(factory.has_value()) << factory.error();
        EXPECT_EQ(factory->vendor, "Tarvo");
        EXPECT_EQ(factory->url, "https://tarvo.invalid");
        EXPECT_EQ(factory->email, "probe@tarvo.invalid");
        // All three probes report the same factory record, whatever the level of their class
        // records.
        EXPECT_EQ(factory->flags, vst3_abi::PFactoryInfo::kUnicode);

        const auto classes = (*module)->classes();
        ASSERT_TRUE(classes.has_value()) << classes.error();
        ASSERT_EQ(classes->size(), 2u);
        // The second class also counts as an audio module; it is the probe variant that refuses
        // initialize.
        EXPECT_EQ((*classes)[1].category, vst3_abi::kVstAudioEffectClass);
        EXPECT_EQ((*classes)[1].name, "Tarvo Probe (refuses initialize)");
        const Vst3ClassInfo& info = classes->front();
        EXPECT_EQ(info.class_id, probe_class);
        EXPECT_EQ(info.cardinality, vst3_abi::PClassInfo::kManyInstances);
        EXPECT_EQ(info.category, vst3_abi::kVstAudioEffectClass);
        EXPECT_EQ(info.info_level, c.level);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.subcategories, c.subcategories);
        EXPECT_EQ(info.vendor, c.vendor);
        EXPECT_EQ(info.version, c.version);
        EXPECT_EQ(info.sdk_version, c.sdk_version);
    }
}

TEST(Vst3Module, FindsTheComponentClassByNameOrIdAndOnlyThat) {
    const auto module = Vst3Module::load(TARVO_VST3_PROBE_SEPARATE_CONTROLLER_BUNDLE);
    ASSERT_TRUE(module.has_value()) << module.error();
    struct Case {
        const char* what;
        const char* name_or_id;
        bool found;
    };
    // The id with dashes fails because uid_text prints no separators. The controller class is not
    // an audio module, so even its exact name fails.
    const Case cases[] = {
        {"by name", "Tarvo Probe \xC3\xA4", true},
        {"by id", "54617276-6F50726F-62655653-54330001", false},
        {"by id as written", "546172766F50726F6265565354330001", true},
        {"the controller class", "Tarvo Probe Controller", false},
        {"unknown", "Tarvo Nothing", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = (*module)->find_component_class(c.name_or_id);
        EXPECT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(found->category, vst3_abi::kVstAudioEffectClass);
        } else {
            // Every failure lists the offered classes with their ids, so the probe's id appears
            // even when the search was by name.
            EXPECT_THAT(found.error(), HasSubstr("offers no audio module class"));
            EXPECT_THAT(found.error(), HasSubstr("546172766F50726F6265565354330001"));
        }
    }
}

TEST(Vst3Module, BundleBinaryFollowsThePlatformsLayout) {
#if defined(_WIN32)
    // Windows keeps the bundle's .vst3 name for the binary, while Linux swaps in .so.
    EXPECT_EQ(Vst3Module::bundle_binary("X/Tarvo.vst3"), fs::path("X/Tarvo.vst3/Contents/x86_64-win/Tarvo.vst3"));
#elif defined(__x86_64__)
    EXPECT_EQ(Vst3Module::bundle_binary("X/Tarvo.vst3"), fs::path("X/Tarvo.vst3/Contents/x86_64-linux/Tarvo.so"));
    // A trailing separator resolves to the same binary.
    EXPECT_EQ(Vst3Module::bundle_binary("X/Tarvo.vst3/"), fs::path("X/Tarvo.vst3/Contents/x86_64-linux/Tarvo.so"));
#endif
}

TEST(Vst3Module, UidTextReadsAsThePublishedWords) {
    // IComponent's id prints in its published reading order on either native byte order.
    EXPECT_EQ(uid_text(vst3_abi::IComponent::iid), "E831FF31F2D54301928EBBEE25697802");
}

}  // namespace
}  // namespace host
