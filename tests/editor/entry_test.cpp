// The plug-in is offered only together with its panel: the built module
// hands out an effect with the editor flag, and a module whose editor cannot
// be made hands out none.
#include "tests/common/testhost.h"

#include <gtest/gtest.h>

#ifndef VE_EDITORLESS_PLUGIN
#error "VE_EDITORLESS_PLUGIN names the module without a panel"
#endif

TEST(Entry, ThePlugInComesWithItsEditor) {
    testhost::TestHost host;
    AEffect* effect = host.open();
    ASSERT_NE(effect, nullptr) << host.loadError();
    EXPECT_EQ(effect->flags, effFlagsHasEditor | effFlagsCanMono | effFlagsCanReplacing);
    ERect* rect = nullptr;
    EXPECT_EQ(host.dispatch(effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 619);
    EXPECT_EQ(rect->bottom, 206);
    // Opening needs a window of the host; without one the editor answers 0.
    EXPECT_EQ(host.dispatch(effEditOpen, 0, 0, nullptr), 0);
    host.dispatch(effEditIdle);
    host.dispatch(effEditClose);
}

TEST(Entry, NoEditorNoEffect) {
    for (const char* entry : {"VSTPluginMain", "main"}) {
        SCOPED_TRACE(entry);
        testhost::TestHost host(VE_EDITORLESS_PLUGIN);
        EXPECT_EQ(host.open(entry), nullptr);
        EXPECT_TRUE(host.loaded()) << host.loadError();
        EXPECT_EQ(host.callsWithOpcode(audioMasterVersion).size(), 1u);
    }
}
