// The plan that fills a target size, and the checks of what a run wrote: values, no encoder.

#include "engine/TargetSize.h"
#include "engine/JobPlan.h"
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// In milliseconds. A stream of R bit/s takes R * 60 / 8 bytes over this time, the conversion that
// the sums below rely on.
constexpr int64_t kMinute = 60000;

// Size and frame rate matter most here: they set the packet count and the least bitrate accepted
// for the picture. The stream's own bitrate is left unset.
TStreamInfo Video(int width = 640, int height = 360, double rate = 25) {
    TStreamInfo stream;
    stream.Kind = TStreamKind::Video;
    stream.Index = 0;
    stream.Codec = "h264";
    stream.Width = width;
    stream.Height = height;
    stream.FrameRate = rate;
    return stream;
}

// The bitrate counts only when the sound is copied; encoded sound takes its rate from the profile
// or the encoder's default.
TStreamInfo Audio(int64_t bitrate = 128000, const QString& codec = "aac") {
    TStreamInfo stream;
    stream.Kind = TStreamKind::Audio;
    stream.Index = 1;
    stream.Codec = codec;
    stream.SampleRate = 48000;
    stream.Channels = 2;
    stream.Bitrate = bitrate;
    return stream;
}

TVideoInfo Info(int64_t durationMs, std::vector<TStreamInfo> streams) {
    TVideoInfo info;
    info.DurationMSec = durationMs;
    info.Streams.All = std::move(streams);
    return info;
}

// Profiles and expected results go through the same splitting, so the tests compare lists of
// arguments and not spacing.
QStringList Args(const char* text) {
    return SplitCommandLine(QString::fromUtf8(text));
}

// Index 1 matches the stream that Audio() makes. Passing this fit tells the plan to reckon with
// the input's sound rate instead of the profile's.
TStreamFit AudioCopied() {
    return {TStreamKind::Audio, 1, true, "audio copied"};
}

} // namespace

TEST(TargetSizeTest, TheRateFillsTheTargetAfterTheSoundAndTheContainer) {
    struct Case {
        const char* name;
        TVideoInfo info;
        const char* profile;
        std::vector<TStreamFit> fits;
        const char* extension;
        int64_t target;
        const char* option;
        // In bits per second; 0 where there is no sound beside a picture, or where the sound
        // itself gets the planned rate. The plan's value is not checked then.
        int64_t audioBitrate;
        int64_t overhead;
    };
    // MP4: 2000 bytes and 10 a packet; Matroska 1500 and 8; 25 frames and 48 audio packets a
    // second.
    const Case cases[] = {
        {"video and encoded sound at the profile's rate",
         Info(kMinute, {Video(), Audio()}),
         "-c:v libx264 -crf 23 -c:a aac -b:a 64k",
         {},
         ".mp4",
         2'000'000,
         "-b:v",
         64000,
         2000 + 10 * 73 * 60},
        {"encoded sound at the encoder's default rate",
         Info(kMinute, {Video(), Audio()}),
         "-c:v libx264 -c:a libopus",
         {},
         ".mkv",
         5'000'000,
         "-b:v",
         96000,
         1500 + 8 * 73 * 60},
        {"copied sound keeps the input's rate",
         Info(kMinute, {Video(), Audio(192000)}),
         "-c:v libx264 -c:a aac",
         {AudioCopied()},
         ".mp4",
         5'000'000,
         "-b:v",
         192000,
         2000 + 10 * 73 * 60},
        {"no sound",
         Info(kMinute, {Video()}),
         "-c:v libx264 -an",
         {},
         ".mkv",
         2'000'000,
         "-b:v",
         0,
         1500 + 8 * 25 * 60},
        {"sound alone gets the rate",
         Info(kMinute, {Audio()}),
         "-c:a libmp3lame -b:a 192k",
         {},
         ".mp3",
         1'000'000,
         "-b:a",
         0,
         4096 + 12 * 48 * 60},
    };
    // First case in numbers: 97.5 % of 2,000,000 is 1,950,000 bytes. The sound takes 64000 * 60 /
    // 8 = 480,000 and the container 45,800, which leaves 1,424,200 bytes, or about 189,893 bit/s
    // for the picture.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTargetPlan plan =
            PlanTargetSize(c.info, Args(c.profile), c.fits, c.extension, c.target);
        ASSERT_TRUE(plan.Ok) << plan.Refusal.toStdString();
        EXPECT_EQ(plan.Rate.Option, c.option);
        EXPECT_EQ(plan.OverheadBytes, c.overhead);
        if (c.audioBitrate > 0) {
            EXPECT_EQ(plan.AudioBitrate, c.audioBitrate);
        }
        // Sound counts as fixed only when the picture gets the rate. With -b:a as the option, the
        // container's bytes are the only fixed part.
        const int64_t audioBytes = plan.Rate.Option == "-b:v" ? c.audioBitrate * 60 / 8 : 0;
        EXPECT_EQ(plan.Rate.FixedBytes, audioBytes + c.overhead);
        // The streams at the planned rates fill 97.5 % of the target.
        const double filled = static_cast<double>(plan.Rate.Bitrate) * 60 / 8 +
                              static_cast<double>(audioBytes) + static_cast<double>(c.overhead);
        // The rate is a whole number of bits per second, and one bit per second is 7.5 bytes a
        // minute. The tolerance is 10 bytes for the smallest target here, so rounding passes but a
        // forgotten part of the sum does not.
        EXPECT_NEAR(filled / static_cast<double>(c.target), kTargetAim, 1e-5);
    }
}

