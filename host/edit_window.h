// vocal-enhancer edit: the plug-in's panel in a top-level window of its own,
// for trying it without a DAW. The window runs the editor's idle loop; with
// an input file or the demo, a second thread streams it through the plug-in
// in real time (nothing is played), so the meters move as in a host.
#pragma once

namespace vehost {

// The whole command: parses argv[2..], answers the exit code (0 success,
// 1 usage error, 2 runtime error) after printing any message itself.
int runEditWindow(int argc, char** argv);

} // namespace vehost
