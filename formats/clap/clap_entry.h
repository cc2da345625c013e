// The plug-in's identity for CLAP hosts and the factories the entry hands out.
#pragma once

#include "formats/clap/clap_abi.h"

// The one plug-in of this module.
const clap_plugin_descriptor* clapDescriptor();
constexpr const char kClapPluginId[] = "org.vocalenhancer.vocal-enhancer";
