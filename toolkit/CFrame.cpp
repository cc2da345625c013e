#include "toolkit/CFrame.h"

#include "toolkit/CBitmap.h"
#include "toolkit/CControl.h"
#include "toolkit/GUIEditor.h"
#include "toolkit/scale.h"

#include <algorithm>
#include <cmath>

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

CFrame::CFrame(const CRect& frameSize, void* parent, GUIEditor* ownerEditor, FrameBackendFactory factory,
               double scale)
    : size(0, 0, frameSize.normalized().width(), frameSize.normalized().height()), parentWindow(parent),
      editor(ownerEditor) {
    windowScale = toolkit::normalizeScale(scale);
    openBackend(factory);
}

void CFrame::openBackend(FrameBackendFactory factory) {
    drawScale = windowScale > 1.0 ? 2 : 1;
    windowWidth = toolkit::scaledLength(size.width(), windowScale);
    windowHeight = toolkit::scaledLength(size.height(), windowScale);
    if (factory)
        backend = factory(*this, parentWindow, windowWidth, windowHeight);
    if (!backend)
        return;
    if (windowScale == double(drawScale)) {
        context = std::make_unique<CDrawContext>(this, backend->framebuffer(), drawScale);
        return;
    }
    const int32_t w = size.width() * drawScale, h = size.height() * drawScale;
    canvas.assign(static_cast<size_t>(w) * h, 0u);
    context = std::make_unique<CDrawContext>(this, PixelBuffer{canvas.data(), w, h, w}, drawScale);
}

CPoint CFrame::toPanel(CPoint p) const {
    if (windowScale == 1.0)
        return p;
    return {static_cast<int32_t>(std::floor(p.x / windowScale)),
            static_cast<int32_t>(std::floor(p.y / windowScale))};
}

void CFrame::present(const CRect& damage) {
    if (canvas.empty()) {
        backend->present(damage);
        return;
    }
    // The window pixels the damaged drawing reaches, each the area average
    // of the drawing under it: window pixel X covers drawing pixels
    // [X k, (X + 1) k) with k = drawScale / windowScale (between 1 and 2),
    // the pixels at either end by the part of them it covers.
    const double k = drawScale / windowScale;
    const PixelBuffer out = backend->framebuffer();
    const int32_t cw = size.width() * drawScale, ch = size.height() * drawScale;
    const CRect area =
        CRect(int32_t(std::floor(damage.left / k)), int32_t(std::floor(damage.top / k)),
              int32_t(std::ceil(damage.right / k)), int32_t(std::ceil(damage.bottom / k)))
            .intersect({0, 0, std::min(out.width, windowWidth), std::min(out.height, windowHeight)});
    if (area.isEmpty())
        return;
    for (int32_t Y = area.top; Y < area.bottom; ++Y) {
        const double y0 = Y * k, y1 = std::min((Y + 1) * k, double(ch));
        uint32_t* row = out.row(Y);
        for (int32_t X = area.left; X < area.right; ++X) {
            const double x0 = X * k, x1 = std::min((X + 1) * k, double(cw));
            double r = 0, g = 0, b = 0, weight = 0;
            for (int32_t y = int32_t(y0); y < int32_t(std::ceil(y1)); ++y) {
                const double wy = std::min(y1, y + 1.0) - std::max(y0, double(y));
                const uint32_t* from = canvas.data() + static_cast<size_t>(y) * cw;
                for (int32_t x = int32_t(x0); x < int32_t(std::ceil(x1)); ++x) {
                    const double w = wy * (std::min(x1, x + 1.0) - std::max(x0, double(x)));
                    const uint32_t p = from[x];
                    r += w * ((p >> 16) & 0xFF);
                    g += w * ((p >> 8) & 0xFF);
                    b += w * (p & 0xFF);
                    weight += w;
                }
            }
            if (weight > 0)
                row[X] = (uint32_t(r / weight + 0.5) << 16) | (uint32_t(g / weight + 0.5) << 8) |
                         uint32_t(b / weight + 0.5);
        }
    }
    backend->present(area);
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
        present(damage);
}

void CFrame::onMouseDown(CPoint where) {
    if (!context || closing)
        return;
    enter();
    pressInWindow = where;
    const CPoint at = toPanel(where);
    if (CControl* c = getViewAt(at))
        c->mouse(context.get(), at);
    flush();
    leave(); // last: the frame may be gone after it
}

void CFrame::onExpose(const CRect& area) {
    if (!context || !backend || closing)
        return;
    idle();
    const CRect r = area.intersect({0, 0, windowWidth, windowHeight});
    if (!r.isEmpty())
        backend->present(r);
}

int32_t CFrame::getCurrentMouseButtons() const {
    return backend ? backend->mouseButtons() : 0;
}

CPoint CFrame::getCurrentMouseLocation() const {
    return backend ? toPanel(backend->pointerPosition()) : CPoint{};
}

CPoint CFrame::getPointerInWindow() const {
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
