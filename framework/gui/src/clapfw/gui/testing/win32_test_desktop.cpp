/*
 * Test helpers for Windows that stand in for a host's parent window, post mouse, key and character
 * messages to an editor window, and read back what its OpenGL context last drew. TestDesktop
 * registers one window class per instance and keeps every parent it created, so the destructor can
 * tear them down before unregistering the class. pump() drains the calling thread's queue and is
 * called after creating or destroying windows. Captures come back as an Image of packed RGB bytes
 * that the test can inspect or write out as PNG.
 */
#include "win32_test_desktop.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <GL/gl.h>
#include <windowsx.h>

#include <algorithm>
#include <cwchar>
#include <set>

namespace clapfw::gui::testing {

std::uint32_t Image::pixel(unsigned x, unsigned y) const {
    // Three bytes a pixel, row-major: for width 4, pixel (1,2) starts at (2*4+1)*3 = 27. The
    // caller keeps x < width and y < height.
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return (std::uint32_t{rgb[at]} << 16) | (std::uint32_t{rgb[at + 1]} << 8) | rgb[at + 2];
}

std::size_t Image::distinct_colours() const {
    // Each pixel packed as 0xRRGGBB goes into a set, so its size is the number of distinct
    // colours; an empty image gives 0.
    std::set<std::uint32_t> colours;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) colours.insert(pixel(x, y));
    return colours.size();
}

TestDesktop::TestDesktop() {
    wchar_t name[64];
    // The class name carries this object's address, so two desktops alive in one process register
    // different classes.
    std::swprintf(name, sizeof name / sizeof name[0], L"tarvo-test-parent-%p", static_cast<void*>(this));
    class_name_ = name;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    // The parent paints itself grey wherever the editor's child window does not cover it.
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    window_class.lpszClassName = class_name_.c_str();
    RegisterClassExW(&window_class);
}

TestDesktop::~TestDesktop() {
    // IsWindow skips parents already destroyed through destroy(); pumping afterwards lets their
    // destruction messages run before the class is unregistered.
    for (HWND parent : parents_)
        if (IsWindow(parent)) DestroyWindow(parent);
    pump();
    UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
}

HWND TestDesktop::create_parent(unsigned width, unsigned height) {
    // A popup: its client area is all of it, with no frame for a window manager to decorate.
    HWND parent = CreateWindowExW(0, class_name_.c_str(), L"host", WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                                  static_cast<int>(width), static_cast<int>(height), nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (parent) {
        // SW_SHOWNA shows the window without activating it.
        ShowWindow(parent, SW_SHOWNA);
        UpdateWindow(parent);
        parents_.push_back(parent);
    }
    // Runs the creation and show messages before returning; on failure the null handle is returned
    // and not recorded.
    pump();
    return parent;
}

void TestDesktop::destroy(HWND window) {
    DestroyWindow(window);
    pump();
}

std::vector<HWND> TestDesktop::children(HWND parent) {
    std::vector<HWND> found;
    // GW_CHILD gives the first direct child and GW_HWNDNEXT each later sibling, so grandchildren
    // are not listed.
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) found.push_back(child);
    return found;
}

std::optional<ClientSize> TestDesktop::client_size(HWND window) {
    RECT rect;
    if (!IsWindow(window) || !GetClientRect(window, &rect)) return std::nullopt;
    return ClientSize{static_cast<unsigned>(rect.right - rect.left), static_cast<unsigned>(rect.bottom - rect.top)};
}

bool TestDesktop::visible(HWND window) { return IsWindowVisible(window) != FALSE; }

void TestDesktop::pump() {
    MSG message;
    // PM_REMOVE takes each message off the queue; the loop returns as soon as the queue is empty
    // and never blocks.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void TestDesktop::move(HWND window, int x, int y, bool left_down) {
    // MK_LBUTTON in wParam marks the move as a drag with the left button held.
    PostMessageW(window, WM_MOUSEMOVE, left_down ? MK_LBUTTON : 0, MAKELPARAM(x, y));
}

void TestDesktop::button(HWND window, int x, int y, bool down) {
    // A release carries no MK_LBUTTON, since the button is already up when it is reported.
    PostMessageW(window, down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0, MAKELPARAM(x, y));
}

void TestDesktop::click(HWND window, int x, int y) {
    // The three messages are only queued; they arrive when the editor window's thread next reads
    // its queue.
    move(window, x, y);
    button(window, x, y, true);
    button(window, x, y, false);
}

void TestDesktop::key(HWND window, unsigned virtual_key, bool down) {
    const UINT scan = MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC);
    // Bits 0 to 15 hold the repeat count 1 and bits 16 to 23 the scan code. For a release, bit 30
    // (key was down) and bit 31 (going up) are set as well.
    LPARAM lparam = 1 | (static_cast<LPARAM>(scan) << 16);
    if (!down) lparam |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
    PostMessageW(window, down ? WM_KEYDOWN : WM_KEYUP, virtual_key, lparam);
}

// One UTF-16 code unit with repeat count 1; a character outside the Basic Multilingual Plane takes
// two calls.
void TestDesktop::character(HWND window, wchar_t unit) { PostMessageW(window, WM_CHAR, unit, 1); }

std::optional<Image> TestDesktop::capture(HWND window) {
    const auto size = client_size(window);
    // A missing, destroyed or zero-sized window gives no image.
    if (!size || size->width == 0 || size->height == 0) return std::nullopt;
    HDC dc = GetDC(window);
    if (!dc) return std::nullopt;
    std::optional<Image> image;
    // The window's pixel format is set already; a context of the test's own
    // shares the window's buffers.
    HGLRC context = wglCreateContext(dc);
    if (context && wglMakeCurrent(dc, context)) {
        Image result;
        result.width = size->width;
        result.height = size->height;
        std::vector<std::uint8_t> rows(static_cast<std::size_t>(size->width) * size->height * 3);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Pack alignment 1 keeps rows at exactly width*3 bytes: with the default of 4, a width of
        // 5 would pad each 15-byte row to 16 and overrun the buffer.
        glReadPixels(0, 0, static_cast<GLsizei>(size->width), static_cast<GLsizei>(size->height), GL_RGB,
                     GL_UNSIGNED_BYTE, rows.data());
        // On any GL error `image` stays empty and nullopt is returned.
        if (glGetError() == GL_NO_ERROR) {
            // OpenGL's rows run bottom-up.
            const std::size_t stride = static_cast<std::size_t>(size->width) * 3;
            result.rgb.resize(rows.size());
            for (unsigned y = 0; y < size->height; ++y)
                std::copy_n(rows.data() + (size->height - 1 - y) * stride, stride, result.rgb.data() + y * stride);
            image = std::move(result);
        }
        // The test's context is released before it is deleted, and the DC is returned either way.
        wglMakeCurrent(nullptr, nullptr);
    }
    if (context) wglDeleteContext(context);
    ReleaseDC(window, dc);
    return image;
}

bool TestDesktop::write_png(const Image& image, const std::string& path) {
    // The stride is width*3, matching the tightly packed rows; returns whether stb reported
    // success.
    return stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height), 3,
                          image.rgb.data(), static_cast<int>(image.width * 3)) != 0;
}

}  // namespace clapfw::gui::testing
