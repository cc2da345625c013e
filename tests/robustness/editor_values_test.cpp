// The open panel given values no control expects: every parameter and every
// meter number set to NaN, infinities, huge and negative values, then idle
// passes that redraw every control. Nothing may read or write outside a
// bitmap or the framebuffer (AddressSanitizer in the sanitizer stage), and
// once the values are back in range the panel draws as before.
#include "contract/parameters.h"
#include "editor/layout.h"
#include "formats/vst2/vst2_editor.h"
#include "formats/vst2/vst2_effect.h"
#include "tests/common/inprocess_host.h"
#include "toolkit/CFrame.h"
#include "toolkit/headless/ScriptedUser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

const float kBadValues[] = {std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(),
                            1e9f,
                            -1e9f,
                            2.0f,
                            -1.0f,
                            1.0000001f,
                            -0.0000001f};

std::vector<uint32_t> pixels(CFrame& frame) {
    const PixelBuffer fb = headless::backendOf(frame)->framebuffer();
    return std::vector<uint32_t>(fb.pixels, fb.pixels + static_cast<size_t>(fb.stride) * fb.height);
}

// Parameters at their defaults, meters at rest (what suspend sends, peak
// lights off), and idle passes long enough for everything to settle.
void settle(Vst2Effect& effect, CEffectEditor& editor, headless::ScriptedUser& user) {
    for (VstInt32 i = 0; i < kNumParams; ++i)
        effect.setParameter(i, kParamInfo[i].defaultValue);
    effect.dispatcher(effMainsChanged, 0, 0, nullptr, 0.0f);
    for (VstInt32 tag : {-5, -8, -9, -11, -13, -15, -16})
        effect.setParameter(tag, 0.0f);
    for (int pass = 0; pass < 100; ++pass) {
        user.advance(120);
        editor.idle();
    }
}

} // namespace

TEST(EditorValues, OpenPanelDrawsAnyValueAndRecovers) {
    headless::ScriptedUser user{1000};
    user.pointer = {-50, -50};
    Vst2Effect effect(testhost::latencyHostCallback);
    auto* editor = new Vst2Editor(&effect); // owned by the effect
    ASSERT_TRUE(editor->open(&user));
    settle(effect, *editor, user);
    const std::vector<uint32_t> before = pixels(*editor->getFrame());
    // The bench draws: a knob turned changes the picture.
    effect.setParameter(kCompThreshold, 0.0f);
    user.advance(120);
    editor->idle();
    ASSERT_FALSE(pixels(*editor->getFrame()) == before) << "idle does not redraw";

    for (float bad : kBadValues) {
        SCOPED_TRACE(testing::Message() << "value " << bad);
        for (VstInt32 tag = -kMeterCount; tag < kNumParams; ++tag)
            effect.setParameter(tag, bad);
        for (int pass = 0; pass < 3; ++pass) {
            user.advance(120); // past the peak lights' tick
            editor->idle();
        }
    }

    settle(effect, *editor, user);
    EXPECT_TRUE(pixels(*editor->getFrame()) == before) << "the panel does not draw as before";
    editor->close();
}

// The key opcodes carry the modifier mask in the float opt: any float,
// however far from a mask, is taken without undefined behaviour (the
// sanitizer stage checks the conversion) and the key is still handled.
TEST(EditorValues, KeyOpcodesTakeAnyModifierFloat) {
    headless::ScriptedUser user{1000};
    Vst2Effect effect(testhost::latencyHostCallback);
    auto* editor = new Vst2Editor(&effect);
    ASSERT_TRUE(editor->open(&user));
    AEffect* e = effect.getAeffect();
    for (float opt : kBadValues) {
        for (VstInt32 opcode : {effEditKeyDown, effEditKeyUp}) {
            for (VstIntPtr key :
                 {VstIntPtr(VKEY_LEFT), VstIntPtr(VKEY_UP), VstIntPtr(-1), VstIntPtr(1) << 40})
                e->dispatcher(e, opcode, 'a', key, nullptr, opt);
        }
    }
    EXPECT_EQ(e->dispatcher(e, effEditKeyDown, 0, VKEY_UP, nullptr, 1.0f), 1); // taken, as always
    editor->close();
}
