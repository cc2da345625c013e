// The toolkit through its headless backend: bitmaps read from packed DIBs,
// the software drawing, the frame's repaint of what changed, the idle hook's
// pacing and the begin/end edit path to the host.
#include "tests/toolkit/headless_fixture.h"
#include "toolkit/CBitmap.h"
#include "toolkit/CDrawContext.h"
#include "toolkit/font.h"
#include "toolkit/turn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace bench;

namespace {

// A packed DIB: 40-byte header, optional palette, rows padded to 4 bytes.
std::vector<unsigned char> makeDib(int32_t w, int32_t h, uint16_t bits, const std::vector<uint32_t>& palette,
                                   const std::vector<unsigned char>& rows) {
    std::vector<unsigned char> d(40, 0);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + i] = (unsigned char)(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(w));
    put32(8, uint32_t(h));
    d[12] = 1;
    d[14] = (unsigned char)bits;
    put32(32, uint32_t(palette.size()));
    for (uint32_t c : palette)
        for (int i = 0; i < 4; ++i)
            d.push_back((unsigned char)(c >> (8 * i)));
    d.insert(d.end(), rows.begin(), rows.end());
    return d;
}

class ColourControl : public CControl {
  public:
    ColourControl(const CRect& r, uint32_t colour) : CControl(r), colour(colour) {}
    void draw(CDrawContext* context) override {
        context->fillRect(size, CColor::fromPixel(colour + uint32_t(getValue() * 100.0f)));
        ++draws;
        markDrawn();
    }
    uint32_t colour;
    int draws = 0;
};

} // namespace

TEST(Bitmap, ReadsBottomUpAndTopDown24BitRowsWithPadding) {
    // 3 x 2 pixels, 9 bytes a row padded to 12; stored bottom row first.
    std::vector<unsigned char> rows = {
        // bottom row: blue, green, red bytes
        0x01,
        0x02,
        0x03,
        0x04,
        0x05,
        0x06,
        0x07,
        0x08,
        0x09,
        0,
        0,
        0,
        // top row
        0x11,
        0x12,
        0x13,
        0x14,
        0x15,
        0x16,
        0x17,
        0x18,
        0x19,
        0,
        0,
        0,
    };
    auto dib = makeDib(3, 2, 24, {}, rows);
    CBitmap* b = new CBitmap(dib.data(), dib.size());
    ASSERT_TRUE(b->isLoaded());
    EXPECT_EQ(b->getWidth(), 3);
    EXPECT_EQ(b->getHeight(), 2);
    EXPECT_EQ(b->pixel(0, 0), 0x131211u);
    EXPECT_EQ(b->pixel(2, 0), 0x191817u);
    EXPECT_EQ(b->pixel(0, 1), 0x030201u);
    b->forget();

    // The same rows with a negative height are top-down.
    auto put = [](std::vector<unsigned char>& d, int32_t v) { std::memcpy(&d[8], &v, 4); };
    put(dib, -2);
    CBitmap* t = new CBitmap(dib.data(), dib.size());
    EXPECT_EQ(t->pixel(0, 0), 0x030201u);
    t->forget();
}

TEST(Bitmap, ReadsPalettedImagesAndRefusesShortOrStrangeData) {
    auto dib = makeDib(2, 1, 8, {0x00FF0000u, 0x0000FF00u}, {1, 0, 0, 0});
    CBitmap* b = new CBitmap(dib.data(), dib.size());
    EXPECT_EQ(b->pixel(0, 0), 0x00FF00u);
    EXPECT_EQ(b->pixel(1, 0), 0xFF0000u);
    b->forget();

    auto full = makeDib(4, 4, 24, {}, std::vector<unsigned char>(48, 0x7F));
    for (size_t cut : {size_t(0), size_t(39), full.size() - 1}) {
        CBitmap* s = new CBitmap(full.data(), cut);
        EXPECT_FALSE(s->isLoaded()) << cut;
        s->forget();
    }
    auto compressed = full;
    compressed[16] = 1; // run-length encoded
    CBitmap* c = new CBitmap(compressed.data(), compressed.size());
    EXPECT_FALSE(c->isLoaded());
    c->forget();

    CBitmap* missing = new CBitmap(9999); // no such resource
    EXPECT_FALSE(missing->isLoaded());
    missing->forget();
}

