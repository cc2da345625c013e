// The panel's bitmaps in a process with several panels: decoded only when a
// panel opens, shared by every open panel, and freed when the last one closes.
#include "editor/CEffectEditor.h"
#include "editor/layout.h"
#include "editor/panel_controller.h"
#include "toolkit/CBitmap.h"
#include "toolkit/headless/ScriptedUser.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

struct Values : PanelController {
    float parameterValue(int32_t) override { return 0.5f; }
    void beginEdit(int32_t) override {}
    void endEdit(int32_t) override {}
    void changeParameter(int32_t, float) override {}
};

size_t panelSizeBytes() {
    size_t total = 0;
    for (const BitmapInfo& info : kBitmapInfo)
        total += size_t(info.width) * info.height * 4;
    return total;
}

} // namespace

TEST(PanelBitmaps, DecodedWhenAPanelOpensSharedByAllAndFreedWithTheLastClose) {
    headless::ScriptedUser user;
    Values values;
    const size_t before = toolkit::sharedBitmapBytes();
    auto first = std::make_unique<CEffectEditor>(&values);
    auto second = std::make_unique<CEffectEditor>(&values);
    EXPECT_EQ(toolkit::sharedBitmapBytes(), before) << "an editor never opened decodes nothing";

    ASSERT_TRUE(first->open(&user));
    EXPECT_EQ(toolkit::sharedBitmapBytes() - before, panelSizeBytes());
    ASSERT_TRUE(second->open(&user));
    EXPECT_EQ(toolkit::sharedBitmapBytes() - before, panelSizeBytes()) << "the second panel decodes nothing";
    for (int n = 1; n <= kBitmapCount; ++n)
        EXPECT_EQ(first->getBitmap(n)->pixels().pixels, second->getBitmap(n)->pixels().pixels) << n;

    first->close();
    EXPECT_EQ(toolkit::sharedBitmapBytes() - before, panelSizeBytes()) << "still shown by the second panel";
    EXPECT_FALSE(first->getBitmap(kBitmapBackground)->isLoaded());
    second->close();
    EXPECT_EQ(toolkit::sharedBitmapBytes(), before) << "the last close frees them";

    // Opened again, a panel decodes them again and draws as before.
    ASSERT_TRUE(first->open(&user));
    EXPECT_EQ(toolkit::sharedBitmapBytes() - before, panelSizeBytes());
    first->idle();
    first.reset(); // destroyed while open
    second.reset();
    EXPECT_EQ(toolkit::sharedBitmapBytes(), before);
}
