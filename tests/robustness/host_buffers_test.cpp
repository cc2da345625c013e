// Texts crossing the host boundary, through the loaded binary: everything the
// effect writes into a host buffer stays inside the size hosts provide, and
// everything it reads from the host is bounded. Buffers are filled with a
// guard pattern before each call; the bytes past the promised bound must
// still hold it afterwards.
#include "contract/parameters.h"
#include "tests/common/testhost.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using testhost::TestHost;

namespace {

constexpr unsigned char kGuard = 0xA5;
constexpr size_t kBufferSize = 256;
constexpr size_t kParameterTextBound = 32; // parameter names, labels, displays
constexpr size_t kProgramNameBound = 28;   // program names: 27 characters and the terminator

const VstInt32 kIndices[] = {INT_MIN, -1000, -18, -17, -1, 0,  1,    20,     37,
                             38,      39,    40,  63,  64, 65, 1000, INT_MAX};

const float kValues[] = {0.0f,
                         1.0f,
                         0.68731f,
                         -0.0f,
                         -1.0f,
                         1.5f,
                         std::numeric_limits<float>::quiet_NaN(),
                         -std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::max(),
                         -std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::denorm_min(),
                         -1e30f,
                         123456789.0f};

struct GuardedBuffer {
    unsigned char bytes[kBufferSize];
    GuardedBuffer() { std::memset(bytes, kGuard, sizeof bytes); }
    char* text() { return reinterpret_cast<char*>(bytes); }
    bool untouched() const {
        for (unsigned char b : bytes)
            if (b != kGuard)
                return false;
        return true;
    }
    // Index of the first changed byte at or after `from`, or -1.
    int changedFrom(size_t from) const {
        for (size_t i = from; i < kBufferSize; ++i)
            if (bytes[i] != kGuard)
                return static_cast<int>(i);
        return -1;
    }
    bool terminatedWithin(size_t bound) const { return std::memchr(bytes, 0, bound) != nullptr; }
};

struct HostBuffers : ::testing::Test {
    TestHost host;
    void SetUp() override { ASSERT_NE(host.open(), nullptr) << host.loadError(); }

    // Calls a text opcode into a guarded buffer; the text must end within
    // `bound` and nothing past it may change. Answers whether anything was
    // written at all.
    bool checkedText(VstInt32 opcode, VstInt32 index, VstIntPtr value, size_t bound) {
        GuardedBuffer buffer;
        host.dispatch(opcode, index, value, buffer.text(), 0.0f);
        if (buffer.untouched())
            return false;
        EXPECT_TRUE(buffer.terminatedWithin(bound)) << "opcode " << opcode << " index " << index;
        EXPECT_EQ(buffer.changedFrom(bound), -1) << "opcode " << opcode << " index " << index;
        return true;
    }
};

} // namespace

TEST_F(HostBuffers, ParameterTextsStayWithinTheirBoundForEveryIndexAndValue) {
    for (float value : kValues) {
        for (VstInt32 i = 0; i < kNumParams; ++i)
            host.setParameter(i, value);
        for (VstInt32 index : kIndices) {
            const bool isParameter = index >= 0 && index < kNumParams;
            for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
                SCOPED_TRACE(testing::Message() << "value " << value);
                // Only parameters write; any other index leaves the buffer alone.
                EXPECT_EQ(checkedText(opcode, index, 0, kParameterTextBound), isParameter)
                    << "opcode " << opcode << " index " << index;
            }
        }
    }
}

TEST_F(HostBuffers, DisplayOfAHugeValueIsCutToTheBoundAndStillTerminated) {
    host.setParameter(12, std::numeric_limits<float>::max());
    GuardedBuffer buffer;
    host.dispatch(effGetParamDisplay, 12, 0, buffer.text(), 0.0f);
    EXPECT_EQ(std::strlen(buffer.text()), kParameterTextBound - 1);
    EXPECT_EQ(std::string(buffer.text()).substr(0, 6), "340282");
}

TEST_F(HostBuffers, ProgramNamesStayWithinTheirBound) {
    // The longest name the field holds, in every program.
    const std::string longest(kProgramNameBound - 1, 'W');
    for (VstIntPtr p = 0; p < 64; ++p) {
        host.dispatch(effSetProgram, 0, p);
        std::vector<char> name(longest.begin(), longest.end());
        name.push_back(0);
        host.dispatch(effSetProgramName, 0, 0, name.data());
    }
    for (VstIntPtr p : {0, 17, 63}) {
        host.dispatch(effSetProgram, 0, p);
        EXPECT_TRUE(checkedText(effGetProgramName, 0, 0, kProgramNameBound));
    }
    for (VstInt32 index : kIndices) {
        const bool isProgram = index >= 0 && index < 64;
        for (VstIntPtr category : {VstIntPtr(-1), VstIntPtr(0), VstIntPtr(INT_MAX)})
            EXPECT_EQ(checkedText(effGetProgramNameIndexed, index, category, kProgramNameBound), isProgram)
                << "index " << index;
    }
}

