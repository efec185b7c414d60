/* The font rasteriser and rectangle packer Debian's imgui build uses: libstb's,
   compiled here because the Windows build has no libstb.a to link. */
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb/stb_rect_pack.h>
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
