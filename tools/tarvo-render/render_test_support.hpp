#pragma once
// What the renderer's tests share: the plug-in this build made, the tool run
// in-process, and a scratch folder of each test's own.

#include "app.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace tarvo_render {

inline constexpr const char* plugin_path = TARVO_CLAP_PATH;

struct Ran {
    int code;
    std::string out;
    std::string err;
};

inline Ran run_tool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = run(args, out, err);
    return {code, out.str(), err.str()};
}

// A fresh folder for each test, named after the test and this process (ctest runs
// several at once), removed with everything in it afterwards.
class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() / ("tarvo_render_" + std::string(info->test_suite_name()) + "_" +
                                                         info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

}  // namespace tarvo_render
