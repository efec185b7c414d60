// The version a user sees comes from the build's one project version: the CLAP
// descriptor hosts list, and on Windows the file's version resource (Explorer's
// Details tab), read back from the built .clap the way the system reads them.
#include <host/plugin_library.hpp>

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>

#include <cstdint>
#include <vector>
#endif

namespace {

// The built .clap and the expected version both come from the build, as TARVO_CLAP_PATH and
// TARVO_PROJECT_VERSION. The test therefore fails whenever the descriptor's version is not taken
// from the project version.
TEST(TarvoClapVersion, DescriptorCarriesTheProjectVersion) {
    const auto lib = host::PluginLibrary::load(TARVO_CLAP_PATH);
    ASSERT_TRUE(lib.has_value()) << lib.error();
    const auto descriptors = (*lib)->descriptors();
    ASSERT_TRUE(descriptors.has_value()) << descriptors.error();
    ASSERT_EQ(descriptors->size(), 1u);
    EXPECT_EQ(descriptors->front().version, TARVO_PROJECT_VERSION);
}

#ifdef _WIN32

// The first call passes no buffer and gets the length including the terminator, because the input
// length of -1 counts it. The second call converts into a buffer of that length, and the resize
// drops the terminator. For example, "0.3.0" gives a size of 6 and a string of 5 characters.
std::wstring widen(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    out.resize(static_cast<std::size_t>(size) - 1);
    return out;
}

// Reads the file's whole version block into data_ once. Every query then points into that copy.
class VersionResource {
public:
    explicit VersionResource(const std::wstring& path) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        // A size of 0 means the file has no version resource or could not be read. data_ stays
        // empty and present() reports false.
        if (size == 0) return;
        data_.resize(size);
        // A failed read clears the buffer, so present() never reports a partial block.
        if (!GetFileVersionInfoW(path.c_str(), 0, size, data_.data())) data_.clear();
    }

    [[nodiscard]] bool present() const { return !data_.empty(); }

    // The root path "\\" selects the fixed-size numeric part. A missing or short answer gives
    // nullptr, and otherwise the pointer stays valid only while this object lives.
    [[nodiscard]] const VS_FIXEDFILEINFO* fixed() const {
        void* info = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), L"\\", &info, &length) || length < sizeof(VS_FIXEDFILEINFO)) return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(info);
    }

    // A value of the first language the resource lists, as Explorer shows it.
    [[nodiscard]] std::wstring string(const wchar_t* name) const {
        // One entry of the Translation table: a language and a code page, both 16-bit.
        struct Translation {
            WORD language;
            WORD code_page;
        };
        void* translations = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(data_.data(), L"\\VarFileInfo\\Translation", &translations, &length) ||
            length < sizeof(Translation)) {
            return L"(no translation table)";
        }
        const auto* first = static_cast<const Translation*>(translations);
        wchar_t key[128];
        // Each id is printed as four hex digits, and the two are joined. Language 0x0409 with code
        // page 0x04b0 gives "\StringFileInfo\040904b0\ProductName".
        swprintf(key, 128, L"\\StringFileInfo\\%04x%04x\\%ls", first->language, first->code_page, name);
        void* value = nullptr;
        // Returning markers instead of an empty string makes a failed comparison print why the
        // value was not found.
        if (!VerQueryValueW(data_.data(), key, &value, &length) || length == 0) return L"(missing)";
        return static_cast<const wchar_t*>(value);
    }

private:
    std::vector<std::uint8_t> data_;
};

TEST(TarvoClapVersion, WindowsVersionResourceNamesProductVersionAndCompany) {
    const VersionResource resource(widen(TARVO_CLAP_PATH));
    ASSERT_TRUE(resource.present()) << "no version resource in " << TARVO_CLAP_PATH;

    const std::wstring version = widen(TARVO_PROJECT_VERSION);
    EXPECT_EQ(resource.string(L"ProductName"), L"Tarvo");
    EXPECT_EQ(resource.string(L"ProductVersion"), version);
    EXPECT_EQ(resource.string(L"FileVersion"), version);
    EXPECT_EQ(resource.string(L"CompanyName"), L"The Tarvo developers");
    EXPECT_EQ(resource.string(L"OriginalFilename"), L"Tarvo.clap");
    EXPECT_FALSE(resource.string(L"FileDescription").empty());

    const auto* fixed = resource.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    // Rebuilds the three-part version from the fixed block: the high and low words of the MS part,
    // then the high word of the LS part. For example, 0.3.0 gives an MS part of 0x00000003 and an
    // LS part whose high word is 0. The LS low word is not compared.
    const std::wstring numeric = std::to_wstring(HIWORD(fixed->dwProductVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwProductVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwProductVersionLS));
    EXPECT_EQ(numeric, version);
    // The numeric file version must equal the product version word for word, in both halves.
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
}

#endif

}  // namespace
