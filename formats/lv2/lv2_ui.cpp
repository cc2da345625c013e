// The LV2 UI adapter (ui:X11UI): the same CEffectEditor as in the VST 2
// build, embedded in the host's ui:parent window through the X11 backend.
//
// The host's port events reach the panel through CEffectEditor::setParameter
// (parameter ports as parameter indices, meter ports as meter numbers); the
// panel's changes go back through the host's write function, wrapped in
// ui:touch where the host offers it. The host drives the panel through
// ui:idleInterface; ui:resize is told the panel's size. The panel's scale is
// the host's ui:scaleFactor (an option of the options feature at
// instantiation, or set later through the options interface), else the
// desktop's (GDK_SCALE, Xft.dpi). Everything here runs on the host's UI
// thread.
#include "editor/CEffectEditor.h"
#include "editor/panel_controller.h"
#include "formats/lv2/lv2_ports.h"
#include "toolkit/backend.h"
#include "toolkit/x11/X11Backend.h"

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <new>

namespace {

class Lv2Panel final : public PanelController {
  public:
    Lv2Panel(LV2UI_Write_Function write, LV2UI_Controller hostController, const LV2_Feature* const* features)
        : write(write), hostController(hostController) {
        for (int i = 0; i < kNumParams; ++i)
            values[i] = kParamInfo[i].defaultValue;
        for (const LV2_Feature* const* f = features; f != nullptr && *f != nullptr; ++f) {
            if ((*f)->URI == nullptr)
                continue; // a host's mistake; the other features still count
            if (std::strcmp((*f)->URI, LV2_UI__parent) == 0)
                parent = (*f)->data;
            else if (std::strcmp((*f)->URI, LV2_UI__resize) == 0)
                resize = static_cast<const LV2UI_Resize*>((*f)->data);
            else if (std::strcmp((*f)->URI, LV2_UI__touch) == 0)
                touch = static_cast<const LV2UI_Touch*>((*f)->data);
            else if (std::strcmp((*f)->URI, LV2_URID__map) == 0)
                map = static_cast<const LV2_URID_Map*>((*f)->data);
            else if (std::strcmp((*f)->URI, LV2_OPTIONS__options) == 0)
                options = static_cast<const LV2_Options_Option*>((*f)->data);
        }
        if (map != nullptr && map->map != nullptr) {
            scaleFactorKey = map->map(map->handle, LV2_UI__scaleFactor);
            floatType = map->map(map->handle, LV2_ATOM__Float);
            doubleType = map->map(map->handle, LV2_ATOM__Double);
        }
        if (resize != nullptr && resize->ui_resize == nullptr)
            resize = nullptr;
        if (touch != nullptr && touch->touch == nullptr)
            touch = nullptr;
    }

    ~Lv2Panel() { delete editor; }

    // Calls from the host, counted: a host may call cleanup() from inside the
    // write function or touch() that the panel calls during a drag (inside
    // idle). The panel is then closed at once, which ends the drag, and the
    // UI is freed when the outermost call returns.
    void enter() { ++entries; }
    bool leave() { return --entries == 0 && cleanupRequested; }
    // The host's cleanup: true when the UI may be freed at once.
    bool cleanupWhenLeft() {
        if (entries == 0)
            return true;
        cleanupRequested = true;
        if (editor != nullptr && editor->isOpened())
            editor->close();
        return false;
    }

    // Builds the panel in the parent window; false when there is none or the
    // panel cannot be opened.
    bool open(LV2UI_Widget* widget) {
        if (parent == nullptr)
            return false;
        toolkit::setFrameBackendFactory(&x11::createBackend);
        try {
            editor = new CEffectEditor(static_cast<PanelController*>(this));
        } catch (...) {
            editor = nullptr;
        }
        if (editor == nullptr)
            return false;
        double scale = 0.0;
        if (!scaleFrom(options, scale))
            scale = x11::desktopScale();
        editor->setScale(scale);
        if (!editor->open(parent) || editor->getFrame() == nullptr)
            return false;
        *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(x11::windowOf(*editor->getFrame())));
        const CRect& rect = editor->getEditorRect();
        if (resize != nullptr)
            resize->ui_resize(resize->handle, rect.right - rect.left, rect.bottom - rect.top);
        return true;
    }