TEST(Bitmap, SizeFromTheHeaderAloneIsTheSizeTheDecoderGives) {
    // The editor takes its size before any bitmap is decoded.
    for (int32_t id : {101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 9999}) {
        CBitmap* b = new CBitmap(id);
        int32_t w = -1, h = -1;
        const bool known = CBitmap::resourceSize(id, w, h);
        EXPECT_EQ(known, b->isLoaded()) << id;
        if (known) {
            EXPECT_EQ(w, b->getWidth()) << id;
            EXPECT_EQ(h, b->getHeight()) << id;
        }
        b->forget();
    }
}

// Bitmaps of one resource share one decoded image, freed with its last
// holder; a write goes to a copy of the writer's own.
TEST(Bitmap, ResourceImagesAreSharedAndFreedWithTheLastHolder) {
    const size_t before = toolkit::sharedBitmapBytes();
    CBitmap* a = new CBitmap(101);
    CBitmap* b = new CBitmap(101);
    EXPECT_EQ(toolkit::sharedBitmapBytes() - before, 619u * 206u * 4u);
    EXPECT_EQ(a->pixels().pixels, b->pixels().pixels);
    const uint32_t original = b->pixel(5, 5);
    a->setPixel(5, 5, original ^ 0xFFFFFFu);
    EXPECT_EQ(a->pixel(5, 5), original ^ 0xFFFFFFu);
    EXPECT_EQ(b->pixel(5, 5), original);
    EXPECT_NE(a->pixels().pixels, b->pixels().pixels);
    a->forget();
    EXPECT_EQ(toolkit::sharedBitmapBytes() - before, 619u * 206u * 4u); // b still holds it
    b->forget();
    EXPECT_EQ(toolkit::sharedBitmapBytes(), before);
}

// A panel bitmap decodes nothing until it is used, then holds the one image
// its scale needs: twice the resolution above scale 1 when there is such a
// resource of exactly twice the size, the panel-size one otherwise.
TEST(Bitmap, PanelBitmapHoldsOnlyTheImageItsScaleNeeds) {
    const size_t before = toolkit::sharedBitmapBytes();
    const size_t small = 19u * 589u * 4u, big = 4 * small;
    CBitmap* knob = new CBitmap(CBitmap::Resources{102, 202});
    EXPECT_FALSE(knob->isLoaded());
    EXPECT_EQ(knob->getWidth(), 19);
    EXPECT_EQ(knob->getHeight(), 589);
    EXPECT_EQ(toolkit::sharedBitmapBytes(), before);

    struct Case {
        double scale;
        int32_t imageScale;
        size_t bytes;
    };
    for (const Case c : {Case{1.0, 1, small}, Case{2.0, 2, big}, Case{1.5, 2, big}, Case{1.0, 1, small}}) {
        SCOPED_TRACE(c.scale);
        EXPECT_TRUE(knob->useScale(c.scale));
        EXPECT_EQ(knob->getImageScale(), c.imageScale);
        EXPECT_EQ(knob->pixels().width, 19 * c.imageScale);
        EXPECT_EQ(knob->pixels().height, 589 * c.imageScale);
        EXPECT_EQ(toolkit::sharedBitmapBytes() - before, c.bytes); // the other resolution was given back
        EXPECT_EQ(knob->getWidth(), 19);
    }
    knob->unload();
    EXPECT_FALSE(knob->isLoaded());
    EXPECT_EQ(knob->getImageScale(), 0);
    EXPECT_EQ(knob->getWidth(), 19);
    EXPECT_EQ(toolkit::sharedBitmapBytes(), before);
    knob->forget();

    // No large image, or one of the wrong size (the background's for the
    // knob): the panel-size image serves every scale.
    for (int32_t twice : {0, 9999, 201}) {
        CBitmap* b = new CBitmap(CBitmap::Resources{102, twice});
        EXPECT_TRUE(b->useScale(2.0)) << twice;
        EXPECT_EQ(b->getImageScale(), 1) << twice;
        b->forget();
    }
    CBitmap* missing = new CBitmap(CBitmap::Resources{9999, 202});
    EXPECT_FALSE(missing->useScale(1.0));
    EXPECT_EQ(missing->getWidth(), 0);
    missing->forget();
    EXPECT_EQ(toolkit::sharedBitmapBytes(), before);
}

