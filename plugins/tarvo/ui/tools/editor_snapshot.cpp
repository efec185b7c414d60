// Renders editor frames into PNG files without a GPU, for looking at the layout:
//   tarvo_editor_snapshot <folder>
// A small rasteriser fills ImGui's triangles the way its OpenGL renderer would
// (vertex colours times the font texture, alpha blended, scissored), which is
// close enough to judge sizes, colours and alignment.

#include <tarvo/ui/tarvo_editor.hpp>

#include <common/ui/testing/imgui_harness.hpp>
#include <tarvo/ui/testing/playing_a1.hpp>

#include <common/ui/layout_probe.hpp>

#include <imgui.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A float RGBA canvas in the 0..1 range. Every pixel starts as opaque black: the colour channels
// are zero and alpha is 1. Triangles blend over that black, and alpha is never changed afterwards.
struct Image {
    int width;
    int height;
    std::vector<float> rgba;  // 0..1
    Image(int w, int h) : width(w), height(h), rgba(static_cast<std::size_t>(w * h * 4), 0.0f) {
        for (int i = 0; i < w * h; ++i) rgba[static_cast<std::size_t>(i * 4 + 3)] = 1.0f;
    }
};

// A bilinear sampler over the font atlas's RGBA32 pixels, which it points at but does not own.
struct Texture {
    const unsigned char* pixels;
    int width;
    int height;
    void sample(float u, float v, float out[4]) const {
        // The half-texel shift puts texel centres on whole coordinates. With width 512 and u =
        // 0.25, x is 127.5, so x0 is 127 and fx is 0.5, and texels 127 and 128 are weighted
        // equally.
        const float x = u * width - 0.5f;
        const float y = v * height - 0.5f;
        const int x0 = static_cast<int>(std::floor(x));
        const int y0 = static_cast<int>(std::floor(y));
        const float fx = x - x0;
        const float fy = y - y0;
        for (int c = 0; c < 4; ++c) out[c] = 0.0f;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                // Clamping repeats the edge texels for coordinates outside the atlas, so a UV at 0
                // or 1 never reads past the pixels.
                const int px = std::clamp(x0 + i, 0, width - 1);
                const int py = std::clamp(y0 + j, 0, height - 1);
                const float w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy);
                const unsigned char* p = pixels + (py * width + px) * 4;
                for (int c = 0; c < 4; ++c) out[c] += w * p[c] / 255.0f;
            }
    }
};

// Fills one triangle by walking the bounding box, cut down to the clip rect and the image.
// Barycentric weights interpolate the UVs and the vertex colours, and the colour times the texel
// is blended over the image.
void raster(Image& image, const Texture& tex, const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c,
            const ImVec4& clip) {
    const float min_x = std::max({std::min({a.pos.x, b.pos.x, c.pos.x}), clip.x, 0.0f});
    const float max_x = std::min({std::max({a.pos.x, b.pos.x, c.pos.x}), clip.z, static_cast<float>(image.width)});
    const float min_y = std::max({std::min({a.pos.y, b.pos.y, c.pos.y}), clip.y, 0.0f});
    const float max_y = std::min({std::max({a.pos.y, b.pos.y, c.pos.y}), clip.w, static_cast<float>(image.height)});
    // This is twice the signed area, and its sign follows the winding. Dividing the edge terms by
    // it makes the weights positive inside for either winding. Degenerate triangles are skipped.
    const float area = (b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (b.pos.y - a.pos.y) * (c.pos.x - a.pos.x);
    if (std::fabs(area) < 1e-9f) return;
    // Channel ch sits at bits 8*ch, with red lowest, as ImGui packs its colours by default.
    const auto colour = [](ImU32 col, int ch) { return ((col >> (8 * ch)) & 0xFF) / 255.0f; };
    for (int y = static_cast<int>(std::floor(min_y)); y < static_cast<int>(std::ceil(max_y)); ++y)
        for (int x = static_cast<int>(std::floor(min_x)); x < static_cast<int>(std::ceil(max_x)); ++x) {
            const float px = x + 0.5f;
            const float py = y + 0.5f;
            // Pixel centres are tested against the half-open clip rect, so a pixel on a boundary
            // between two rects is drawn by only one.
            if (px < clip.x || px >= clip.z || py < clip.y || py >= clip.w) continue;
            const float w0 = ((b.pos.x - px) * (c.pos.y - py) - (b.pos.y - py) * (c.pos.x - px)) / area;
            const float w1 = ((c.pos.x - px) * (a.pos.y - py) - (c.pos.y - py) * (a.pos.x - px)) / area;
            const float w2 = 1.0f - w0 - w1;
            // A negative weight puts the centre outside the triangle. A centre exactly on an edge
            // shared by two triangles passes for both.
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            const float u = w0 * a.uv.x + w1 * b.uv.x + w2 * c.uv.x;
            const float v = w0 * a.uv.y + w1 * b.uv.y + w2 * c.uv.y;
            float t[4];
            tex.sample(u, v, t);
            float src[4];
            for (int ch = 0; ch < 4; ++ch)
                src[ch] = (w0 * colour(a.col, ch) + w1 * colour(b.col, ch) + w2 * colour(c.col, ch)) * t[ch];
            float* dst = &image.rgba[static_cast<std::size_t>((y * image.width + x) * 4)];
            // Only RGB is blended. The destination alpha stays 1, so the PNG is opaque. The source
            // alpha is the vertex alpha times the texel alpha.
            for (int ch = 0; ch < 3; ++ch) dst[ch] = src[ch] * src[3] + dst[ch] * (1.0f - src[3]);
        }
}

// Replays the whole draw data in list and command order, so later draws cover earlier ones, as on
// screen.
void write_png(const ImDrawData& data, const std::string& path) {
    unsigned char* pixels = nullptr;
    int tw = 0;
    int th = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
    const Texture tex{pixels, tw, th};
    // DisplaySize is truncated to whole pixels.
    Image image(static_cast<int>(data.DisplaySize.x), static_cast<int>(data.DisplaySize.y));
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // Callback commands carry no triangles to fill.
            if (cmd.UserCallback != nullptr) continue;
            // Indices come three per triangle from IdxOffset and are relative to the command's
            // VtxOffset.
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset + i;
                const ImDrawVert* v = list.VtxBuffer.Data + cmd.VtxOffset;
                raster(image, tex, v[idx[0]], v[idx[1]], v[idx[2]], cmd.ClipRect);
            }
        }
    }
    std::vector<unsigned char> out(static_cast<std::size_t>(image.width * image.height * 4));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>(std::lround(std::clamp(image.rgba[i], 0.0f, 1.0f) * 255.0f));
    stbi_write_png(path.c_str(), image.width, image.height, 4, out.data(), image.width * 4);
    std::printf("%s\n", path.c_str());
}

