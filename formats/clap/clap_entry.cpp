// The exported entry point "clap_entry": the plug-in factory with the one
// plug-in, and the preset-discovery factory that lists the named factory
// programs as presets inside the plug-in (loaded through preset-load).
#include "formats/clap/clap_entry.h"

#include "formats/clap/clap_effect.h"
#include "plugin/programs.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// The list has no count beside it; a host reads up to the closing nullptr, so new features go
// before it.
const char* const kFeatures[] = {
    "audio-effect", "compressor", "equalizer", "de-esser", "gate", "distortion", "mixing", "stereo", nullptr,
};

// Filled by position, so the entries must stay in the field order of clap_plugin_descriptor. It is
// static because its address goes to hosts through the factory and to other sources through
// clapDescriptor, and must outlive both uses.
const clap_plugin_descriptor kDescriptor = {
    CLAP_VERSION_DECLARED,
    kClapPluginId,
    "Vocal Enhancer",
    "Vendor String",
    "",
    "",
    "",
    VE_CLAP_VERSION,
    "Vocal enhancement: gate, two equalizers, compressor with de-esser, tube drive and exciter",
    kFeatures,
};

// ------------------------------------------------------ plug-in factory

uint32_t pluginCount(const clap_plugin_factory*) {
    return 1;
}

