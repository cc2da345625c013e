/*
 * Runs a panel's window: it owns the controls, the draw context and the platform backend, and
 * moves pixels out and input in. Controls paint into the context; the damage they leave is
 * gathered in window pixels and flush hands it to the backend. When the window scale is 1 or 2 the
 * context draws straight into the backend's framebuffer, otherwise into a canvas that is averaged
 * down to the window. Pointer positions come in as window pixels and are converted to panel pixels
 * for the controls. A frame is ended with close, which puts off the deletion while an event is
 * being handled.
 */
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
    // Must be set before openBackend, which derives the drawing scale, the window size and the
    // choice of buffer from it.
    windowScale = toolkit::normalizeScale(scale);
    openBackend(factory);
}

// Without a factory or a backend the context stays null, and drawing, idling and mouse presses
// then do nothing. At scale 1.5 a 400 x 300 panel is drawn on an 800 x 600 canvas and reduced from
// there.
void CFrame::openBackend(FrameBackendFactory factory) {
    drawScale = windowScale > 1.0 ? 2 : 1;
    windowWidth = toolkit::scaledLength(size.width(), windowScale);
    windowHeight = toolkit::scaledLength(size.height(), windowScale);
    if (factory)
        backend = factory(*this, parentWindow, windowWidth, windowHeight);
    if (!backend)
        return;
    // In this case canvas stays empty, and idle and takeDrawnDamage use canvas.empty() to tell
    // that no reduction is needed.
    if (windowScale == double(drawScale)) {
        context = std::make_unique<CDrawContext>(this, backend->framebuffer(), drawScale);
        return;
    }
    const int32_t w = size.width() * drawScale, h = size.height() * drawScale;
    canvas.assign(static_cast<size_t>(w) * h, 0u);
    // The context keeps a raw pointer into canvas, so canvas must not be resized while this
    // context is in use.
    context = std::make_unique<CDrawContext>(this, PixelBuffer{canvas.data(), w, h, w}, drawScale);
    buildReductionTaps();
}

CPoint CFrame::toPanel(CPoint p) const {
    if (windowScale == 1.0)
        return p;
    // Rounding down, not towards zero, keeps points outside the panel outside: at scale 1.5,
    // window x 4 gives 2 and window x -1 gives -1, not 0.
    return {static_cast<int32_t>(std::floor(p.x / windowScale)),
            static_cast<int32_t>(std::floor(p.y / windowScale))};
}

void CFrame::buildReductionTaps() {
    // Window pixel X covers drawing pixels [X k, (X + 1) k), k = drawScale /
    // windowScale (between 1 and 2): at most three drawing pixels, each
    // weighted by the part of it covered.
    const double k = drawScale / windowScale;
    // At window scale 1.5, k is 1.333: window pixel 0 covers 0 to 1.333 and gets weights 0.75 and
    // 0.25; pixel 1 covers 1.333 to 2.667, starts at drawing pixel 1 and gets 0.5 and 0.5.
    auto build = [k](int32_t windowLength, int32_t drawLength, std::vector<Tap>& taps) {
        taps.assign(static_cast<size_t>(windowLength), Tap{});
        for (int32_t X = 0; X < windowLength; ++X) {
            const double x0 = X * k, x1 = std::min((X + 1) * k, double(drawLength));
            Tap& t = taps[static_cast<size_t>(X)];
            t.first = std::min(int32_t(x0), drawLength - 1);
            double total = 0;
            for (int32_t i = 0; i < 3; ++i) {
                const int32_t x = t.first + i;
                // A tap past the end of the drawing gets weight 0, and reduceIntoWindow relies on
                // that to avoid reading outside the canvas.
                const double w =
                    x < drawLength ? std::max(0.0, std::min(x1, x + 1.0) - std::max(x0, double(x))) : 0.0;
                t.weight[i] = float(w);
                total += w;
            }
            for (float& w : t.weight)
                w = total > 0 ? float(w / total) : 0.0f;
        }
    };
    build(windowWidth, size.width() * drawScale, columnTaps);
    build(windowHeight, size.height() * drawScale, rowTaps);
}

