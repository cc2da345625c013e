// OS services by role: resource lookup, the message box hook, the tick count.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {
std::string lastBox;
// Joins both arguments with "|", so one comparison checks the caption, the text and their order.
void capture(const char* caption, const char* text) {
    lastBox = std::string(caption) + "|" + text;
}
} // namespace

TEST(Platform, ModuleHandleIsSetAtLoad) {
    EXPECT_NE(gModuleHandle, nullptr);
}

// One argument is wrong at a time: the id, the type, a bitmap id just below the range tested next,
// then a null module and a null type.
TEST(Platform, UnknownResourcesAreNotFound) {
    EXPECT_FALSE(platform::findResource(gModuleHandle, "FXBANK", 201));
    EXPECT_FALSE(platform::findResource(gModuleHandle, "NOSUCHTYPE", 200));
    EXPECT_FALSE(platform::findResource(gModuleHandle, platform::kResourceBitmap, 100));
    EXPECT_FALSE(platform::findResource(nullptr, "FXBANK", 200));
    EXPECT_FALSE(platform::findResource(gModuleHandle, nullptr, 200));
}

TEST(Platform, BitmapResourcesArePackedDibs) {
    for (int id = 101; id <= 112; ++id) {
        platform::ResourceBytes r = platform::findResource(gModuleHandle, platform::kResourceBitmap, id);
        if (!r)
            continue; // artwork not built into this tree
        // Stops the test before a short resource is indexed.
        ASSERT_GE(r.size, 40u);
        // BITMAPINFOHEADER starts with its own size (40), not the "BM" file magic.
        EXPECT_EQ(r.data[0] | r.data[1] << 8, 40) << id;
    }
}

TEST(Platform, MessageBoxGoesToTheHookWhileOneIsSet) {
    platform::setMessageBoxHook(capture);
    platform::showMessageBox("Error", "text\nwith lines");
    EXPECT_EQ(lastBox, "Error|text\nwith lines");
    platform::setMessageBoxHook(nullptr);
    // Without this, the text captured above would fail the final empty check.
    lastBox.clear();
    testing::internal::CaptureStderr();
    platform::showMessageBox("Error", "to stderr");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("to stderr"), std::string::npos);
    EXPECT_TRUE(lastBox.empty());
}

TEST(Platform, TickCountAdvancesInMilliseconds) {
    uint32_t a = platform::tickCount();
    struct timespec ts = {0, 30 * 1000 * 1000};
    nanosleep(&ts, nullptr);
    // Unsigned subtraction stays right across a wrap: 14 - 0xFFFFFFF0 is 30.
    uint32_t elapsed = platform::tickCount() - a;
    EXPECT_GE(elapsed, 29u);
    // Leaves room for a busy machine, yet a microsecond count, about 30000, fails.
    EXPECT_LT(elapsed, 2000u);
}
