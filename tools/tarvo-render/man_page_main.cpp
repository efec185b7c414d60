// Writes tarvo-render's manual page, made from its --help text, to the file named by the
// one argument; the build runs it so that the installed page is always this build's.
#include "man_page.hpp"
#include "options.hpp"

#include <fstream>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tarvo-render-man-page OUTPUT\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << tarvo_render::man_page(tarvo_render::usage_text(), TARVO_RENDER_VERSION);
    out.close();
    if (!out) {
        std::cerr << "tarvo-render-man-page: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
