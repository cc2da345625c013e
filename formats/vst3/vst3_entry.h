// The plug-in's identity as VST 3 hosts see it: the one class the factory
// makes, its fixed class ID (chosen once; never change it, hosts store it in
// their projects) and the class info texts.
#pragma once

#include "formats/vst3/vst3_abi.h"

// The class ID as its four words (for the bundle's moduleinfo.json, too).
constexpr uint32_t kVst3ClassWords[4] = {0x8F3A61C2, 0x4B7E4D19, 0xA2C55E08, 0x71D39B46};
constexpr vst3::Uid kVst3ClassId =
    vst3::makeUid(kVst3ClassWords[0], kVst3ClassWords[1], kVst3ClassWords[2], kVst3ClassWords[3]);

constexpr const char* kVst3Name = "Vocal Enhancer";
constexpr const char* kVst3Vendor = "Vendor String";
constexpr const char* kVst3Category = "Audio Module Class";
constexpr const char* kVst3SubCategories = "Fx|Dynamics|EQ";
constexpr const char* kVst3SdkVersion = "VST 3.7.0";
