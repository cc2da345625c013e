#include "editor/CEffectEditor.h"

#include "contract/parameters.h"
#include "editor/control_factory.h"
#include "editor/panel_builder.h"
#include "editor/panel_scale.h"
#include "platform/platform.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CFrame.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>

namespace {

// The peak lights fall, and held arrow keys step, once per this many ms.
constexpr uint32_t kTickInterval = 100;

// Error texts are formatted into a buffer of this size.
constexpr size_t kMessageSize = 256;

// The text the error being handled carries, if it carries one.
bool currentErrorText(std::string& text) {
    try {
        throw;
    } catch (const std::exception& e) {
        text = e.what();
        return true;
    } catch (const char* s) {
        if (s == nullptr)
            return false;
        text = s;
        return true;
    } catch (...) {
        return false;
    }
}

const char* valueChangedStageName(int stage) {
    switch (stage) {
    case 0:
        return "start";
    case 1:
        return "before automated";
    case 2:
        return "before update";
    default:
        return "after single update";
    }
}

} // namespace

CEffectEditor::CEffectEditor(PanelController* panelController) : controller(panelController) {
    // Most hosts idle the panel through their format's own interfaces (LV2's
    // idle interface, CLAP's timers) and take its calls on their UI thread
    // only: no fallback of the panel's own unless the adapter asks for it.
    setSelfIdleAllowed(false);
    takePanelSize();
}

void CEffectEditor::takePanelSize() {
    // The bitmaps are decoded when the panel first opens (most instances
    // never show it); the size comes from the background's header alone and
    // is 0 x 0, like an empty bitmap's, when that bitmap is missing or damaged.
    int32_t width = 0, height = 0;
    if (!CBitmap::resourceSize(bitmapResourceId(kBitmapBackground), width, height))
        width = height = 0;
    panelWidth = width;
    panelHeight = height;
    width = toolkit::scaledLength(width, scale);
    height = toolkit::scaledLength(height, scale);
    rect = CRect(0, 0, width, height);
    previousHoveredIndex = -1;
    hoveredIndex = -1;
    lastTickTime = getTicks();
}

CEffectEditor::~CEffectEditor() {
    if (frame != nullptr)
        close();
    for (CBitmap*& b : bitmaps) {
        if (b)
            b->forget();
        b = nullptr;
    }
}

CEditorControl* CEffectEditor::makeControl(const LayoutRow& row) {
    return createControl(row, this, bitmaps);
}

CEditorControl* CEffectEditor::getControl(int row) const {
    return row >= 0 && row < kControlCount ? controls[row].load(std::memory_order_acquire) : nullptr;
}

CBitmap* CEffectEditor::getBitmap(int slot) const {
    return slot >= 1 && slot < kPanelBitmapSlots ? bitmaps[slot] : nullptr;
}

void CEffectEditor::showError(const char* text) {
    platform::showMessageBox("Error", text);
}

// ------------------------------------------------------------ open / close

void CEffectEditor::loadBitmaps() {
    // The decoded images are shared by every panel of the process; each slot
    // takes the one its scale needs.
    for (int n = 1; n < kPanelBitmapSlots; ++n) {
        if (bitmaps[n] == nullptr)
            bitmaps[n] = new CBitmap(CBitmap::Resources{bitmapResourceId(n, 1), bitmapResourceId(n, 2)});
        bitmaps[n]->useScale(scale);
    }
}

void CEffectEditor::unloadBitmaps() {
    for (CBitmap* b : bitmaps)
        if (b)
            b->unload();
}

bool CEffectEditor::open(void* parentWindow) {
    if (frame != nullptr)
        close(); // opened twice without a close: start afresh
    GUIEditor::open(parentWindow);
    // A missing or damaged bitmap loads empty, as it always did; only the
    // moment of decoding moved here.
    try {
        loadBitmaps();
    } catch (...) {
        destroyPanel();
        return false;
    }

    const CRect size(0, 0, panelWidth, panelHeight);
    try {
        frame = new CFrame(size, parentWindow, this, toolkit::frameBackendFactory(), scale);
    } catch (...) {
        frame = nullptr;
    }
    if (frame == nullptr || !frame->isOpen()) {
        destroyPanel();
        return false;
    }
    frame->setBackground(bitmaps[kBitmapBackground]);

    // One control per row, in table order. A row whose control cannot be made
    // (out of memory, or a kind that names no control) leaves no half-built
    // panel: everything made so far is destroyed and open answers false.
    bool built = false;
    try {
        PanelBuild build;
        build.make = [this](const LayoutRow& row) { return makeControl(row); };
        build.firstValue = [this](const LayoutRow& row) {
            const int32_t tag = rowPlace(row).tag;
            if (tag < 0)
                return firstValueOf(row);
            return controller ? controller->parameterValue(tag) : 0.0f;
        };
        build.added = [this](int r, CEditorControl* made) {
            controls[r].store(made, std::memory_order_release);
        };
        built = buildPanelControls(*frame, build);
    } catch (...) {
        built = false;
    }
    if (!built) {
        destroyPanel();
        return false;
    }
    opened.store(true);
    // For hosts that never idle the editor, the backend drives it.
    startSelfIdle();
    return true;
}

