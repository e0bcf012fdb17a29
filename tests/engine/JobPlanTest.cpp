// The plans of jobs, as values: no encoder runs.

#include "engine/JobPlan.h"
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace {

const TJobPaths kPaths{"/out/quorell-unfinished-0000ABCD.mp4", "/out/clip.mp4",
                       "/out/quorell-unfinished-0000ABCD.pass"};
// The empty option must add no argument, and the quotes around the filter must be gone once the
// text is split.
const std::vector<TStringWithValue> kOptions{
    {"Video codec", "-c:v libx264"}, {"Size", ""}, {"Filter", "-vf \"scale=iw/2:-2\""}};

// Turns the roles into a list of numbers, so that one comparison checks both the count and the
// order of the steps, and a failure prints them.
QStringList Roles(const TJobPlan& plan) {
    QStringList roles;
    for (const TJobStep& step : plan.Steps) {
        roles << QString::number(static_cast<int>(step.Role));
    }
    return roles;
}

TEST(JobPlanTest, TodaysConversionIsOneStepAndAQueryOnlyWhenThePlanNeedsTheUnknownInput) {
    // An input counts as known as soon as it has a TVideoInfo, even a default one with nothing
    // filled in; std::nullopt is what marks it unknown.
    const TJobPlan known = MakeJobPlan({"/in/a b.mkv", TVideoInfo{}}, kOptions, {}, kPaths);
    ASSERT_EQ(known.Steps.size(), 1U);
    const TJobStep& step = known.Steps[0];
    EXPECT_EQ(step.Role, TStepRole::Conversion);
    EXPECT_EQ(step.Arguments,
              (QStringList{"-i", "/in/a b.mkv", "-y", "-hide_banner", "-v", "level+info", "-stats",
                           "-c:v", "libx264", "-vf", "scale=iw/2:-2", kPaths.TempOutput}));
    EXPECT_EQ(step.TempFiles, QStringList{kPaths.TempOutput});
    EXPECT_EQ(step.Output, kPaths.TempOutput);
    EXPECT_EQ(step.FinalFile, kPaths.FinalOutput);

    // The conversion's own output tells what it needs of an unknown input.
    const TJobPlan plain = MakeJobPlan({"/in/a b.mkv", std::nullopt}, kOptions, {}, kPaths);
    ASSERT_EQ(plain.Steps.size(), 1U);
    // Compares the whole step, so knowing the input or not must make no difference to a plain
    // conversion.
    EXPECT_EQ(plain.Steps[0], step);

    // Copied streams are chosen from the input's streams, two passes and a target size need the
    // duration before they start (a target's passes are planned once the query has read it).
    const TJobChoices needing[] = {{.CopyStreams = true}, {.TwoPass = true}, {.TargetBytes = 1000}};
    // Only the first step is compared, because what follows the query differs between these
    // choices.
    for (const TJobChoices& choices : needing) {
        const TJobPlan unknown =
            MakeJobPlan({"/in/a b.mkv", std::nullopt}, kOptions, choices, kPaths);
        ASSERT_FALSE(unknown.Steps.empty());
        EXPECT_EQ(unknown.Steps[0].Role, TStepRole::MediaQuery);
        EXPECT_EQ(unknown.Steps[0].Arguments, (QStringList{"-i", "/in/a b.mkv"}));
        EXPECT_TRUE(unknown.Steps[0].TempFiles.isEmpty());
        EXPECT_TRUE(unknown.Steps[0].FinalFile.isEmpty());
        EXPECT_TRUE(NeedsMediaQuery(choices));
    }
    // Step 0 is the query. Without streams to choose from, step 1 is still the plain encoding.
    EXPECT_EQ(MakeJobPlan({"/in/a b.mkv", std::nullopt}, kOptions, {.CopyStreams = true}, kPaths)
                  .Steps[1],
              step);
    EXPECT_FALSE(NeedsMediaQuery({}));
}

TEST(JobPlanTest, TwoPassesShareTheStatisticsAndOnlyTheSecondWritesTheOutput) {
    const TJobPlan plan =
        MakeJobPlan({"/in/a.avi", TVideoInfo{}}, kOptions, {.TwoPass = true}, kPaths);
    ASSERT_EQ(Roles(plan), (QStringList{QString::number(int(TStepRole::FirstPass)),
                                        QString::number(int(TStepRole::SecondPass))}));
    const TJobStep& first = plan.Steps[0];
    const TJobStep& second = plan.Steps[1];
    // The encoder is given only the prefix and adds these endings itself: ffmpeg appends the
    // stream number and .log, and libx264 keeps its macroblock tree data in a second file. The
    // plan has to predict both names to be able to clean them up.
    const QStringList logs{kPaths.PassLogPrefix + "-0.log", kPaths.PassLogPrefix + "-0.log.mbtree"};
    EXPECT_EQ(first.Arguments,
              (QStringList{"-i", "/in/a.avi", "-y", "-v", "error", "-stats", "-c:v", "libx264",
                           "-vf", "scale=iw/2:-2", "-pass", "1", "-passlogfile",
                           kPaths.PassLogPrefix, "-an", kPaths.TempOutput}));
    // Both passes list the same three files, so whichever one fails names everything there is to
    // remove. The lists are compared in order, and the order differs: the logs come first here,
    // the output first in the second pass.
    EXPECT_EQ(first.TempFiles, logs + QStringList{kPaths.TempOutput});
    // The first pass does write to the temporary path, but its result is not the job's output, so
    // neither Output nor FinalFile may name it.
    EXPECT_TRUE(first.Output.isEmpty());
    EXPECT_TRUE(first.FinalFile.isEmpty());
    EXPECT_EQ(second.Arguments.mid(second.Arguments.size() - 5),
              (QStringList{"-pass", "2", "-passlogfile", kPaths.PassLogPrefix, kPaths.TempOutput}));
    EXPECT_EQ(second.TempFiles, QStringList{kPaths.TempOutput} + logs);
    EXPECT_EQ(second.Output, kPaths.TempOutput);
    EXPECT_EQ(second.FinalFile, kPaths.FinalOutput);
}

TEST(JobPlanTest, PathsAndOptionsNeverBecomeOtherArguments) {
    // A file name with quotes, blanks and a leading dash stays one argument; the options text
    // is split as the profile wrote it.
    const QString input = R"(/in/-y "x" \ 'y'.mp4)";
    const TJobPaths paths{R"(/o ut/quorell-unfinished-00000001.mp4)", "/o ut/f.mp4", {}};
    const TJobPlan plan =
        MakeJobPlan({input, TVideoInfo{}}, {{"a", "-metadata \"title=a b\""}}, {}, paths);
    const QStringList& args = plan.Steps.at(0).Arguments;
    EXPECT_EQ(args.at(1), input);
    // Skips the seven fixed arguments from -i to -stats, which leaves the split options and the
    // output path.
    EXPECT_EQ(args.mid(7), (QStringList{"-metadata", "title=a b", paths.TempOutput}));
    // The text the runner is given splits back into the same list.
    EXPECT_EQ(SplitCommandLine(JoinArguments(args)), args);
}

TEST(JobPlanTest, ProgressIsTheWeightedSumOfTheSteps) {
    struct Case {
        std::vector<int> weights;
        std::size_t step;
        double fraction;
        int percent;
    };
    // A step's share is the weights before it plus its own weight times the fraction, rounded:
    // with 25 and 75, half of step 1 gives 25 + 37.5 = 62.5, shown as 63. Fractions outside 0 to 1
    // are clamped, so 1.5 gives 100, and -1.0 in step 1 of 50 and 50 stays at 50. A step of weight
    // 0 does not move the bar even when it is complete.
    const Case cases[] = {
        {{100}, 0, 0.0, 0},     {{100}, 0, 0.424, 42},   {{100}, 0, 1.5, 100},
        {{0, 100}, 0, 1.0, 0},  {{0, 100}, 1, 0.5, 50},  {{50, 50}, 0, 0.5, 25},
        {{50, 50}, 1, 0.0, 50}, {{50, 50}, 1, 1.0, 100}, {{25, 75}, 1, 0.5, 63},
        {{0}, 0, 0.5, 0},       {{50, 50}, 1, -1.0, 50},
    };
    for (const Case& c : cases) {
        // Percent needs nothing but the weights, so the steps are otherwise left empty.
        TJobPlan plan;
        for (const int weight : c.weights) {
            TJobStep step;
            step.Weight = weight;
            plan.Steps.push_back(step);
        }
        EXPECT_EQ(plan.Percent(c.step, c.fraction), c.percent)
            << "step " << c.step << " at " << c.fraction;
    }
}

// With copying on, the conversion copies what fits once the input's streams are known; a plan
// whose input is not known yet, or whose streams were not read, encodes as the options say.
TEST(JobPlanTest, CopyingStreamsNeedsTheInputsStreams) {
    const std::vector<TStringWithValue> options{{"Video", "-c:v libx264 -pix_fmt yuv420p"},
                                                {"Audio", "-c:a aac -b:a 160k"}};
    // The video already has the codec and pixel format the options ask for, so it can be copied.
    // The sound is FLAC where AAC is wanted, so it has to be encoded.
    TVideoInfo info;
    TStreamInfo video;
    video.Kind = TStreamKind::Video;
    video.Index = 0;
    video.Codec = "h264";
    video.PixelFormat = "yuv420p";
    video.Width = 1280;
    video.Height = 720;
    video.FrameRate = 25;
    video.Bitrate = 2000000;
    TStreamInfo audio;
    audio.Kind = TStreamKind::Audio;
    audio.Index = 1;
    audio.Codec = "flac";
    info.Streams.All = {video, audio};

    const TJobPlan copying =
        MakeJobPlan({"/in/a.mkv", info}, options, {.CopyStreams = true}, kPaths);
    ASSERT_EQ(copying.Steps.size(), 1U);
    ASSERT_EQ(copying.Streams.size(), 2U);
    EXPECT_TRUE(copying.Streams[0].Copy);
    EXPECT_FALSE(copying.Streams[1].Copy);
    // Each stream is mapped by its index in the input. The audio options stay as written, while
    // the video options, -pix_fmt included, give way to -c:v copy, since a copied stream cannot be
    // converted.
    EXPECT_EQ(copying.Steps[0].Arguments,
              (QStringList{"-i", "/in/a.mkv", "-y", "-hide_banner", "-v", "level+info", "-stats",
                           "-map", "0:0", "-map", "0:1", "-c:a", "aac", "-b:a", "160k", "-c:v",
                           "copy", kPaths.TempOutput}));

    const TJobPlan plain = MakeJobPlan({"/in/a.mkv", info}, options, {}, kPaths);
    const TJobPlan unknown =
        MakeJobPlan({"/in/a.mkv", std::nullopt}, options, {.CopyStreams = true}, kPaths);
    // This input is known but lists no streams, so unlike the unknown one it gets no query, and
    // still there is nothing to choose for copying.
    const TJobPlan unread =
        MakeJobPlan({"/in/a.mkv", TVideoInfo{}}, options, {.CopyStreams = true}, kPaths);
    EXPECT_TRUE(plain.Streams.empty());
    EXPECT_TRUE(unknown.Streams.empty());
    EXPECT_TRUE(unread.Streams.empty());
    // The unknown input's plan starts with the query, so its conversion is the last step; the
    // unread one has its conversion at index 0. Both must equal the plan made without copying.
    EXPECT_EQ(unknown.Steps.back(), plain.Steps[0]);
    EXPECT_EQ(unread.Steps[0], plain.Steps[0]);
}

} // namespace