// pluginCount answers 1, so index 0 is the one valid index; a larger one gets nullptr instead of a
// read out of range.
const clap_plugin_descriptor* pluginDescriptor(const clap_plugin_factory*, uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

// Answers nullptr for a missing host, another plug-in's id or a host before CLAP 1. What the host
// gets is the clap_plugin held inside the ClapEffect, whose plugin_data leads ClapEffect::of back
// to the object; the host ends its life with destroy.
const clap_plugin* createPlugin(const clap_plugin_factory*, const clap_host* host, const char* pluginId) {
    if (host == nullptr || pluginId == nullptr || std::strcmp(pluginId, kClapPluginId) != 0)
        return nullptr;
    // Hosts of any 1.x version can run this plug-in.
    if (host->clap_version.major < 1)
        return nullptr;
    // A failed allocation becomes a nullptr answer, since std::bad_alloc must not travel through
    // the C interface into the host.
    ClapEffect* effect = new (std::nothrow) ClapEffect(host);
    return effect != nullptr ? effect->clapPlugin() : nullptr;
}

const clap_plugin_factory kPluginFactory = {pluginCount, pluginDescriptor, createPlugin};

// ---------------------------------------------- preset-discovery factory

const clap_preset_discovery_provider_descriptor kProviderDescriptor = {
    CLAP_VERSION_DECLARED,
    "org.vocalenhancer.vocal-enhancer.factory-programs",
    "Vocal Enhancer factory programs",
    "Vendor String",
};

// The C struct the host sees and the indexer it must report to, kept in one allocation.
// provider_data points back at the whole, so the callbacks recover it from the pointer the host
// passes.
struct PresetProvider {
    clap_preset_discovery_provider provider;
    const clap_preset_discovery_indexer* indexer;
};

const PresetProvider& providerOf(const clap_preset_discovery_provider* p) {
    return *static_cast<const PresetProvider*>(p->provider_data);
}

// Declares a single location of kind PLUGIN, which has no path because the presets live in the
// plug-in itself. Fails when the indexer lacks declare_location or refuses the location.
bool providerInit(const clap_preset_discovery_provider* p) {
    const clap_preset_discovery_indexer* indexer = providerOf(p).indexer;
    const clap_preset_discovery_location location = {
        CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT,
        "Vocal Enhancer factory programs",
        CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN,
        nullptr,
    };
    return indexer->declare_location != nullptr && indexer->declare_location(indexer, &location);
}

// Frees the allocation made in createProvider. `p` lies inside it, so neither may be used
// afterwards.
void providerDestroy(const clap_preset_discovery_provider* p) {
    delete static_cast<PresetProvider*>(p->provider_data);
}

// One preset per named factory program; its load key is the program number.
bool providerMetadata(const clap_preset_discovery_provider*, uint32_t kind, const char* location,
                      const clap_preset_discovery_metadata_receiver* receiver) {
    // Takes just the location providerInit declared: kind PLUGIN with a null path.
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location != nullptr || receiver == nullptr)
        return false;
    // This list must grow with kNumFactoryPrograms: an entry left out would be null and go to the
    // receiver as a load key. Key "3", for example, stands for kFactoryPrograms[3].
    static const char* const kLoadKeys[kNumFactoryPrograms] = {"0", "1", "2", "3", "4", "5",
                                                               "6", "7", "8", "9", "10"};
    const clap_universal_plugin_id pluginId = {"clap", kClapPluginId};
    // begin_preset must come first, as the plug-in id and flags that follow belong to the preset
    // it opened. When the receiver answers false the remaining programs are skipped, yet the call
    // still counts as a success.
    for (int program = 0; program < kNumFactoryPrograms; ++program) {
        if (!receiver->begin_preset(receiver, kFactoryPrograms[program].name, kLoadKeys[program]))
            break;
        receiver->add_plugin_id(receiver, &pluginId);
        receiver->set_flags(receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    }
    return true;
}

const void* providerExtension(const clap_preset_discovery_provider*, const char*) {
    return nullptr;
}

uint32_t providerCount(const clap_preset_discovery_factory*) {
    return 1;
}

const clap_preset_discovery_provider_descriptor* providerDescriptor(const clap_preset_discovery_factory*,
                                                                    uint32_t index) {
    return index == 0 ? &kProviderDescriptor : nullptr;
}

// The caller owns the provider until it calls destroy. The indexer is only stored here; it is
// first used in providerInit.
const clap_preset_discovery_provider* createProvider(const clap_preset_discovery_factory*,
                                                     const clap_preset_discovery_indexer* indexer,
                                                     const char* providerId) {
    if (indexer == nullptr || providerId == nullptr || std::strcmp(providerId, kProviderDescriptor.id) != 0)
        return nullptr;
    auto* provider = new (std::nothrow) PresetProvider{};
    if (provider == nullptr)
        return nullptr;
    provider->indexer = indexer;
    // provider_data must be the enclosing PresetProvider, because providerOf and providerDestroy
    // cast it back to that type.
    provider->provider = {&kProviderDescriptor, provider,         providerInit,
                          providerDestroy,      providerMetadata, providerExtension};
    return &provider->provider;
}

const clap_preset_discovery_factory kPresetFactory = {providerCount, providerDescriptor, createProvider};

// ----------------------------------------------------------------- entry

// Hosts may init and deinit the entry more than once (once per scan and per
// instance); nothing is held, so a count is all there is to keep.
std::atomic<int> initCount{0};

bool entryInit(const char*) {
    ++initCount;
    return true;
}

void entryDeinit() {
    if (initCount > 0)
        --initCount;
}

// The final and the compatibility id of preset discovery lead to the same factory, so hosts that
// know just the older id find the presets too. An unknown id gets nullptr.
const void* entryFactory(const char* id) {
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &kPluginFactory;
    if (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
        std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0)
        return &kPresetFactory;
    return nullptr;
}

} // namespace

// kDescriptor is local to this source; this gives other sources the same object the factory hands
// out.
const clap_plugin_descriptor* clapDescriptor() {
    return &kDescriptor;
}

// The one exported symbol, in the module's export table on Windows.
#if defined(_WIN32)
#define VE_CLAP_EXPORT __declspec(dllexport)
#else
// Keeps the symbol visible even when the module is built with hidden visibility as its default.
#define VE_CLAP_EXPORT __attribute__((visibility("default")))
#endif

// extern "C" does two things: the name stays unmangled for the host's lookup, and the const object
// gets external linkage, which a namespace-scope const would otherwise lack.
extern "C" VE_CLAP_EXPORT const clap_plugin_entry clap_entry = {
    CLAP_VERSION_DECLARED,
    entryInit,
    entryDeinit,
    entryFactory,
};
