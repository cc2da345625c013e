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

// Dividends whose quotients by d plus c fall on, next to and around the midpoints
// between floats (where a multiplication by 1/d rounds the other way), on
// and around powers of two, at the ends of the float range, and spread over
// the magnitudes the sections produce.
std::vector<double> dividends(double d, double c) {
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
        // With c, also the sums that nearly cancel (quotients near -c).
        const double near = c * (1.0 + std::ldexp(unit(rng) - 1.0, exponent(rng) / 8 - 6));
        for (double target :
             {midpoint, static_cast<double>(f), power, near, -near, c - near, 2.0 * near, -2.0 * near}) {
            double x = (target - c) * d;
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

// storedQuotient (c = 0) or storedQuotientPlus.
void expectSameAsDivision(double d, double c) {
    const double r = 1.0 / d;
    int differ = 0;
    for (double x : dividends(d, c)) {
        const double expected = c == 0.0 ? stored(x / d) : stored(x / d + c);
        const double got = c == 0.0 ? storedQuotient(x, d, r) : storedQuotientPlus(x, d, r, c);
        if (bitsOf(got) != bitsOf(expected) && !(std::isnan(got) && std::isnan(expected)))
            ADD_FAILURE() << "x = " << x << " d = " << d << ": " << got << " instead of " << expected
                          << " (differ " << ++differ << ")";
        if (differ > 10)
            return;
    }
}

} // namespace

// Every divisor the sections use: the drive envelope, low-pass and level
// (the last two plus epsilon), the refresh peak, the automatic reduction,
// the de-ess rate and the timed envelope's A + 1.
TEST(StoredQuotient, GivesTheDivisionsFloat) {
    const double divisors[] = {
        3001.0, 6001.0, 5001.0,         501.0, 601.0, 901.0, 1.0,
        2.0,    8.0,    1.0 + 123.456f, 801.0, 0.5,   -7.0,  0.0}; // A + 1 from attacks outside the range
    const auto all = [&] {
        for (double d : divisors)
            for (double c : {0.0, static_cast<double>(kEpsilon), 1.0, -0.5})
                expectSameAsDivision(d, c);
    };
    all();
    ScopedDenormalGuard guard; // flushing and subnormals read as zero change nothing either
    all();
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

// Without the magnitude test, for dividends that end in + kEps: whatever
// comes before (here also the sums that cancel to tiny values), the float is
// the division's.
TEST(StoredQuotient, ForASumWithEpsilonTheTieTestAloneGivesTheDivisionsFloat) {
    const double c = kEpsilon;
    const auto check = [&](double d) {
        const double r = 1.0 / d;
        int differ = 0;
        for (double s : dividends(d, c)) {
            for (double x : {s + c, s / d + c, -s / d + c}) {
                if (bitsOf(storedQuotientOfSumWithEps(x, d, r)) != bitsOf(stored(x / d)) && !std::isnan(x))
                    ADD_FAILURE() << "x = " << x << " d = " << d << " (differ " << ++differ << ")";
            }
        }
        return differ;
    };
    for (double d : {3001.0, 601.0, 501.0, 6001.0, 1.0}) {
        EXPECT_EQ(check(d), 0);
        ScopedDenormalGuard guard;
        EXPECT_EQ(check(d), 0);
    }
}