TEST(DrawContext, FillsAndCopiesInsideTheClipAndTheSourceOnly) {
    std::vector<uint32_t> pixels(20 * 10, 0);
    PixelBuffer buffer{pixels.data(), 20, 10, 20};
    CDrawContext ctx(nullptr, buffer);
    ctx.fillRect({-5, -5, 3, 2}, CColor::fromPixel(0xABCDEF));
    EXPECT_EQ(buffer.at(0, 0), 0xABCDEFu);
    EXPECT_EQ(buffer.at(2, 1), 0xABCDEFu);
    EXPECT_EQ(buffer.at(3, 1), 0u);
    EXPECT_EQ(ctx.takeDamage(), CRect(0, 0, 3, 2));

    CBitmap* strip = makeStrip(4, 3, 2);
    ctx.setClipRect({10, 0, 12, 10});
    ctx.drawBitmap(strip, {9, 0, 13, 3}, {0, 3}); // frame 1, clipped to x 10..11
    EXPECT_EQ(buffer.at(9, 0), 0u);
    EXPECT_EQ(buffer.at(10, 0), stripColour(1));
    EXPECT_EQ(buffer.at(11, 2), stripColour(1));
    EXPECT_EQ(buffer.at(12, 0), 0u);
    ctx.resetClipRect();
    // A source point near the strip's end copies only what the strip holds.
    ctx.drawBitmap(strip, {0, 5, 4, 10}, {0, 3});
    EXPECT_EQ(buffer.at(0, 7), stripColour(1));
    EXPECT_EQ(buffer.at(0, 8), 0u);
    strip->forget();
}

TEST(DrawContext, DrawsAntiAliasedTextCentredInsideItsRectangle) {
    std::vector<uint32_t> pixels(40 * 12, 0x949494u);
    PixelBuffer buffer{pixels.data(), 40, 12, 40};
    CDrawContext ctx(nullptr, buffer);
    ctx.setFont(0, 10);
    ctx.setFontColor(kBlackCColor);
    const CRect box(5, 0, 35, 12);
    ctx.drawString("-48", box, kCenterText);

    int minX = 99, maxX = -1, minY = 99, maxY = -1, partial = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint32_t p = buffer.at(x, y);
            if (p == 0x949494u)
                continue;
            EXPECT_TRUE(box.pointInside({x, y})) << x << "," << y;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            if (p != 0)
                ++partial; // blended edge pixels: anti-aliasing
        }
    ASSERT_GE(maxX, 0);
    EXPECT_GT(partial, 0);
    // Horizontally centred to within a pixel of the ink.
    const int width = ctx.getStringWidth("-48");
    EXPECT_EQ(width, textWidth(fontFace(0, 10), "-48"));
    EXPECT_NEAR((minX + maxX + 1) / 2.0, 20.0, 1.5);
    // Digits sit on the line centred in the 12-pixel box.
    EXPECT_GE(minY, 1);
    EXPECT_LE(maxY, 10);
    EXPECT_EQ(fontFace(0, 10).pixelSize, 10);
    EXPECT_EQ(fontFace(0, 0).pixelSize, defaultFontSize(0));
}

TEST(Frame, RepaintsOnlyWhatChangedAndNothingWhenNothingDid) {
    Bench b;
    auto* one = new ColourControl(CRect(10, 10, 20, 20), 0x100000);
    auto* two = new ColourControl(CRect(50, 10, 60, 20), 0x200000);
    b.frame->addView(one);
    b.frame->addView(two);
    b.frame->idle(); // first pass: everything
    EXPECT_EQ(one->draws, 1);
    EXPECT_EQ(b.pixel(55, 15), 0x200000u);

    b.backend().resetPresented();
    b.frame->idle();
    EXPECT_EQ(b.backend().presentCount, 0);
    EXPECT_EQ(one->draws + two->draws, 2);

    two->setValue(0.5f); // a value from the effect: no drawing yet
    EXPECT_EQ(two->draws, 1);
    b.frame->idle();
    EXPECT_EQ(two->draws, 2);
    EXPECT_EQ(one->draws, 1);
    EXPECT_EQ(b.pixel(55, 15), 0x200000u + 50u);
    EXPECT_EQ(b.backend().presentedArea, CRect(50, 10, 60, 20));

    one->setDirty(true); // marked dirty with an unchanged value
    b.frame->idle();
    EXPECT_EQ(one->draws, 2);
}

TEST(Frame, PressGoesToTheTopmostControlUnderThePointer) {
    struct Pressable : ColourControl {
        using ColourControl::ColourControl;
        void mouse(CDrawContext*, CPoint where) override { presses.push_back(where); }
        std::vector<CPoint> presses;
    };
    Bench b;
    auto* under = new Pressable(CRect(0, 0, 50, 50), 0);
    auto* over = new Pressable(CRect(20, 20, 30, 30), 0);
    b.frame->addView(under);
    b.frame->addView(over);
    b.user.press(*b.frame, {25, 25}, kLButton);
    b.user.press(*b.frame, {5, 5}, kLButton);
    b.user.press(*b.frame, {30, 30}, kLButton);            // right/bottom edge belongs to the next pixel
    b.user.press(*b.frame, {150, 90}, kLButton);           // no control
    auto* past = new Pressable(CRect(190, 0, 210, 10), 0); // reaches past the 200-pixel frame
    b.frame->addView(past);
    EXPECT_EQ(past->getMouseableArea(), CRect(190, 0, 200, 10));
    b.user.press(*b.frame, {205, 5}, kLButton);
    EXPECT_TRUE(past->presses.empty());
    ASSERT_EQ(over->presses.size(), 1u);
    EXPECT_EQ(over->presses[0], CPoint(25, 25));
    EXPECT_EQ(under->presses.size(), 2u);
}

