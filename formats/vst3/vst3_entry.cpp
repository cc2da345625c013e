// The module's exports: GetPluginFactory, and the module entry and exit a
// host calls around it (ModuleEntry/ModuleExit on Linux, InitDll/ExitDll on
// Windows). The factory (IPluginFactory3) describes and makes the one class.
#include "formats/vst3/vst3_entry.h"

#include "formats/vst3/vst3_effect.h"
#include "formats/vst3/vst3_params.h"

#include <atomic>
#include <cstring>
#include <new>

using namespace vst3;

#ifndef VE_VST3_VERSION
#define VE_VST3_VERSION "1.0.0"
#endif

namespace {

template <size_t N> void copyText(char (&destination)[N], const char* text) {
    std::strncpy(destination, text, N - 1);
    destination[N - 1] = 0;
}

template <size_t N> void copyText(char16 (&destination)[N], const char* text) {
    vst3CopyString(destination, N, text);
}

// The fields the three class descriptions share (name in 8 or 16 bits).
template <class Info> void describeClass(Info* info) {
    std::memset(info, 0, sizeof *info);
    std::memcpy(info->cid, kVst3ClassId.bytes, 16);
    info->cardinality = kManyInstances;
    copyText(info->category, kVst3Category);
    copyText(info->name, kVst3Name);
}

// The further fields of PClassInfo2 and PClassInfoW.
template <class Info> void describeClassFurther(Info* info) {
    describeClass(info);
    info->classFlags = 0;
    copyText(info->subCategories, kVst3SubCategories);
    copyText(info->vendor, kVst3Vendor);
    copyText(info->version, VE_VST3_VERSION);
    copyText(info->sdkVersion, kVst3SdkVersion);
}

class Factory final : public IPluginFactory3 {
  public:
    tresult VE_VST3_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr)
            return kInvalidArgument;
        if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginFactoryIid) ||
            sameUid(iid, kIPluginFactory2Iid) || sameUid(iid, kIPluginFactory3Iid)) {
            *obj = this;
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The factory is a static object: references are counted, never freed.
    uint32 VE_VST3_API addRef() override { return ++refs; }
    uint32 VE_VST3_API release() override { return refs > 1 ? --refs : 1; }

    tresult VE_VST3_API getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr)
            return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        copyText(info->vendor, kVst3Vendor);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32 VE_VST3_API countClasses() override { return 1; }

    tresult VE_VST3_API getClassInfo(int32 index, PClassInfo* info) override {
        if (index != 0 || info == nullptr)
            return kInvalidArgument;
        describeClass(info);
        return kResultOk;
    }

    tresult VE_VST3_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index != 0 || info == nullptr)
            return kInvalidArgument;
        describeClassFurther(info);
        return kResultOk;
    }

    tresult VE_VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (index != 0 || info == nullptr)
            return kInvalidArgument;
        describeClassFurther(info);
        return kResultOk;
    }

    // Nothing of the host is needed to make the effect.
    tresult VE_VST3_API setHostContext(FUnknown*) override { return kResultOk; }

    tresult VE_VST3_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (obj == nullptr)
            return kInvalidArgument;
        *obj = nullptr;
        if (cid == nullptr || iid == nullptr || !sameUid(cid, kVst3ClassId))
            return kNoInterface;
        Vst3Effect* effect = new (std::nothrow) Vst3Effect();
        if (effect == nullptr)
            return kOutOfMemory;
        const tresult result = effect->queryInterface(iid, obj);
        effect->release(); // the caller's reference is the one queryInterface took
        return result;
    }

  private:
    std::atomic<uint32> refs{1};
};

Factory factory;
std::atomic<int> entryCount{0};

} // namespace

#if defined(_WIN32)
#define VE_VST3_EXPORT extern "C" __declspec(dllexport)
#else
#define VE_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

VE_VST3_EXPORT IPluginFactory* VE_VST3_API GetPluginFactory() {
    factory.addRef();
    return &factory;
}

// Hosts may enter and leave the module more than once; nothing is held, so
// a count is all there is to keep.
#if defined(_WIN32)
VE_VST3_EXPORT bool InitDll() {
    ++entryCount;
    return true;
}
VE_VST3_EXPORT bool ExitDll() {
    if (entryCount > 0)
        --entryCount;
    return true;
}
#else
VE_VST3_EXPORT bool ModuleEntry(void*) {
    ++entryCount;
    return true;
}
VE_VST3_EXPORT bool ModuleExit() {
    if (entryCount > 0)
        --entryCount;
    return true;
}
#endif