bool CEffectEditor::setScale(double factor) {
    const double wanted = panelScale(factor);
    if (wanted == scale && !scaleChangePending)
        return true;
    scale = wanted;
    const int32_t hovered = hoveredIndex, previous = previousHoveredIndex;
    takePanelSize();
    hoveredIndex = hovered;
    previousHoveredIndex = previous;
    if (frame == nullptr || !isOpened())
        return true; // the next open uses it
    if (frame->isDragActive()) {
        scaleChangePending = true; // the idle after the drag rebuilds
        return true;
    }
    return rebuildAtScale();
}

bool CEffectEditor::rebuildAtScale() {
    scaleChangePending = false;
    // The controls' values come back: parameters from the controller as at
    // any open, the meters and lights as they were read last.
    float meterValues[kControlCount];
    for (int r = 0; r < kControlCount; ++r) {
        const CEditorControl* c = getControl(r);
        meterValues[r] = c ? c->getValue() : firstValueOf(kLayoutRows[r]);
    }
    void* parentWindow = frame->getParentWindow();
    close();
    if (!open(parentWindow))
        return false;
    for (int r = kFirstMeterRow; r < kControlCount; ++r)
        if (CEditorControl* c = getControl(r))
            c->setValue(meterValues[r]);
    return true;
}

void CEffectEditor::close() {
    // The fallback first: nothing of its may run once the panel goes.
    stopSelfIdle();
    opened.store(false);
    // A setParameter that saw the editor open may still be setting values;
    // the controls are destroyed only once it has left them.
    while (fanOutsRunning.load() != 0)
        std::this_thread::yield();
    destroyPanel();
    // A new panel starts with nothing hovered.
    previousHoveredIndex = -1;
    hoveredIndex = -1;
}

void CEffectEditor::destroyPanel() {
    for (auto& c : controls)
        c.store(nullptr, std::memory_order_release);
    GUIEditor::close(); // destroys the frame with every control it holds
    // A closed panel holds no pixels: the last panel of the process to close
    // frees them.
    unloadBitmaps();
}

// ------------------------------------------------------------ values

void CEffectEditor::setParameter(int32_t index, float value) {
    // A closed editor (the usual case for the meter values of every block)
    // has nothing to update; the check below is the one that counts.
    if (!opened.load(std::memory_order_relaxed))
        return;
    // Announce the fan-out before looking at `opened`: close() clears
    // `opened` before it waits for the count, so either this call sees the
    // editor closed, or close() sees this call and waits for it.
    fanOutsRunning.fetch_add(1);
    try {
        if (opened.load()) {
            for (const int16_t r : rowsWithTag(index)) {
                if (CEditorControl* c = controls[r].load(std::memory_order_acquire))
                    c->setValue(value);
            }
            setUpdateFlag();
        }
    } catch (...) {
        char text[kMessageSize];
        std::snprintf(text, sizeof text,
                      "CEffect::setParameter function!\nDEBUG INFO: %d\nID: %d\nValue: %2.5f\n", 2,
                      static_cast<int>(index), static_cast<double>(value));
        showError(text);
        setUpdateFlag();
    }
    fanOutsRunning.fetch_sub(1);
}

void CEffectEditor::valueChanged(CDrawContext* context, CControl* control) {
    int stage = 0;
    float value = 0.0f;
    int32_t tag = 0;
    try {
        value = control->getValue();
        tag = control->getTag();
        if (tag < 0) {
            setParameter(tag, value);
        } else if (tag < kNumParams && controller != nullptr) {
            stage = 1;
            controller->changeParameter(tag, value);
        }
        if (context != nullptr) {
            for (const int16_t r : rowsWithTag(tag)) {
                stage = 3;
                if (CEditorControl* c = controls[r].load(std::memory_order_acquire))
                    c->update(context);
            }
        }
    } catch (...) {
        char text[kMessageSize];
        std::snprintf(text, sizeof text,
                      "CEffectEditor::valueChanged function!\nDEBUG INFO: %d:%d\nTag: %d\nValue: %2.5f\n%s",
                      stage, isOpened() ? 1 : 0, static_cast<int>(tag), static_cast<double>(value),
                      valueChangedStageName(stage));
        showError(text);
    }
}

