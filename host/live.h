// vocal-enhancer live: the plug-in as a JACK client with two inputs and two
// outputs, for putting a microphone through the effect without a DAW, with
// its panel in a window of its own. The last program and values are kept
// between runs.
#pragma once

namespace vehost {

// The whole command: parses argv[2..] and runs until a signal, the window's
// closing or the server's going away. Answers 0, or 130 after Ctrl-C;
// failures are thrown as Failure.
int cmdLive(int argc, char** argv);

} // namespace vehost
