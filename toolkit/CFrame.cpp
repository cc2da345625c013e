#include "toolkit/CFrame.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CControl.h"
#include "toolkit/GUIEditor.h"

CFrame::CFrame(const CRect& frameSize, void* parent, GUIEditor* ownerEditor)
    : size(0, 0, frameSize.normalized().width(), frameSize.normalized().height()), parentWindow(parent),
      editor(ownerEditor) {
    openBackend(toolkit::frameBackendFactory());
}

CFrame::CFrame(const CRect& frameSize, void* parent, GUIEditor* ownerEditor, FrameBackendFactory factory)
    : size(0, 0, frameSize.normalized().width(), frameSize.normalized().height()), parentWindow(parent),
      editor(ownerEditor) {
    openBackend(factory);
}

void CFrame::openBackend(FrameBackendFactory factory) {
    if (factory)
        backend = factory(*this, parentWindow, size.width(), size.height());
    if (backend)
        context = std::make_unique<CDrawContext>(this, backend->framebuffer());
}

CFrame::~CFrame() {
    removeAll();
    if (background)
        background->forget();
    context.reset();
    backend.reset();
}

void CFrame::close() {
    if (closing)
        return;
    closing = true;
    editor = nullptr;
    if (handlingDepth == 0)
        delete this;
}

void CFrame::leave() {
    if (--handlingDepth == 0 && closing)
        delete this;
}

void CFrame::setBackground(CBitmap* bitmap) {
    if (bitmap)
        bitmap->remember();
    if (background)
        background->forget();
    background = bitmap;
    needsFullRedraw = true;
}

void CFrame::addView(CControl* control) {
    if (control == nullptr)
        return;
    control->setFrame(this);
    // The pointer finds a control only where it is on the panel: a control
    // that reaches past the frame's edge is mouseable inside the frame only.
    control->setMouseableArea(control->getMouseableArea().intersect(size));
    control->setDirty(true);
    views.push_back(control);
}

void CFrame::removeAll() {
    // Taken out first, so that nothing reaches a control being destroyed.
    std::vector<CControl*> doomed;
    doomed.swap(views);
    for (CControl* c : doomed)
        delete c;
}

CControl* CFrame::getView(int32_t index) const {
    return index >= 0 && index < int32_t(views.size()) ? views[size_t(index)] : nullptr;
}

CControl* CFrame::getViewAt(CPoint where) const {
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        if ((*it)->getMouseEnabled() && (*it)->getMouseableArea().pointInside(where))
            return *it;
    }
    return nullptr;
}

void CFrame::draw() {
    if (!context || closing)
        return;
    context->resetClipRect();
    if (background)
        context->drawBitmap(background, size);
    else
        context->fillRect(size, kBlackCColor);
    for (CControl* c : views) {
        context->setClipRect(c->getSize().normalized());
        c->draw(context.get());
        c->markDrawn();
    }
    context->resetClipRect();
    needsFullRedraw = false;
    flush();
}

void CFrame::idle() {
    if (!context || closing)
        return;
    if (needsFullRedraw) {
        draw();
        return;
    }
    for (CControl* c : views) {
        if (c->isDirty())
            drawControl(c, context.get());
    }
    flush();
}

void CFrame::drawControl(CControl* control, CDrawContext* drawContext) {
    if (control == nullptr)
        return;
    CDrawContext* ctx = drawContext ? drawContext : context.get();
    if (ctx == nullptr)
        return;
    const CRect saved = ctx->getClipRect();
    const CRect area = control->getSize().normalized();
    ctx->setClipRect(area);
    if (control->isTransparent() && background && ctx == context.get())
        ctx->drawBitmap(background, area, area.topLeft());
    control->draw(ctx);
    control->markDrawn();
    ctx->setClipRect(saved);
}

void CFrame::flush() {
    if (!context || !backend || closing)
        return;
    const CRect damage = context->takeDamage();
    if (!damage.isEmpty())
        backend->present(damage);
}

void CFrame::onMouseDown(CPoint where) {
    if (!context || closing)
        return;
    enter();
    if (CControl* c = getViewAt(where))
        c->mouse(context.get(), where);
    flush();
    leave(); // last: the frame may be gone after it
}

void CFrame::onExpose(const CRect& area) {
    if (!context || !backend || closing)
        return;
    idle();
    const CRect r = area.intersect(size);
    if (!r.isEmpty())
        backend->present(r);
}

int32_t CFrame::getCurrentMouseButtons() const {
    return backend ? backend->mouseButtons() : 0;
}

CPoint CFrame::getCurrentMouseLocation() const {
    return backend ? backend->pointerPosition() : CPoint{};
}

CPoint CFrame::getPointerScreenPosition() const {
    return backend ? backend->pointerScreenPosition() : CPoint{};
}

void CFrame::movePointerBy(int32_t dx, int32_t dy) {
    if (backend)
        backend->movePointerBy(dx, dy);
}

void CFrame::setPointerScreenPosition(CPoint where) {
    if (backend)
        backend->setPointerScreenPosition(where);
}

void CFrame::setPointerVisible(bool visible) {
    if (backend)
        backend->setPointerVisible(visible);
}

void CFrame::setCursor(CCursorType cursor) {
    if (backend)
        backend->setCursor(cursor);
}

bool CFrame::isKeyDown(int32_t virtualKey) const {
    return backend && backend->isKeyDown(virtualKey);
}

bool CFrame::hasKeyboardFocus() const {
    return backend && backend->hasKeyboardFocus();
}

void CFrame::beginEdit(int32_t tag) {
    if (editor)
        editor->beginEdit(tag);
}

void CFrame::endEdit(int32_t tag) {
    if (editor)
        editor->endEdit(tag);
}

void CFrame::doIdleStuff() {
    if (closing)
        return;
    if (editor)
        editor->doIdleStuff();
    else
        processEvents();
}

void CFrame::processEvents() {
    if (closing)
        return;
    flush();
    if (!backend)
        return;
    enter();
    backend->processEvents();
    leave(); // last: the frame may be gone after it
}
