// vocal-enhancer edit: the plug-in's panel in a top-level window of its own,
// for trying it without a DAW. The window runs the editor's idle loop; with
// an input, a second thread streams it through the plug-in in real time
// (nothing is played), over and over, so the meters move as in a host.
#pragma once

#include "host/plugin_host.h"

#include <vector>

namespace vehost {

// The input streamed while the window is open, at the plug-in's rate;
// empty for none.
struct EditInput {
    std::vector<float> left;
    std::vector<float> right;
    double sampleRate = 44100.0;
};

// Opens the loaded plug-in's editor and runs it until the window is closed,
// a signal arrives or `seconds` have passed (0: no limit). Throws Failure.
int runEditWindow(Plugin& plugin, const EditInput& input, double seconds);

} // namespace vehost
