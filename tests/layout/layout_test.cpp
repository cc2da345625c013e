// The layout table: its record format, the per-kind constants, its tie to the
// parameter table and the meter numbers, the panel geometry, and the lookups.
#include "contract/parameters.h"
#include "editor/layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace {

// The 32 raw words of a row, as the record lays them out in memory.
std::vector<uint32_t> wordsOf(const ControlDescriptor& d) {
    std::vector<uint32_t> words(32);
    std::memcpy(words.data(), &d, sizeof d);
    return words;
}

uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

uint32_t colourWord(uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t bytes[4] = {r, g, b, 0};
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

} // namespace

// Whole records word by word: one row of each kind, with the words that every
// row of that kind shares and the floats and colours where the format puts them.
TEST(LayoutTable, RecordsHoldTheirWordsAtTheNumberedPositions) {
    struct Case {
        int row;
        std::vector<std::pair<int, uint32_t>> words; // word number, raw value; all others 0
    };
    const Case cases[] = {
        // Button of the gate.
        {0, {{0, 10}, {1, 0}, {2, 74}, {3, 2}, {4, 9}, {5, 9}, {6, 5}}},
        // Gate threshold knob.
        {1,
         {{0, 3},
          {1, 1},
          {2, 34},
          {3, 37},
          {4, 19},
          {5, 19},
          {6, 2},
          {17, 1},
          {18, floatBits(960.0f)},
          {20, 31},
          {21, 19},
          {22, uint32_t(-150)},
          {23, 150}}},
        // Its display: font 0 size 10 centred, formatter 6, scale 96, offset -96.
        {2,
         {{0, 2},
          {1, 1},
          {2, 54},
          {3, 40},
          {4, 31},
          {5, 12},
          {17, 1},
          {18, floatBits(960.0f)},
          {21, 10},
          {22, 1},
          {23, 6},
          {24, 96},
          {25, uint32_t(-96)},
          {26, colourWord(148, 148, 173)},
          {27, colourWord(0, 255, 255)},
          {28, colourWord(0, 0, 0)}}},
        // First equalizer mode switch: 4 positions of 40 pixels, word 18 holds 15.
        {16,
         {{0, 9},
          {1, 9},
          {2, 121},
          {3, 163},
          {4, 9},
          {5, 40},
          {6, 3},
          {18, floatBits(15.0f)},
          {20, 4},
          {21, 40},
          {22, 4}}},
        // Input button.
        {64, {{0, 10}, {1, 38}, {2, 4}, {3, 43}, {4, 13}, {5, 11}, {6, 6}}},
        // Input meter.
        {65, {{0, 19}, {1, uint32_t(-1)}, {2, 7}, {3, 62}, {4, 8}, {5, 136}, {6, 9}, {8, 10}, {20, 1}}},
        // Gate gain light: red strip, inverted, first value 1.0.
        {67,
         {{0, 21},
          {1, uint32_t(-3)},
          {2, 32},
          {3, 68},
          {4, 9},
          {5, 9},
          {6, 8},
          {20, 13},
          {21, 9},
          {30, 0x10000},
          {31, floatBits(1.0f)}}},
        // Gain reduction bar.
        {71,
         {{0, 19},
          {1, uint32_t(-7)},
          {2, 163},
          {3, 119},
          {4, 130},
          {5, 4},
          {6, 11},
          {8, 12},
          {20, 1},
          {30, 0x11},
          {31, floatBits(1.0f)}}},
        // Output clip light: the wide peak light.
        {80,
         {{0, 20},
          {1, uint32_t(-16)},
          {2, 592},
          {3, 16},
          {4, 26},
          {5, 9},
          {6, 7},
          {20, 13},
          {21, 9},
          {22, 1800},
          {23, 1310}}},
        // Level change bar, centred.
        {81,
         {{0, 19},
          {1, uint32_t(-17)},
          {2, 163},
          {3, 129},
          {4, 130},
          {5, 4},
          {6, 11},
          {8, 12},
          {20, 1},
          {30, 0x20001},
          {31, floatBits(0.5f)}}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> expected(32, 0);
        for (auto [word, value] : c.words)
            expected[word] = value;
        EXPECT_EQ(wordsOf(kControlTable[c.row]), expected) << "row " << c.row;
    }
}

// Every row of a kind carries the kind's fixed words; displays sit right
// after their knob and share its tag, rule and step count.
TEST(LayoutTable, KindsCarryTheirSharedSettings) {
    for (int row = 0; row < kControlCount; ++row) {
        const ControlDescriptor& d = kControlTable[row];
        SCOPED_TRACE(row);
        EXPECT_EQ(d.highlightBitmap, 0);
        EXPECT_EQ(d.stripOffsetX | d.stripOffsetY | d.textOffsetX | d.textOffsetY, 0);
        switch (d.kind) {
        case kKindKnob:
            EXPECT_EQ(d.width, 19);
            EXPECT_EQ(d.height, 19);
            EXPECT_EQ(d.backgroundBitmap, kBitmapKnob);
            EXPECT_EQ(d.frameCount(), 31);
            EXPECT_EQ(d.frameHeight(), 19);
            EXPECT_EQ(d.startAngle(), -150);
            EXPECT_EQ(d.endAngle(), 150);
            break;
        case kKindValueDisplay: {
            ASSERT_GT(row, 0);
            const ControlDescriptor& knob = kControlTable[row - 1];
            EXPECT_EQ(knob.kind, kKindKnob);
            EXPECT_EQ(d.tag, knob.tag);
            EXPECT_EQ(d.stepRule, knob.stepRule);
            EXPECT_EQ(d.stepCount, knob.stepCount);
            EXPECT_EQ(d.height, 12);
            EXPECT_GE(d.width, 19);
            EXPECT_LE(d.width, 37);
            EXPECT_EQ(d.backgroundBitmap, 0);
            EXPECT_EQ(d.fontId(), 0);
            EXPECT_EQ(d.fontSize(), 10);
            EXPECT_EQ(d.textAlign(), kAlignCentre);
            EXPECT_GE(d.formatterIndex(), 0);
            EXPECT_LT(d.formatterIndex(), 18);
            break;
        }
        case kKindButton:
            EXPECT_EQ(d.backgroundBitmap, d.tag == kInputOn ? kBitmapInputButton : kBitmapButton);
            break;
        case kKindModeSwitch:
            EXPECT_EQ(d.backgroundBitmap, kBitmapModeSwitch);
            EXPECT_EQ(d.stepRule, 0);
            EXPECT_EQ(d.positions(), 4);
            EXPECT_EQ(d.frameHeight(), 40);
            break;
        case kKindPeakLight:
            EXPECT_EQ(d.frameCount(), 13);
            EXPECT_EQ(d.frameHeight(), 9);
            EXPECT_EQ(d.holdTime(), 1800);
            EXPECT_EQ(d.fallTime(), 1310);
            break;
        case kKindBarMeter:
            EXPECT_EQ(d.pixelStep(), 1);
            break;
        case kKindFrameLight:
            EXPECT_EQ(d.frameHeight(), 9);
            break;
        default:
            ADD_FAILURE() << "unknown kind " << d.kind;
        }
        // Parameter controls come first, meters and lights after them.
        EXPECT_EQ(d.tag < 0, row >= kFirstMeterRow);
        if (d.tag >= 0) {
            EXPECT_EQ(d.firstValue, 0.0f);
        }
    }
}

// Each bitmap a row names has the control's size (per frame), and a strip's
// frame count is the one the row reads.
TEST(LayoutTable, BitmapsFitTheControlsThatDrawThem) {
    for (int row = 0; row < kControlCount; ++row) {
        const ControlDescriptor& d = kControlTable[row];
        SCOPED_TRACE(row);
        for (int number : {d.backgroundBitmap, d.foregroundBitmap}) {
            if (number == 0)
                continue;
            const BitmapInfo* info = bitmapInfo(number);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->resourceId, 100 + number);
            EXPECT_EQ(info->width, d.width);
            EXPECT_EQ(info->frameHeight, d.height);
            if (d.kind == kKindKnob || d.kind == kKindPeakLight || d.kind == kKindFrameLight) {
                EXPECT_EQ(info->frameCount, d.frameCount());
            }
            if (d.kind == kKindModeSwitch) {
                EXPECT_EQ(info->frameCount, d.positions());
            }
        }
        EXPECT_EQ(d.foregroundBitmap != 0, d.kind == kKindBarMeter);
    }
    for (const BitmapInfo& info : kBitmapInfo)
        EXPECT_EQ(info.frameCount * info.frameHeight, info.height) << info.resourceId;
    EXPECT_EQ(kPanelWidth, 619);
    EXPECT_EQ(kPanelHeight, 206);
}

