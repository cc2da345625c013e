#include "toolkit/AEffGUIEditor.h"

#include "toolkit/clock.h"

AEffGUIEditor::AEffGUIEditor(AudioEffect* owner) : AEffEditor(owner) {
    if (effect)
        effect->setEditor(this);
    lastTicks = getTicks();
}

AEffGUIEditor::~AEffGUIEditor() {
    if (frame)
        frame->close();
    frame = nullptr;
}

bool AEffGUIEditor::getRect(ERect** outRect) {
    if (outRect)
        *outRect = &rect;
    return true;
}

bool AEffGUIEditor::open(void* parentWindow) {
    AEffEditor::open(parentWindow);
    return true;
}

void AEffGUIEditor::close() {
    // Taken out first: a close from inside the frame's own event handling
    // leaves the frame to end itself once that handling returns.
    CFrame* closed = frame;
    frame = nullptr;
    if (closed)
        closed->close();
    AEffEditor::close();
}

void AEffGUIEditor::idle() {
    if (inIdleStuff)
        return;
    if (updateFlag.load(std::memory_order_relaxed))
        updateFlag.store(false, std::memory_order_relaxed);
    if (frame)
        frame->processEvents();
    // The host may have closed the panel from inside an event (frame null) or
    // even opened a new one.
    if (frame)
        frame->idle();
}

void AEffGUIEditor::setParameter(VstInt32, float) {}

void AEffGUIEditor::beginEdit(VstInt32 index) {
    if (effect)
        effect->beginEdit(index);
}

void AEffGUIEditor::endEdit(VstInt32 index) {
    if (effect)
        effect->endEdit(index);
}

void AEffGUIEditor::doIdleStuff() {
    if (frame)
        frame->processEvents();
    if (inIdleStuff)
        return;
    const uint32_t now = getTicks();
    // Unsigned difference: correct across the clock's wrap at 2^32.
    if (now - lastTicks < kIdleRate)
        return;
    lastTicks = now;
    struct HookRunning {
        bool& flag;
        explicit HookRunning(bool& f) : flag(f) { flag = true; }
        ~HookRunning() { flag = false; }
    } running(inIdleStuff);
    idle();
    // The editor's idle skipped the toolkit's repaint while the hook ran.
    if (frame)
        frame->idle();
}

uint32_t AEffGUIEditor::getTicks() const { return toolkit::ticks(); }
