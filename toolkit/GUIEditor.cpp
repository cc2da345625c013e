#include "toolkit/GUIEditor.h"

#include "toolkit/clock.h"

GUIEditor::GUIEditor() {
    lastTicks = getTicks();
}

GUIEditor::~GUIEditor() {
    stopSelfIdle();
    if (frame)
        frame->close();
    frame = nullptr;
}

bool GUIEditor::open(void* parent) {
    parentWindow = parent;
    return true;
}

void GUIEditor::close() {
    stopSelfIdle();
    // Taken out first: a close from inside the frame's own event handling
    // leaves the frame to end itself once that handling returns.
    CFrame* closed = frame;
    frame = nullptr;
    if (closed)
        closed->close();
    parentWindow = nullptr;
}

void GUIEditor::idle() {
    struct HostIdle {
        GUIEditor& editor;
        explicit HostIdle(GUIEditor& e) : editor(e) { editor.lastHostIdle.store(editor.getTicks()); }
        ~HostIdle() { editor.lastHostIdle.store(editor.getTicks()); }
    } noted(*this);
    // A fallback pass under way (a drag loop it started) does the work: on
    // another thread it holds the turn, on this one it is marked.
    toolkit::TurnTaken mine(turn);
    if (!mine.owns() || selfPassRunning.load())
        return;
    selfDriving.store(false);
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } running(hostIdleDepth);
    idlePass();
}

void GUIEditor::idlePass() {
    toolkitIdle();
}

void GUIEditor::toolkitIdle() {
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

void GUIEditor::setParameter(int32_t, float) {}

void GUIEditor::beginEdit(int32_t) {}

void GUIEditor::endEdit(int32_t) {}

void GUIEditor::doIdleStuff() {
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
    idlePass();
    // The editor's idle skipped the toolkit's repaint while the hook ran.
    if (frame)
        frame->idle();
}

uint32_t GUIEditor::getTicks() const {
    return toolkit::ticks();
}

// ------------------------------------------------------------ the fallback

void GUIEditor::startSelfIdle() {
    if (!selfIdleAllowed || frame == nullptr || frame->getBackend() == nullptr)
        return;
    lastHostIdle.store(getTicks());
    frame->getBackend()->startSelfIdle(*this);
}

void GUIEditor::stopSelfIdle() {
    if (frame != nullptr && frame->getBackend() != nullptr)
        frame->getBackend()->stopSelfIdle();
    // A pass of a fallback stopped from inside it (the frame closed in a
    // host callback) may still be finishing on its thread; wait for it by
    // taking the turn, which on that very thread is at once.
    if (selfPassRunning.load())
        turn.waitUntilFree();
    selfDriving.store(false);
}

uint32_t GUIEditor::hostIdleRest() const {
    const uint32_t quiet = getTicks() - lastHostIdle.load();
    return quiet >= kHostIdleTimeout ? 0 : kHostIdleTimeout - quiet;
}

SelfIdleClient::Next GUIEditor::selfIdle() {
    Next next;
    next.wait = hostIdleRest();
    if (next.wait > 0 || frame == nullptr) {
        selfDriving.store(false);
        next.wait = next.wait > 0 ? next.wait : kHostIdleTimeout;
        return next;
    }
    toolkit::TurnTaken mine(turn);
    if (!mine.owns() || hostIdleDepth > 0) {
        selfDriving.store(false); // a host idle call is under way, here or on another thread
        next.wait = kHostIdleTimeout;
        return next;
    }
    if (selfPassRunning.load()) {
        next.wait = kSelfIdlePace; // called from inside a pass of its own
        return next;
    }
    // The pass counts as a call into the plug-in: a host that closes the
    // plug-in from a callback made in it has it ended when the pass is
    // over, not under its feet (the adapter decides).
    SelfPassOwner* const owner = selfPassOwner;
    if (owner)
        owner->selfPassBegins();
    selfPassRunning.store(true);
    selfDriving.store(true);
    try {
        idlePass();
    } catch (...) {
        // The editor reports its own failures; nothing may end the fallback
        // with its pass still marked as running.
    }
    next.driving = true;
    next.wait = kSelfIdlePace;
    const bool closedInPass = owner && owner->selfPassEnds();
    selfPassRunning.store(false);
    mine.release(); // the editor may be closed and destroyed from now on
    if (closedInPass)
        owner->endAfterSelfPass(); // may end this editor: nothing of it is touched after
    return next;
}