// Every parameter is on the panel with the controls its kind needs, and every
// meter number appears exactly once.
TEST(LayoutTable, CoversEveryParameterAndMeterNumber) {
    const std::set<int> buttonOnly = {0, 5, 10, 16, 17, 21, 22, 23, 28, 32, 38};
    const std::set<int> switchOnly = {9, 27};
    for (int tag = 0; tag < kNumParams; ++tag) {
        SCOPED_TRACE(tag);
        std::vector<int> kinds;
        for (int16_t row : rowsWithTag(tag))
            kinds.push_back(kControlTable[row].kind);
        if (buttonOnly.count(tag))
            EXPECT_EQ(kinds, std::vector<int>{kKindButton});
        else if (switchOnly.count(tag))
            EXPECT_EQ(kinds, std::vector<int>{kKindModeSwitch});
        else
            EXPECT_EQ(kinds, (std::vector<int>{kKindKnob, kKindValueDisplay}));
    }
    for (int meter = -1; meter >= -17; --meter)
        EXPECT_EQ(rowsWithTag(meter).size(), 1u) << meter;
    int parameterRows = 0;
    for (const ControlDescriptor& d : kControlTable)
        parameterRows += d.tag >= 0;
    // 11 buttons, 2 switches and 26 knob/display pairs; the 17 meters follow.
    EXPECT_EQ(parameterRows, 65);
}