CRect CFrame::reduceIntoWindow(const CRect& damage) {
    // The window pixels the damaged drawing reaches, each the area average
    // of the drawing under it (see buildReductionTaps).
    const double k = drawScale / windowScale;
    const PixelBuffer out = backend->framebuffer();
    const int32_t cw = size.width() * drawScale;
    // Rounded outwards, so window pixels only partly over the damage are redone too: at k = 1.333,
    // columns 2 to 5 become 1 to 4. The intersection keeps the indices within both the framebuffer
    // and the tap tables.
    const CRect area =
        CRect(int32_t(std::floor(damage.left / k)), int32_t(std::floor(damage.top / k)),
              int32_t(std::ceil(damage.right / k)), int32_t(std::ceil(damage.bottom / k)))
            .intersect({0, 0, std::min(out.width, windowWidth), std::min(out.height, windowHeight)});
    if (area.isEmpty())
        return {};
    for (int32_t Y = area.top; Y < area.bottom; ++Y) {
        const Tap& ty = rowTaps[static_cast<size_t>(Y)];
        uint32_t* row = out.row(Y);
        for (int32_t X = area.left; X < area.right; ++X) {
            const Tap& tx = columnTaps[static_cast<size_t>(X)];
            float r = 0, g = 0, b = 0;
            for (int32_t j = 0; j < 3; ++j) {
                if (ty.weight[j] == 0.0f)
                    continue;
                const uint32_t* from = canvas.data() + static_cast<size_t>(ty.first + j) * cw + tx.first;
                for (int32_t i = 0; i < 3; ++i) {
                    const float w = ty.weight[j] * tx.weight[i];
                    if (w == 0.0f)
                        continue;
                    const uint32_t p = from[i];
                    r += w * float((p >> 16) & 0xFF);
                    g += w * float((p >> 8) & 0xFF);
                    b += w * float(p & 0xFF);
                }
            }
            // The weights add up to 1, so adding 0.5 rounds each channel to the nearest value
            // without passing 255.
            row[X] = (uint32_t(r + 0.5f) << 16) | (uint32_t(g + 0.5f) << 8) | uint32_t(b + 0.5f);
        }
    }
    return area;
}

// Needs a context; the callers check for it. Without a canvas, buffer pixels are window pixels and
// the damage is used as it is.
void CFrame::takeDrawnDamage() {
    const CRect damage = context->takeDamage();
    if (damage.isEmpty())
        return;
    windowDamage = windowDamage.unite(canvas.empty() ? damage : reduceIntoWindow(damage));
}

// The controls go first, while context and backend still exist. The context goes before the
// backend because it may point into the backend's framebuffer.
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
    // From here on edits, idles and scale changes no longer reach the editor, even if the frame
    // lives on until the outermost leave.
    editor = nullptr;
    if (handlingDepth == 0)
        delete this;
}

void CFrame::leave() {
    if (--handlingDepth == 0 && closing)
        delete this;
}

void CFrame::setBackground(CBitmap* bitmap) {
    // The new reference is taken before the old one is given back, so setting the same bitmap
    // again cannot delete it.
    if (bitmap)
        bitmap->remember();
    if (background)
        background->forget();
    background = bitmap;
    needsFullRedraw = true;
}

// The frame takes ownership: removeAll deletes the control, so it must come from new and be added
// only once.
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
    // Searched from the last added to the first, because later controls are painted over earlier
    // ones.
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
    // The loop walks views directly, so a control's draw must not add or remove controls.
    for (CControl* c : views) {
        if (!c->isDirty())
            continue;
        drawControl(c, context.get());
        // Reduced control by control: the window takes only what changed,
        // not the rectangle around everything that did.
        if (!canvas.empty())
            takeDrawnDamage();
    }
    flush();
}

void CFrame::drawControl(CControl* control, CDrawContext* drawContext) {
    if (control == nullptr)
        return;
    CDrawContext* ctx = drawContext ? drawContext : context.get();
    if (ctx == nullptr)
        return;
    // The caller's clip is put back at the end, so a control may be drawn in the middle of other
    // drawing.
    const CRect saved = ctx->getClipRect();
    const CRect area = control->getSize().normalized();
    ctx->setClipRect(area);
    // Only the frame's own context gets the background. Its origin is the control's corner, so a
    // control at (30, 40) shows the bitmap from (30, 40), matching what draw paints.
    if (control->isTransparent() && background && ctx == context.get())
        ctx->drawBitmap(background, area, area.topLeft());
    control->draw(ctx);
    control->markDrawn();
    ctx->setClipRect(saved);
}

void CFrame::flush() {
    if (!context || !backend || closing)
        return;
    takeDrawnDamage();
    if (windowDamage.isEmpty())
        return;
    const CRect area = windowDamage;
    // Cleared before present, so a flush reached from inside it would not hand over the same area
    // again.
    windowDamage = {};
    backend->present(area);
}

void CFrame::onMouseDown(CPoint where) {
    if (!context || closing)
        return;
    // enter and leave bracket the control's handler: if it closes the frame, the deletion waits
    // for leave and the flush in between does nothing.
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
    // Pending changes are drawn first; the exposed area is then presented from the framebuffer
    // without repainting the controls.
    idle();
    const CRect r = area.intersect({0, 0, windowWidth, windowHeight});
    if (!r.isEmpty())
        backend->present(r);
}

// Only passes the scale on; the frame's own canvas, taps and window size stay as openBackend set
// them.
void CFrame::onWindowScaleChanged(double scale) {
    if (editor && backend && !closing)
        editor->windowScaleChanged(scale);
}

int32_t CFrame::getCurrentMouseButtons() const {
    return backend ? backend->mouseButtons() : 0;
}

CPoint CFrame::getCurrentMouseLocation() const {
    return backend ? toPanel(backend->pointerPosition()) : CPoint{};
}

// Not converted to panel pixels, so small moves are kept: at scale 1.5, window x 0 and 1 are both
// panel x 0.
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
    // Shows what is already drawn before handling events, which may close the frame.
    flush();
    if (!backend)
        return;
    enter();
    backend->processEvents();
    leave(); // last: the frame may be gone after it
}
