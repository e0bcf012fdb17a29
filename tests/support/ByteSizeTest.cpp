/*
 * These tests check sizes in both directions: text a user types is parsed into a byte count, and
 * byte counts are turned into short labels. Both run through a table of inputs and expected
 * results, and a failing row is reported by its input.
 */
#include "support/ByteSize.h"

#include "TestMedia.h" // readable QString values in failure messages

#include <gtest/gtest.h>

namespace {

// A plain unit counts in thousands and an added "i" in steps of 1024, so "2k" is 2000 and "1Ki" is
// 1024. A fraction has to yield at least one byte: "0.0001K" is a tenth of a byte and is refused.
TEST(ParseByteSize, UnitsAndSpellings) {
    const struct {
        const char* text;
        int64_t bytes; // 0: refused
    } cases[] = {
        {"2000000", 2000000},
        {"25M", 25000000},
        {"25 MB", 25000000},
        {"25mb", 25000000},
        {"1.5G", 1500000000},
        {"4,7 GB", 4700000000},
        {"8Mi", 8388608},
        {"8 MiB", 8388608},
        {"1Ki", 1024},
        {"2k", 2000},
        {"1T", 1000000000000},
        {" 700 MB ", 700000000},
        {"", 0},
        {"MB", 0},
        {"-5M", 0},
        {"0", 0},
        {"1.5", 0},
        {"12Q", 0},
        {"5 M B", 0},
        {"3i", 0},
        {"0.0001K", 0},
        {"99999999999T", 0},
    };
    for (const auto& c : cases) {
        const std::optional<int64_t> parsed = ParseByteSize(QString::fromUtf8(c.text));
        // Zero can mark a refusal because the input "0" is itself expected to be refused.
        if (c.bytes == 0) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        } else {
            // Stops the test on an empty result, since the next check dereferences it.
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(*parsed, c.bytes) << c.text;
        }
    }
}

// Rounding can change the unit: 999499 stays "999 KB", but 999500 would round to 1000 KB and so
// becomes "1.00 MB".
TEST(ByteSizeText, DecimalUnitsWithThreeDigits) {
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},        {999, "999 bytes"},      {1000, "1.00 KB"},
        {12345678, "12.3 MB"}, {1900000, "1.90 MB"},    {999499, "999 KB"},
        {999500, "1.00 MB"},   {4700000000, "4.70 GB"}, {123456789012, "123 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ByteSizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
    EXPECT_EQ(EstimatedSizeText(12345678), QStringLiteral("\u2248 12.3 MB"));
}

} // namespace