// The meters get the kinds, styles and resting values their meaning needs:
// the input meter rises from the bottom, the gain reduction bar shows nothing
// at 1.0, the level change bar is centred at 0.5, the gate gain light is
// inverted and starts at 1.0.
TEST(LayoutTable, MetersAndLights) {
    struct Case {
        int tag;
        int kind;
        int bitmap;
        int32_t style;
        float first;
    };
    const Case cases[] = {
        {-1, kKindBarMeter, kBitmapMeterUnlit, 0, 0.0f},
        {-2, kKindFrameLight, kBitmapGreenLight, 0, 0.0f},
        {-3, kKindFrameLight, kBitmapRedLight, kStyleInvert, 1.0f},
        {-4, kKindFrameLight, kBitmapGreenLight, 0, 0.0f},
        {-5, kKindPeakLight, kBitmapRedLight, 0, 0.0f},
        {-6, kKindFrameLight, kBitmapGreenLight, 0, 0.0f},
        {-7, kKindBarMeter, kBitmapBarUnlit, kStyleHorizontal | kStyleFromEnd, 1.0f},
        {-8, kKindPeakLight, kBitmapRedLight, 0, 0.0f},
        {-9, kKindPeakLight, kBitmapRedLight, 0, 0.0f},
        {-10, kKindFrameLight, kBitmapGreenLight, 0, 0.0f},
        {-11, kKindPeakLight, kBitmapRedLight, 0, 0.0f},
        {-12, kKindFrameLight, kBitmapGreenLight, 0, 0.0f},
        {-13, kKindPeakLight, kBitmapRedLight, 0, 0.0f},
        {-14, kKindFrameLight, kBitmapGreenLight, 0, 0.0f},
        {-15, kKindPeakLight, kBitmapRedLight, 0, 0.0f},
        {-16, kKindPeakLight, kBitmapWideRedLight, 0, 0.0f},
        {-17, kKindBarMeter, kBitmapBarUnlit, kStyleHorizontal | kStyleCentre, 0.5f},
    };
    for (const Case& c : cases) {
        const ControlDescriptor& d = controlRow(firstRowWithTag(c.tag));
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.backgroundBitmap, c.bitmap);
        EXPECT_EQ(d.styleFlags, c.style);
        EXPECT_EQ(d.firstValue, c.first);
    }
}

// Controls never overlap (the pointer search takes the first hit, and the
// artwork places one label per control), and all lie on the panel except the
// output gain display, which reaches three pixels past the right edge.
TEST(LayoutTable, ControlsTileThePanelWithoutOverlap) {
    for (int a = 0; a < kControlCount; ++a) {
        const ControlDescriptor& p = kControlTable[a];
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.bottom(), kPanelHeight) << a;
        EXPECT_EQ(p.right() > kPanelWidth, a == 63) << a;
        for (int b = a + 1; b < kControlCount; ++b) {
            const ControlDescriptor& q = kControlTable[b];
            const bool overlap = p.x < q.right() && q.x < p.right() && p.y < q.bottom() && q.y < p.bottom();
            EXPECT_FALSE(overlap) << "rows " << a << " and " << b;
        }
    }
    EXPECT_EQ(kControlTable[63].right(), 622);
}

TEST(LayoutTable, LookupsByRowAndTag) {
    EXPECT_EQ(&controlRow(0), &kControlTable[0]);
    EXPECT_EQ(&controlRow(81), &kControlTable[81]);
    for (int row : {-1, 82, 1000}) {
        EXPECT_EQ(controlRow(row).kind, 0);
        EXPECT_EQ(controlRow(row).tag, 0);
    }

    const std::span<const int16_t> eq1Gain = rowsWithTag(kEq1Gain);
    EXPECT_EQ(std::vector<int16_t>(eq1Gain.begin(), eq1Gain.end()), (std::vector<int16_t>{10, 11}));
    const std::span<const int16_t> reduction = rowsWithTag(-7);
    EXPECT_EQ(std::vector<int16_t>(reduction.begin(), reduction.end()), std::vector<int16_t>{71});
    for (int tag : {39, -18, 1000, -1000})
        EXPECT_TRUE(rowsWithTag(tag).empty()) << tag;
    EXPECT_EQ(firstRowWithTag(kInputOn), 64);
    EXPECT_EQ(firstRowWithTag(39), -1);

    // Every row is found through its own tag, exactly once.
    int found = 0;
    for (int tag = kLowestTag; tag <= kHighestTag; ++tag)
        for (int16_t row : rowsWithTag(tag)) {
            EXPECT_EQ(kControlTable[row].tag, tag);
            ++found;
        }
    EXPECT_EQ(found, kControlCount);
}

