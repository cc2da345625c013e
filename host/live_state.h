// The state vocal-enhancer live keeps between runs: the current program's
// name and values as a VST program file (.fxp), which any host and the other
// commands' --preset read as well.
#pragma once

#include "host/session.h"

#include <string>

namespace vehost {

// $XDG_CONFIG_HOME/vocal-enhancer/live.fxp, or ~/.config/vocal-enhancer/live.fxp.
std::string defaultLiveStatePath();

// Makes the program the file holds current again: the first program of the
// plug-in with the same name is selected (a program renamed since is not
// found: then the current one), and the file's name and values are loaded
// into it. Answers false and says why in `error` when the file exists but
// cannot be used; a missing file is no error (`restored` stays false).
bool restoreLiveState(Session& s, const std::string& path, bool& restored, std::string& error);

// Writes the current program to `path` (a temporary file renamed into
// place), creating the folders on the way.
bool saveLiveState(Plugin& p, const std::string& path, std::string& error);

} // namespace vehost