void CEffectEditor::beginEdit(int32_t index) {
    if (controller)
        controller->beginEdit(index);
}

void CEffectEditor::endEdit(int32_t index) {
    if (controller)
        controller->endEdit(index);
}

// ------------------------------------------------------------ idle

void CEffectEditor::idlePass() {
    // The host idles only an open editor; anything else is ignored.
    if (!isOpened() || frame == nullptr)
        return;
    if (scaleChangePending && !frame->isDragActive()) {
        rebuildAtScale();
        return;
    }
    try {
        const bool tickPass = takeTick();
        // Focus: the frame's window, its outer window or the host's window.
        const bool focus = frame->hasKeyboardFocus();
        // The hover search is left alone while a drag holds a hovered control.
        if (!(frame->isDragActive() && hoveredIndex >= 0))
            searchHover(focus);
        if (tickPass)
            tickControls();
        repaint();
        if (tickPass && focus && hoveredIndex >= 0 && isOpened() && frame != nullptr)
            pollArrowKeys();
    } catch (...) {
        showCaughtError("Oh No! Error in idle key() function XXX!");
    }
}

bool CEffectEditor::takeTick() {
    // Unsigned difference: right across the clock's wrap.
    const uint32_t now = getTicks();
    if (now - lastTickTime < kTickInterval)
        return false;
    lastTickTime = now;
    return true;
}

void CEffectEditor::searchHover(bool focus) {
    const CPoint where = frame->getCurrentMouseLocation();
    previousHoveredIndex = hoveredIndex;
    hoveredIndex = controlAt(where);
    if (hoveredIndex == previousHoveredIndex && (focus || hoveredIndex == -1))
        return;
    if (previousHoveredIndex >= 0) {
        if (CEditorControl* left = getControl(previousHoveredIndex)) {
            left->hoverLeave();
            for (const int16_t r : rowsWithTag(left->getTag()))
                if (CEditorControl* c = getControl(r))
                    c->highlightOff();
        }
    }
    if (hoveredIndex < 0)
        return;
    if (!focus) {
        hoveredIndex = -1; // without the focus nothing is entered
        return;
    }
    CEditorControl* entered = getControl(hoveredIndex);
    entered->hoverEnter();
    for (const int16_t r : rowsWithTag(entered->getTag()))
        if (CEditorControl* c = getControl(r))
            c->highlightOn();
}

int32_t CEffectEditor::controlAt(CPoint where) const {
    // Only the panel itself is searched: the part of a control that reaches
    // beyond the panel's edge is never found.
    if (!frame->getSize().pointInside(where))
        return -1;
    for (int r = 0; r < kControlCount; ++r) {
        const CEditorControl* c = getControl(r);
        if (c && c->getMouseableArea().containsWithEdges(where))
            return r;
    }
    return -1;
}

void CEffectEditor::tickControls() {
    for (int r = 0; r < kControlCount; ++r) {
        CEditorControl* c = getControl(r);
        if (c && c->getWantsTick())
            c->tick();
    }
}

void CEffectEditor::repaint() {
    // The toolkit's idle: repaints what changed, handles window events.
    try {
        toolkitIdle();
    } catch (...) {
        showCaughtError("Oh No! Error in AEffGUIEditor::idle() function!");
    }
}

void CEffectEditor::pollArrowKeys() {
    // Arrow keys held over the hovered control, once per tick.
    try {
        const bool left = frame->isKeyDown(kKeyLeft);
        const bool right = frame->isKeyDown(kKeyRight);
        const bool up = frame->isKeyDown(kKeyUp);
        const bool down = frame->isKeyDown(kKeyDown);
        if (CEditorControl* c = getControl(hoveredIndex)) {
            if (left)
                c->arrowKey(kKeyLeft);
            if (right)
                c->arrowKey(kKeyRight);
            if (up)
                c->arrowKey(kKeyUp);
            if (down)
                c->arrowKey(kKeyDown);
        }
    } catch (...) {
        std::string carried;
        if (currentErrorText(carried)) {
            showError("Oh No! Error in idle key() function!");
            showError(carried.c_str());
        } else {
            char text[kMessageSize];
            std::snprintf(text, sizeof text, "Oh No! Error in idle key() function!\nControl: %d\n",
                          static_cast<int>(hoveredIndex));
            showError(text);
        }
    }
}

void CEffectEditor::showCaughtError(const char* text) {
    std::string carried;
    const bool hasText = currentErrorText(carried);
    showError(text);
    if (hasText)
        showError(carried.c_str());
}