// The table is written as typed rows; each numbered record is its row's
// words: the kind, tag, place and first value where the record keeps them,
// and nothing in the words a kind leaves unused.
TEST(LayoutRows, RecordsAreTheWordsOfTheTypedRows) {
    ASSERT_EQ(std::size(kLayoutRows), std::size(kControlTable));
    for (int row = 0; row < kControlCount; ++row) {
        SCOPED_TRACE(row);
        const LayoutRow& typed = *layoutRow(row);
        const ControlDescriptor& d = kControlTable[row];
        EXPECT_EQ(wordsOf(descriptorOf(typed)), wordsOf(d));
        EXPECT_EQ(rowKind(typed), d.kind);
        const RowPlace& place = rowPlace(typed);
        EXPECT_EQ(std::vector<int32_t>({place.tag, place.x, place.y, place.width, place.height}),
                  std::vector<int32_t>({d.tag, d.x, d.y, d.width, d.height}));
        EXPECT_EQ(firstValueOf(typed), d.firstValue);
        EXPECT_EQ(d.reserved9 | d.reserved10 | d.reserved15 | d.reserved16 | d.reserved19 | d.reserved29, 0);
    }
    EXPECT_EQ(layoutRow(-1), nullptr);
    EXPECT_EQ(layoutRow(kControlCount), nullptr);
}

// A record read back as a typed row keeps every word its kind uses: each such
// word set to a value of its own survives the way there and back. Words a
// kind does not use, and records of no kind, read as nothing.
TEST(LayoutRows, RecordsReadBackWithEveryWordTheirKindUses) {
    struct Case {
        int row; // a row of the kind
        std::vector<int> words;
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6, 7, 11, 12, 17, 18, 20, 21, 22, 23}},                   // knob
        {2, {1, 2, 3, 4, 5, 13, 14, 17, 18, 20, 21, 22, 23, 24, 25, 26, 27, 28, 30}}, // display
        {0, {1, 2, 3, 4, 5, 6, 7, 11, 12, 30}},                                       // button
        {16, {1, 2, 3, 4, 5, 6, 7, 11, 12, 17, 21, 22}},                              // switch
        {65, {1, 2, 3, 4, 5, 6, 8, 20, 30, 31}},                                      // bar meter
        {69, {1, 2, 3, 4, 5, 6, 20, 21, 22, 23, 30, 31}},                             // peak light
        {66, {1, 2, 3, 4, 5, 6, 20, 21, 30, 31}},                                     // frame light
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::vector<uint32_t> words = wordsOf(kControlTable[c.row]);
        for (int w : c.words)
            words[w] = (w == 18 || w == 31) ? floatBits(w + 0.25f) : uint32_t(1000 + w);
        std::vector<uint32_t> unused = words;
        for (int w = 1; w < 32; ++w)
            if (std::find(c.words.begin(), c.words.end(), w) == c.words.end())
                unused[w] = 0xA5A5A5A5u;

        ControlDescriptor record, noisy;
        std::memcpy(&record, words.data(), sizeof record);
        std::memcpy(&noisy, unused.data(), sizeof noisy);
        const std::optional<LayoutRow> read = layoutRowOf(record);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->index(), kLayoutRows[c.row].index());
        const std::vector<uint32_t> back = wordsOf(descriptorOf(*read));
        const std::vector<uint32_t> backFromNoisy = wordsOf(descriptorOf(*layoutRowOf(noisy)));
        for (int w : c.words) {
            EXPECT_EQ(back[w], words[w]) << "word " << w;
            EXPECT_EQ(backFromNoisy[w], words[w]) << "word " << w;
        }
        // The words the kind leaves unused are derived, not read: the same
        // whatever the record held there.
        EXPECT_EQ(backFromNoisy, back);
    }
    for (int kind : {0, 1, 7, 22, -3}) {
        ControlDescriptor record = kControlTable[1];
        record.kind = kind;
        EXPECT_FALSE(layoutRowOf(record).has_value()) << kind;
    }
}
