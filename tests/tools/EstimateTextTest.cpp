// The headless converter's estimate lines and its free-space decision, without an encoder.

#include "OutputEstimates.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

namespace {

// Brace order matters here: basis and bytes form the nested size estimate, and the problem text
// follows it. The problem stays empty for files whose size is known.
TFileEstimate Estimate(const char* file, TSizeEstimate::TBasis basis, int64_t bytes,
                       const char* problem = "") {
    return {file, {basis, bytes}, problem};
}

TEST(EstimateTextTest, LinesAndTotal) {
    using TBasis = TSizeEstimate::TBasis;
    // A size of 0 bytes is what counts as unknown, whatever the basis: the last entry names
    // samples as its basis and still expects "size unknown". Each unknown entry carries the
    // problem text that its line shows in brackets.
    const std::vector<TFileEstimate> files{
        Estimate("/in/clip.mov", TBasis::Bitrate, 12300000),
        Estimate("/in/talk.mkv", TBasis::Samples, 48000000),
        Estimate("/in/fit.mp4", TBasis::Target, 8000000),
        Estimate("/in/raw.h264", TBasis::Unknown, 0, "the input's duration is unknown"),
        Estimate("/in/q.mp4", TBasis::Samples, 0, "samples failed: no encoder")};
    // Entry i is the line for files[i], so both lists must keep the same order and length. Units
    // are decimal with three significant digits: 12300000 bytes read as 12.3 MB, 8000000 as 8.00
    // MB.
    const QStringList lines{"clip.mov: ≈ 12.3 MB (bitrate)", "talk.mkv: ≈ 48.0 MB (samples)",
                            "fit.mp4: ≈ 8.00 MB (target)",
                            "raw.h264: size unknown (the input's duration is unknown)",
                            "q.mp4: size unknown (samples failed: no encoder)"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(EstimateLine(files[i]), lines[static_cast<qsizetype>(i)]);
    }
    const TEstimateTotal total = TotalOf(files);
    // 12300000 + 48000000 + 8000000 = 68300000; the two unknown files add nothing to the bytes and
    // are counted apart.
    EXPECT_EQ(total.Bytes, 68300000);
    EXPECT_EQ(total.Unknown, 2);
    EXPECT_EQ(TotalLine(total), "Total: ≈ 68.3 MB (2 files of unknown size)");
    // With no unknown files the bracketed note is left out.
    EXPECT_EQ(TotalLine({1000, 0}), "Total: ≈ 1.00 KB");
}

TEST(EstimateTextTest, FreeSpaceDecision) {
    struct TCase {
        TEstimateTotal Total;
        std::optional<int64_t> Free;
        QString Problem;
    };
    // An empty Problem means the conversion may go ahead. Refusal needs a known free space that is
    // smaller than the known total, so 6000000 bytes into 6000000 passes and 7000000 does not.
    const std::vector<TCase> cases{
        {{5000000, 0}, 6000000, {}},
        {{6000000, 0}, 6000000, {}},      // exactly full still fits
        {{6000001, 0}, std::nullopt, {}}, // free space unknown: nothing to refuse on
        {{7000000, 0},
         6000000,
         "the outputs need about 7.00 MB, but /out has only 6.00 MB free; nothing converted "
         "(--force converts anyway)"},
        {{7000000, 1},
         6000000,
         "the outputs need about 7.00 MB, but /out has only 6.00 MB free (1 file of unknown size "
         "counted as 0); nothing converted (--force converts anyway)"},
        {{0, 3}, 0, {}}, // nothing known: nothing to refuse on
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(FreeSpaceProblem(c.Total, c.Free, "/out"), c.Problem);
    }
}

} // namespace
