// Writes a picture of the panel in its default state (the one in the
// README: docs/panel.png).
//
//   ve_panel_png <output.png>
#include "editor/picture/panel_picture.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.png>\n", argv[0]);
        return 2;
    }
    if (!writePanelPicture(argv[1], defaultPanelValues())) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