TEST(TargetSizeTest, TargetsThatCannotBeMetAreRefusedWithTheSmallestSizeThatWorks) {
    struct Case {
        const char* name;
        TVideoInfo info;
        const char* profile;
        int64_t target;
        const char* reason; // part of the refusal
    };
    // 640x360 at 25 fps needs 0.03 * 640 * 360 * 25 = 172.8 kb/s: 1,296,000 bytes a minute; with
    // 160 kb/s of sound (1,200,000) and the container (45,800) that is 2,541,800, over 97.5 %:
    // 2,606,974, shown rounded up as 2.61 MB.
    const Case cases[] = {
        {"the picture under the floor", Info(kMinute, {Video(), Audio()}),
         "-c:v libx264 -c:a aac -b:a 160k", 2'000'000,
         "the video would get 94 kb/s, under the least 173 kb/s that a 640x360 picture at 25 fps "
         "needs; the smallest size that would work is 2.61 MB"},
        {"the sound alone", Info(kMinute, {Video(), Audio()}), "-c:v libx264 -c:a aac -b:a 160k",
         1'000'000,
         "the sound and the container alone take 1.25 MB; the smallest size that would work is "
         "2.61 MB"},
        {"an unknown duration", Info(0, {Video(), Audio()}), "-c:v libx264", 2'000'000,
         "the input's duration is unknown"},
        {"lossless sound alone", Info(kMinute, {Audio()}), "-c:a flac", 2'000'000,
         "the profile's audio encoder flac is lossless"},
        {"sound alone under 8 kb/s", Info(kMinute, {Audio()}), "-c:a aac", 50'000,
         "under the least 8 kb/s; the smallest size that would work is 93.2 KB"},
    };
    // For the first refusal, 1,950,000 - 1,200,000 - 45,800 = 704,200 bytes leave 94 kb/s. For
    // sound alone, 8 kb/s needs 60,000 bytes and the container 2000 + 10 * 48 * 60 = 30,800;
    // 90,800 / 0.975 is 93,129, rounded up to 93.2 KB. Rounding down would name a size that is
    // refused again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TTargetPlan plan = PlanTargetSize(c.info, Args(c.profile), {}, ".mp4", c.target);
        EXPECT_FALSE(plan.Ok);
        EXPECT_TRUE(plan.Refusal.contains(c.reason)) << plan.Refusal.toStdString();
    }
}