    // The options interface's set: a new ui:scaleFactor rebuilds the open
    // panel at its size and tells the host.
    uint32_t setOptions(const LV2_Options_Option* changed) {
        double scale = 0.0;
        if (editor == nullptr || !scaleFrom(changed, scale))
            return LV2_OPTIONS_SUCCESS;
        if (!editor->setScale(scale))
            return LV2_OPTIONS_ERR_BAD_VALUE;
        const CRect& rect = editor->getEditorRect();
        if (resize != nullptr && editor->isOpened())
            resize->ui_resize(resize->handle, rect.right - rect.left, rect.bottom - rect.top);
        return LV2_OPTIONS_SUCCESS;
    }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        if (format != 0 || size != sizeof(float) || buffer == nullptr || editor == nullptr)
            return;
        const float value = *static_cast<const float*>(buffer);
        if (lv2ports::isParameterPort(port)) {
            values[lv2ports::parameterOfPort(port)] = value;
            editor->setParameter(lv2ports::parameterOfPort(port), value);
        } else if (lv2ports::isMeterPort(port)) {
            const int32_t number = lv2ports::meterNumberOfPort(port);
            editor->setParameter(number, lv2ports::meterValueOfPort(meterInfo(number), value));
        }
    }

    // 0 while the panel is open; 1 tells the host the UI has closed: its
    // window went with the host's parent window, or cleanup is pending.
    int idle() {
        if (cleanupRequested || editor == nullptr || !editor->isOpened() || editor->getFrame() == nullptr ||
            x11::windowGone(*editor->getFrame()))
            return 1;
        editor->idle();
        if (cleanupRequested || !editor->isOpened() || editor->getFrame() == nullptr ||
            x11::windowGone(*editor->getFrame()))
            return 1;
        return 0;
    }

    // --- PanelController
    float parameterValue(int32_t index) override {
        return index >= 0 && index < kNumParams ? values[index] : 0.0f;
    }
    void beginEdit(int32_t index) override { touchPort(index, true); }
    void endEdit(int32_t index) override { touchPort(index, false); }
    void changeParameter(int32_t index, float value) override {
        if (index < 0 || index >= kNumParams || cleanupRequested)
            return;
        values[index] = value;
        write(hostController, lv2ports::kFirstParameter + uint32_t(index), sizeof value, 0, &value);
        // Every control of the parameter shows the new value, as when the
        // value comes back from the plug-in.
        if (editor != nullptr)
            editor->setParameter(index, value);
    }

  private:
    // The ui:scaleFactor among `list` (ended by a null key), as a float or a
    // double; false when there is none or it is not a positive number.
    bool scaleFrom(const LV2_Options_Option* list, double& scale) const {
        if (scaleFactorKey == 0)
            return false;
        for (const LV2_Options_Option* o = list; o != nullptr && o->key != 0; ++o) {
            if (o->key != scaleFactorKey || o->value == nullptr)
                continue;
            double value = 0.0;
            if (o->type == floatType && o->size == sizeof(float))
                value = *static_cast<const float*>(o->value);
            else if (o->type == doubleType && o->size == sizeof(double))
                value = *static_cast<const double*>(o->value);
            if (value > 0.0) {
                scale = value;
                return true;
            }
        }
        return false;
    }

    void touchPort(int32_t index, bool grabbed) {
        if (touch != nullptr && !cleanupRequested && index >= 0 && index < kNumParams)
            touch->touch(touch->handle, lv2ports::kFirstParameter + uint32_t(index), grabbed);
    }

    LV2UI_Write_Function write;
    LV2UI_Controller hostController;
    void* parent = nullptr;
    const LV2UI_Resize* resize = nullptr;
    const LV2UI_Touch* touch = nullptr;
    const LV2_URID_Map* map = nullptr;
    const LV2_Options_Option* options = nullptr; // valid during instantiate only
    LV2_URID scaleFactorKey = 0, floatType = 0, doubleType = 0;
    CEffectEditor* editor = nullptr;
    float values[kNumParams];
    int entries = 0; // host calls under way (UI thread)
    bool cleanupRequested = false;
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    if (pluginUri == nullptr || std::strcmp(pluginUri, lv2ports::kPluginUri) != 0 || write == nullptr ||
        widget == nullptr)
        return nullptr;
    Lv2Panel* panel = new (std::nothrow) Lv2Panel(write, controller, features);
    if (panel != nullptr && !panel->open(widget)) {
        delete panel;
        panel = nullptr;
    }
    return panel;
}

void cleanup(LV2UI_Handle handle) {
    auto* panel = static_cast<Lv2Panel*>(handle);
    if (panel->cleanupWhenLeft())
        delete panel;
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    auto* panel = static_cast<Lv2Panel*>(handle);
    panel->enter();
    panel->portEvent(port, size, format, buffer);
    if (panel->leave())
        delete panel;
}

int idle(LV2UI_Handle handle) {
    auto* panel = static_cast<Lv2Panel*>(handle);
    panel->enter();
    const int closed = panel->idle();
    if (panel->leave())
        delete panel;
    return closed;
}

const LV2UI_Idle_Interface kIdleInterface = {idle};

uint32_t getOptions(LV2_Handle, LV2_Options_Option*) {
    return LV2_OPTIONS_ERR_UNKNOWN;
}

uint32_t setOptions(LV2_Handle handle, const LV2_Options_Option* options) {
    auto* panel = static_cast<Lv2Panel*>(handle);
    panel->enter();
    const uint32_t status = panel->setOptions(options);
    if (panel->leave())
        delete panel;
    return status;
}

const LV2_Options_Interface kOptionsInterface = {getOptions, setOptions};

const void* extensionData(const char* uri) {
    if (uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &kIdleInterface;
    if (uri != nullptr && std::strcmp(uri, LV2_OPTIONS__interface) == 0)
        return &kOptionsInterface;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {lv2ports::kUiUri, instantiate, cleanup, portEvent, extensionData};

} // namespace

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}