// Stands in for a host: gestures are ignored, and a knob's normalized value is written straight
// into the parameter, so it shows on the next frame.
struct NullSetter final : plugfw::ParamSetter {
    void begin_gesture(const plugfw::Param&) override {}
    void set_normalized(plugfw::Param& p, float n) override { p.set_plain(p.from_normalized(n)); }
    void end_gesture(const plugfw::Param&) override {}
};

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder = argc > 1 ? argv[1] : ".";
    auto params = std::make_shared<tarvo::TarvoParams>();
    auto status = std::make_shared<tarvo::StatusQueue>();
    tarvo::TarvoEditor editor(params, status);
    common::ui::testing::ImGuiHarness harness(ImVec2(980, 716));
    editor.build();
    NullSetter setter;
    const auto frame = [&] { harness.frame([&] { editor.update(setter); }); };
    harness.hide_mouse();
    // Two frames before the first capture give ImGui a frame to settle sizes measured on the
    // first.
    frame();
    frame();
    write_png(harness.draw_data(), (folder / "editor-main.png").string());

    // The status, the parameters and the page are all set before the next frame, so the Advanced
    // page draws the playing-A1 read-outs.
    status->push(tarvo::testing::playing_a1());
    params->low_cut.set_plain(120.0f);
    params->pitch.scale.set_plain(1.0f);
    params->pitch.note.set_plain(33.0f);
    editor.ui_state().page = tarvo::Page::Advanced;
    frame();
    write_png(harness.draw_data(), (folder / "editor-advanced.png").string());

    // Open the key-lock popup through its button, hover the Depth knob.
    for (int pass = 0; pass < 2; ++pass) {
        frame();
    }
    common::ui::LayoutProbe probe;
    // The probe exists before this frame, so the rects it finds are the ones drawn in it.
    frame();
    if (const auto detail = probe.find("detail")) {
        // The click is given the frame callable to run the frames it needs. One more frame draws
        // the opened popup.
        harness.click(detail->centre(), frame);
        frame();
    }
    // If an id is not found, that step is skipped and the snapshot is still written.
    if (const auto knob = probe.find("knob:Depth")) harness.move_mouse(knob->centre());
    frame();
    frame();
    write_png(harness.draw_data(), (folder / "editor-popup.png").string());

    harness.hide_mouse();
    // The mouse is hidden so no hover shows, and the display shrinks to the minimum window. Two
    // frames let the layout follow the new size.
    harness.set_display(ImVec2(900, 676));
    frame();
    frame();
    write_png(harness.draw_data(), (folder / "editor-minimum.png").string());
    // How the widest row and the page's bottom fit the minimum window.
    if (const auto last = probe.find("harmonic:8"))
        std::printf("harmonic row ends at x = %.0f of 900 (card content ends at 886)\n", last->max.x);
    // The help line's bottom edge is printed against the 676-pixel height to show whether the page
    // fits.
    if (const auto help = probe.find("help")) std::printf("help line ends at y = %.0f of 676\n", help->max.y);
    return 0;
}