TEST(TargetSizeTest, TheRateReplacesTheProfilesQualityAndLiftsACapUnderIt) {
    struct Case {
        const char* name;
        const char* profile;
        const char* option;
        int64_t bitrate;
        const char* expected;
    };
    // A rate already present is replaced in place; otherwise the new one goes to the end. A raised
    // cap keeps its proportion: 1500k over 1000k is 1.5, so 2,000,000 gives 3,000,000, and the
    // buffer, twice the old cap, becomes 6,000,000. Without an old rate the cap becomes 1.5 times
    // the new one.
    const Case cases[] = {
        {"constant quality dropped", "-c:v libx264 -crf 23 -preset slow", "-b:v", 500000,
         "-c:v libx264 -preset slow -b:v 500000"},
        {"a rate replaced", "-c:v libx264 -b:v 3000k -c:a aac", "-b:v", 800000,
         "-c:v libx264 -b:v 800000 -c:a aac"},
        {"a cap over the rate kept", "-c:v libx264 -b:v 1000k -maxrate 1500k -bufsize 2000k",
         "-b:v", 800000, "-c:v libx264 -b:v 800000 -maxrate 1500k -bufsize 2000k"},
        {"a cap under the rate raised with its buffer",
         "-c:v libx264 -b:v 1000k -maxrate 1500k -bufsize 3000k", "-b:v", 2000000,
         "-c:v libx264 -b:v 2000000 -maxrate 3000000 -bufsize 6000000"},
        {"a cap without a rate", "-c:v libvpx-vp9 -crf 30 -maxrate 500k", "-b:v", 1000000,
         "-c:v libvpx-vp9 -maxrate 1500000 -b:v 1000000"},
        {"sound quality replaced", "-c:a libmp3lame -q:a 2", "-b:a", 128000,
         "-c:a libmp3lame -b:a 128000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithTargetBitrate(Args(c.profile), c.option, c.bitrate), Args(c.expected));
    }
}

TEST(TargetSizeTest, OnlyAnOutputOverTheTargetOrFarUnderItRunsAgain) {
    // 1 MB at 1000 kb/s, of which 100,000 bytes do not move with the rate.
    const TTargetRate rate{1'000'000, "-b:v", 1'000'000, 100'000, kMinute};
    using TAction = TTargetCheck::TAction;
    struct Case {
        int64_t bytes;
        // How many reruns have already been made, not how many remain.
        int corrections;
        TAction action;
    };
    // Both ends of the range from 950,000 to 1,000,000 bytes are kept. After two corrections no
    // further run is made: an output over the target fails, while one far under it is kept, since
    // it still respects the limit.
    const Case cases[] = {
        {1'000'000, 0, TAction::Keep},  {950'000, 0, TAction::Keep},
        {1'000'001, 0, TAction::Rerun}, {1'000'001, 1, TAction::Rerun},
        {1'000'001, 2, TAction::Fail},  {949'999, 0, TAction::Rerun},
        {900'000, 1, TAction::Rerun},   {900'000, 2, TAction::Keep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bytes << " after " << c.corrections);
        EXPECT_EQ(CheckTargetResult(rate, c.bytes, c.corrections).Action, c.action);
    }
    // The rate moves what it makes: 1,100,000 written, 1,000,000 of it the rate's, aimed at 96.5 %
    // of the target after one miss: 865,000 / 1,000,000 of the rate.
    const TTargetCheck over = CheckTargetResult(rate, 1'100'000, 0);
    EXPECT_EQ(over.Bitrate, 865'000);
    EXPECT_TRUE(over.Text.contains("over the target")) << over.Text.toStdString();
    const TTargetCheck under = CheckTargetResult(rate, 700'000, 0);
    // An output that was too small is aimed at the usual 97.5 %: 975,000 less the fixed 100,000
    // leaves 875,000, against 600,000 bytes that the rate made. The 64-bit type is needed because
    // the product, 875,000,000,000, does not fit in 32 bits; the division then drops the fraction
    // and gives 1,458,333.
    EXPECT_EQ(under.Bitrate, int64_t{875'000} * 1'000'000 / 600'000);
}

TEST(TargetSizeTest, ATargetMakesTwoPassesAtTheRateWithTheSoundCopiedWhenItFits) {
    const TJobPaths paths{"/out/quorell-unfinished-0000ABCD.mp4", "/out/clip.mp4",
                          "/out/quorell-unfinished-0000ABCD.pass"};
    const std::vector<TStringWithValue> options{{"v", "-c:v libx264 -crf 23"},
                                                {"a", "-c:a aac -b:a 160k"}};
    // Sound at 128 kb/s lies under the profile's 160k, so it can be copied while the picture is
    // encoded.
    TVideoInfo info = Info(kMinute, {Video(), Audio(128000)});
    const TJobChoices choices{.CopyStreams = true, .TargetBytes = 5'000'000};
    const TJobPlan plan = MakeJobPlan({"/in/a.mkv", info}, options, choices, paths);
    ASSERT_EQ(plan.Steps.size(), 2U);
    // Ends the test here if there is no target, because the lines below read through it.
    ASSERT_TRUE(plan.Target);
    EXPECT_EQ(plan.Steps[0].Role, TStepRole::FirstPass);
    EXPECT_EQ(plan.Steps[1].Role, TStepRole::SecondPass);
    const QString rate = QString::number(plan.Target->Bitrate);
    // The -crf of the profile must be gone, as the rate takes its place. The encoder writes to the
    // temporary name, and both passes must share one log prefix for the second to find the first's
    // statistics.
    EXPECT_EQ(plan.Steps[1].Arguments, (QStringList{"-i",
                                                    "/in/a.mkv",
                                                    "-y",
                                                    "-v",
                                                    "error",
                                                    "-stats",
                                                    "-map",
                                                    "0:0",
                                                    "-map",
                                                    "0:1",
                                                    "-c:v",
                                                    "libx264",
                                                    "-c:a",
                                                    "copy",
                                                    "-b:v",
                                                    rate,
                                                    "-pass",
                                                    "2",
                                                    "-passlogfile",
                                                    paths.PassLogPrefix,
                                                    paths.TempOutput}));
    // The first pass only gathers statistics on the picture, so encoding sound in it would be
    // wasted work.
    EXPECT_TRUE(plan.Steps[0].Arguments.contains("-an"));
    EXPECT_EQ(plan.Steps[1].FinalFile, paths.FinalOutput);
    ASSERT_EQ(plan.Streams.size(), 2U);
    EXPECT_FALSE(plan.Streams[0].Copy); // the video is encoded, whatever it was
    EXPECT_TRUE(plan.Streams[1].Copy);
    // 128 kb/s of sound copied, not the profile's 160.
    EXPECT_EQ(plan.Target->FixedBytes, 960'000 + 2000 + 10 * 73 * 60);

    // Unknown input: only the query, and the plan is made again once it has read the input.
    const TJobPlan unknown = MakeJobPlan({"/in/a.mkv", std::nullopt}, options, choices, paths);
    ASSERT_EQ(unknown.Steps.size(), 1U);
    EXPECT_EQ(unknown.Steps[0].Role, TStepRole::MediaQuery);

    // A target that cannot be met: no step, the reason.
    const TJobPlan refused = MakeJobPlan({"/in/a.mkv", info}, options,
                                         {.CopyStreams = true, .TargetBytes = 100'000}, paths);
    // 97.5 % of 100,000 bytes is 97,500, far less than the 960,000 that the copied sound takes by
    // itself.
    EXPECT_TRUE(refused.Steps.empty());
    EXPECT_TRUE(refused.Refusal.contains("smallest size")) << refused.Refusal.toStdString();

    // Sound alone: one run at the rate, never a copy.
    const TJobPlan sound = MakeJobPlan({"/in/a.m4a", Info(kMinute, {Audio()})},
                                       {{"a", "-c:a aac -b:a 160k"}}, choices, paths);
    // This stream would fit the profile and copying is allowed by the choices, yet a copy would
    // keep the input's rate and could not be steered to the target size. One pass is enough, with
    // the rate given to the sound.
    ASSERT_EQ(sound.Steps.size(), 1U);
    EXPECT_EQ(sound.Steps[0].Role, TStepRole::Conversion);
    ASSERT_TRUE(sound.Target);
    EXPECT_EQ(sound.Target->Option, "-b:a");
    EXPECT_TRUE(sound.Steps[0].Arguments.contains(QString::number(sound.Target->Bitrate)));
    EXPECT_FALSE(sound.Steps[0].Arguments.contains("copy"));
}