TEST(Frame, ControlsAndFrameHoldCountedReferencesOnBitmaps) {
    CBitmap* bitmap = makeFilled(4, 4, 0x123456);
    {
        Bench b;
        b.frame->setBackground(bitmap);
        b.frame->addView(new CControl(CRect(0, 0, 4, 4), nullptr, 0, bitmap));
        b.frame->addView(new CControl(CRect(4, 0, 8, 4), nullptr, 0, bitmap));
        EXPECT_EQ(bitmap->getNbReference(), 4);
        b.frame->draw();
        EXPECT_EQ(b.pixel(5, 1), 0x123456u);
        b.editor->close(); // the frame and its controls go
        EXPECT_EQ(b.editor->getFrame(), nullptr);
        EXPECT_EQ(bitmap->getNbReference(), 1);
    }
    bitmap->forget();
}

TEST(EditorBase, IdleHookRunsTheEditorIdleAtMostEvery100MsAndNotReentrantly) {
    Bench b;
    auto* c = new ColourControl(CRect(0, 0, 10, 10), 0x010101);
    b.frame->addView(c);
    b.editor->idle(); // the host's idle: repaints
    const int draws = c->draws;
    b.editor->idleCalls = 0;

    b.user.advance(100);
    b.editor->doIdleStuff(); // 100 ms since construction: runs
    EXPECT_EQ(b.editor->idleCalls, 1);
    c->setValue(0.3f);
    b.user.advance(99);
    b.editor->doIdleStuff(); // too soon
    EXPECT_EQ(b.editor->idleCalls, 1);
    EXPECT_EQ(c->draws, draws);
    b.user.advance(1);
    b.editor->doIdleStuff(); // 100 ms: the editor's idle, then the pending repaint
    EXPECT_EQ(b.editor->idleCalls, 2);
    EXPECT_EQ(c->draws, draws + 1);
    EXPECT_FALSE(b.editor->isIdleHookRunning());
    EXPECT_GE(b.user.pollCount, 3); // events are handled on every pass

    // The clock wraps at 2^32 without stalling the hook.
    b.user.time = 0xFFFFFFF0u;
    b.editor->doIdleStuff();
    b.user.time = 0x00000060u; // 0x70 = 112 ms later
    b.editor->doIdleStuff();
    EXPECT_EQ(b.editor->idleCalls, 4);
}

// The fallback for hosts that do not idle the editor (a backend calls
// selfIdle): it runs a pass only once the host has left the editor without
// an idle call for 200 ms since open or since its last call, and the two
// never run a pass inside each other.
TEST(EditorBase, FallbackRunsPassesOnlyWhileTheHostDoesNotIdle) {
    Bench b;
    struct Step {
        uint32_t advance;
        bool hostIdles; // the host's idle() before the fallback asks
        bool driving;
        uint32_t wait;
    };
    const Step steps[] = {
        {0, false, false, 200},                          // just opened: the host may still start idling
        {150, false, false, 50},                         // silent for 150 ms
        {50, false, true, 30},                           // 200 ms: the fallback drives, every 30 ms
        {30, false, true, 30},   {10, true, false, 200}, // the host idles: it takes over at once
        {199, false, false, 1},  {1, false, true, 30},   // silent again for 200 ms
    };
    int passes = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "after +" << s.advance << " ms");
        b.user.advance(s.advance);
        if (s.hostIdles) {
            b.editor->idle();
            ++passes;
        }
        const SelfIdleClient::Next next = b.editor->selfIdle();
        passes += next.driving ? 1 : 0;
        EXPECT_EQ(next.driving, s.driving);
        EXPECT_EQ(next.wait, s.wait);
        EXPECT_EQ(b.editor->isSelfIdleDriving(), s.driving);
        EXPECT_EQ(b.editor->idleCalls, passes);
    }

    // Inside a fallback pass, neither the host's idle (it returns at once)
    // nor the fallback itself (a timer message in a drag loop) runs another.
    int nested = 0;
    b.editor->duringPass = [&] {
        b.editor->duringPass = nullptr;
        b.editor->idle();
        nested += b.editor->selfIdle().driving ? 1 : 0;
    };
    b.user.advance(30);
    b.editor->idleCalls = 0;
    EXPECT_TRUE(b.editor->selfIdle().driving);
    EXPECT_EQ(b.editor->idleCalls, 1);
    EXPECT_EQ(nested, 0);

    // Inside a host idle pass the fallback rests.
    b.editor->duringPass = [&] {
        b.editor->duringPass = nullptr;
        b.user.advance(500);
        nested += b.editor->selfIdle().driving ? 1 : 0;
    };
    b.editor->idle();
    EXPECT_EQ(b.editor->idleCalls, 2);
    EXPECT_EQ(nested, 0);
}