TEST_F(HostBuffers, IdentityTextsStayWithinTheHostLimits) {
    EXPECT_TRUE(checkedText(effGetEffectName, 0, 0, kVstMaxEffectNameLen));
    EXPECT_TRUE(checkedText(effGetVendorString, 0, 0, kVstMaxVendorStrLen));
    EXPECT_TRUE(checkedText(effGetProductString, 0, 0, kVstMaxProductStrLen));
}

TEST_F(HostBuffers, PinPropertiesWriteOnlyLabelAndFlagsAndOnlyForTheTwoPins) {
    for (VstInt32 opcode : {effGetInputProperties, effGetOutputProperties}) {
        for (VstInt32 index : kIndices) {
            auto properties = std::make_unique<VstPinProperties>();
            auto* raw = reinterpret_cast<unsigned char*>(properties.get());
            std::memset(raw, kGuard, sizeof(VstPinProperties));
            const VstIntPtr answer = host.dispatch(opcode, index, 0, properties.get());
            if (index == 0 || index == 1) {
                EXPECT_EQ(answer, 1);
                EXPECT_NE(std::memchr(properties->label, 0, sizeof properties->label), nullptr);
                for (size_t i = offsetof(VstPinProperties, arrangementType); i < sizeof(VstPinProperties);
                     ++i)
                    ASSERT_EQ(raw[i], kGuard) << "opcode " << opcode << " byte " << i;
            } else {
                EXPECT_EQ(answer, 0);
                for (size_t i = 0; i < sizeof(VstPinProperties); ++i)
                    ASSERT_EQ(raw[i], kGuard) << "opcode " << opcode << " index " << index << " byte " << i;
            }
        }
    }
}

// Host texts the effect reads: an unterminated kilobyte is read only up to
// what the name field holds (under AddressSanitizer a read past the heap
// block would stop the test).
TEST_F(HostBuffers, UnterminatedProgramNameFromTheHostIsReadOnlyUpToTheField) {
    constexpr size_t kSize = 1024;
    std::unique_ptr<char[]> name(new char[kSize]);
    std::memset(name.get(), 'Q', kSize);
    host.dispatch(effSetProgram, 0, 5);
    host.dispatch(effSetProgramName, 0, 0, name.get());
    EXPECT_EQ(host.text(effGetProgramName), std::string(kProgramNameBound - 1, 'Q'));
    EXPECT_EQ(host.text(effGetProgramNameIndexed, 5), std::string(kProgramNameBound - 1, 'Q'));
    // The neighbours are untouched.
    EXPECT_NE(host.text(effGetProgramNameIndexed, 4), std::string(kProgramNameBound - 1, 'Q'));
    EXPECT_NE(host.text(effGetProgramNameIndexed, 6), std::string(kProgramNameBound - 1, 'Q'));

    // An empty name and a name of exactly the size hosts use (24 bytes with
    // its terminator) are taken whole.
    char empty[1] = {0};
    host.dispatch(effSetProgramName, 0, 0, empty);
    EXPECT_EQ(host.text(effGetProgramName), "");
    std::unique_ptr<char[]> hostSized(new char[kVstMaxProgNameLen]);
    std::memset(hostSized.get(), 'h', kVstMaxProgNameLen - 1);
    hostSized[kVstMaxProgNameLen - 1] = 0;
    host.dispatch(effSetProgramName, 0, 0, hostSized.get());
    EXPECT_EQ(host.text(effGetProgramName), std::string(kVstMaxProgNameLen - 1, 'h'));
}

TEST_F(HostBuffers, TextsTheEffectOnlyReadsAreNotWrittenTo) {
    for (VstInt32 opcode : {effCanDo, effString2Parameter}) {
        GuardedBuffer buffer;
        buffer.bytes[kBufferSize - 1] = 0; // a terminated (guard-pattern) text
        GuardedBuffer before = buffer;
        host.dispatch(opcode, 3, 0, buffer.text(), 0.0f);
        EXPECT_EQ(std::memcmp(buffer.bytes, before.bytes, kBufferSize), 0) << "opcode " << opcode;
    }
}
