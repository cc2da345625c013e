// The multiplication that stands in for a division on the sections'
// recurrences must give the float the division gives, for every input.
#include "engine/denormals.h"
#include "engine/sections.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace engine_detail;

namespace {

uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Dividends whose quotients by d fall on, next to and around the midpoints
// between floats (where a multiplication by 1/d rounds the other way), on
// and around powers of two, at the ends of the float range, and spread over
// the magnitudes the sections produce.
std::vector<double> dividends(double d) {
    std::vector<double> xs = {0.0,
                              -0.0,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              DBL_MIN,
                              4.9e-324,
                              FLT_MIN * d,
                              FLT_MIN * d * 0.75,
                              0x1p-125 * d,
                              FLT_MAX * d,
                              0x1p127 * d,
                              DBL_MAX};
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-140, 20);
    for (int i = 0; i < 4000; ++i) {
        const float f = static_cast<float>(std::ldexp(unit(rng), exponent(rng)));
        const double midpoint = (static_cast<double>(f) + std::nextafter(f, INFINITY)) / 2.0;
        const double power = std::ldexp(1.0, exponent(rng));
        for (double target : {midpoint, static_cast<double>(f), power}) {
            double x = target * d;
            for (int k = 0; k < 6; ++k)
                x = std::nextafter(x, -INFINITY);
            for (int k = 0; k < 13; ++k, x = std::nextafter(x, INFINITY)) {
                xs.push_back(x);
                xs.push_back(-x);
            }
        }
        xs.push_back(std::ldexp(unit(rng), exponent(rng)) * d);
    }
    return xs;
}

void expectSameAsDivision(double d) {
    const double r = 1.0 / d;
    int differ = 0;
    for (double x : dividends(d)) {
        const double expected = stored(x / d);
        const double got = storedQuotient(x, d, r);
        if (bitsOf(got) != bitsOf(expected) && !(std::isnan(got) && std::isnan(expected)))
            ADD_FAILURE() << "x = " << x << " d = " << d << ": " << got << " instead of " << expected
                          << " (differ " << ++differ << ")";
        if (differ > 10)
            return;
    }
}

} // namespace

// Every divisor the sections use: the drive envelope, the refresh peak, the
// automatic reduction, the de-ess rate and the timed envelope's A + 1.
TEST(StoredQuotient, GivesTheDivisionsFloat) {
    const double divisors[] = {3001.0, 6001.0, 5001.0, 501.0, 901.0, 1.0, 2.0, 1.0 + 7.0, 1.0 + 123.456f, 801.0};
    for (double d : divisors)
        expectSameAsDivision(d);
    ScopedDenormalGuard guard; // flushing and subnormals as read zero change nothing either
    for (double d : divisors)
        expectSameAsDivision(d);
}

// The multiplication alone would give another float here; these take the division.
TEST(StoredQuotient, ExactMidpointsRoundAsTheDivisionDoes) {
    for (double d : {3001.0, 6001.0, 5001.0, 501.0, 901.0}) {
        for (float f : {1.0f, 1.5f, 4096.0f, 32767.0f, 1e-5f}) {
            const double midpoint = (static_cast<double>(f) + std::nextafter(f, INFINITY)) / 2.0;
            const double x = midpoint * d; // exact: the midpoint has 25 bits, d at most 13
            ASSERT_EQ(x / d, midpoint);
            EXPECT_EQ(storedQuotient(x, d, 1.0 / d), stored(x / d)) << f << " " << d;
        }
    }
}