TEST(EditorBase, HandsOutItsRectAndForwardsEditsToThePlugIn) {
    Bench b;
    EXPECT_EQ(b.editor->getEditorRect(), CRect(0, 0, 200, 100));

    auto* c = new CControl(CRect(0, 0, 5, 5), nullptr, 17);
    b.frame->addView(c);
    c->beginEdit();
    c->endEdit();
    EXPECT_EQ(hostEdits(), (std::vector<HostEdit>{{kBeginEdit, 17}, {kEndEdit, 17}}));

    b.editor->setUpdateFlag();
    b.editor->idle();
    EXPECT_FALSE(b.editor->getUpdateFlag());
}

TEST(HeadlessUser, ScriptRunsOneStepPerPollAndLetsGoWhenItEnds) {
    headless::ScriptedUser user;
    user.buttons = kLButton | kShift;
    user.thenMoveTo(5, 6).thenWait(40);
    user.poll();
    EXPECT_EQ(user.pointer, CPoint(5, 6));
    const uint32_t t = user.time;
    user.poll();
    EXPECT_EQ(user.time, t + 40);
    EXPECT_EQ(user.buttons, kLButton | kShift);
    user.poll(); // script over: buttons let go, modifiers stay
    EXPECT_EQ(user.buttons, kShift);
}

// Frames open only through a backend factory: none is installed by default, a
// scripted user installs the headless one while it lives (its own frames see
// its input, others see nobody), and a frame can be given a factory directly.
TEST(HeadlessUser, FramesOpenThroughTheUsersFactoryOnlyWhileItLives) {
    {
        CFrame orphan(CRect(0, 0, 8, 8), nullptr, nullptr);
        EXPECT_FALSE(orphan.isOpen());
    }
    {
        headless::ScriptedUser user;
        user.buttons = kLButton;
        user.moveTo(3, 4);
        CFrame played(CRect(0, 0, 8, 8), &user, nullptr);
        CFrame unplayed(CRect(0, 0, 8, 8), nullptr, nullptr);
        ASSERT_TRUE(played.isOpen());
        ASSERT_TRUE(unplayed.isOpen());
        EXPECT_EQ(played.getCurrentMouseButtons(), kLButton);
        EXPECT_EQ(played.getCurrentMouseLocation(), CPoint(3, 4));
        EXPECT_EQ(unplayed.getCurrentMouseButtons(), 0);
        EXPECT_NE(headless::backendOf(unplayed), nullptr);
    }
    CFrame afterwards(CRect(0, 0, 8, 8), nullptr, nullptr);
    EXPECT_FALSE(afterwards.isOpen());
    CFrame picture(CRect(0, 0, 8, 8), nullptr, nullptr, &headless::createBackend);
    ASSERT_TRUE(picture.isOpen());
    EXPECT_EQ(headless::backendOf(picture)->getWidth(), 8);
}

// The turn the host's idle and the fallback take: another thread's take fails
// while one holds it, the holder's own takes nest, and it is free again only
// after the last give.
TEST(EditorBase, TurnIsTakenByOneThreadAtATimeAndNestsOnIt) {
    toolkit::Turn turn;
    const auto takenElsewhere = [&turn] {
        bool taken = false;
        std::thread other([&] {
            taken = turn.tryTake();
            if (taken)
                turn.give();
        });
        other.join();
        return taken;
    };
    ASSERT_TRUE(turn.tryTake());
    EXPECT_FALSE(takenElsewhere());
    ASSERT_TRUE(turn.tryTake()); // nested, from a call made inside the pass
    turn.give();
    EXPECT_FALSE(takenElsewhere()) << "still held by the outer take";
    turn.give();
    EXPECT_TRUE(takenElsewhere());
    turn.waitUntilFree(); // free: returns at once
    EXPECT_TRUE(takenElsewhere());
}
