// The size estimate from the options and the input's information, without encoding.

#include "engine/SizeEstimate.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

namespace {

using TBasis = TSizeEstimate::TBasis;

// An input of 100 seconds: H.264 at 2 Mb/s in 1280x720 and AAC at 128 kb/s, stereo 48 kHz.
TVideoInfo Input(qint64 durationMSec = 100000) {
    TVideoInfo info;
    info.DurationMSec = durationMSec;
    // The codecs are also held outside the stream list, so a case that empties the list still
    // leaves an input with known codecs.
    info.VideoCodec = QStringLiteral("h264");
    info.AudioCodec = QStringLiteral("aac");
    info.Stereo = true;
    info.AudioSamplingRate = 48000;
    TStreamInfo video;
    video.Kind = TStreamKind::Video;
    video.Index = 0;
    video.Codec = QStringLiteral("h264");
    video.Profile = QStringLiteral("High");
    video.Level = 31;
    video.PixelFormat = QStringLiteral("yuv420p");
    video.Width = 1280;
    video.Height = 720;
    video.FrameRate = 25;
    video.Bitrate = 2000000;
    TStreamInfo audio;
    audio.Kind = TStreamKind::Audio;
    audio.Index = 1;
    audio.Codec = QStringLiteral("aac");
    audio.SampleRate = 48000;
    audio.Channels = 2;
    audio.Bitrate = 128000;
    info.Streams.Container = QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2");
    // 12 kb/s more than the two streams together. The case without a rate per stream depends on
    // this figure: 2140 less 128 for the sound leaves 2012 kb/s for the video.
    info.Streams.Bitrate = 2140000;
    info.Streams.All = {video, audio};
    return info;
}

// Puts the whole text into one entry, where a real profile spreads its options over several.
std::vector<TStringWithValue> Options(const QString& text) {
    return {{QStringLiteral("options"), text}};
}

struct TCase {
    const char* Name;
    TVideoInfo Info;
    const char* Options;
    TJobChoices Choices;
    const char* Extension;
    TBasis Basis;
    int64_t Streams; // the streams' bytes; the container's overhead comes on top
    bool Video;      // the output holds a video stream
    bool Audio;
    // Differs from the input's length only where the options cut the output, so the other cases
    // leave it out.
    qint64 OutputMSec = 100000;
};

// Expected stream sizes are kb/s times seconds times 1000 / 8. The first case gives (3000 + 160) *
// 100 * 1000 / 8 = 39500000 bytes.
TEST(SizeEstimateTest, EachKindOfProfile) {
    TVideoInfo noBitrates = Input();
    noBitrates.Streams.All[0].Bitrate = 0; // a container that keeps no rate per stream
    TVideoInfo unknownStreams = Input();
    // With no stream list there is nothing to judge a copy by, so the case asking for one is still
    // expected to be counted at the options' own rates.
    unknownStreams.Streams = {};
    const TJobChoices copy{false, true, 0};
    // Asks for two passes and copying together. Two passes win, so the expected size uses the
    // options' 3000 and 160 kb/s and not the input's rates.
    const TJobChoices twoPassCopy{true, true, 0};
    // Where the options name no rate, the encoder's default counts: 69 kb/s for mono AAC, 200 kb/s
    // for mpeg4. A maximum rate given alone is taken as the rate. Uncompressed sound follows from
    // its format, 16 bits * 2 channels * 44100 * 100 s / 8 = 17640000 bytes, with the channels
    // taken from the input and the sampling rate from the options. A copied stream counts at the
    // input's rate, whatever the options say about encoding it.
    const std::vector<TCase> cases{
        {"video and audio bitrates",
         Input(),
         "-c:v libx264 -b:v 3000k -c:a aac -b:a 160k",
         {},
         ".mp4",
         TBasis::Bitrate,
         (3000 + 160) * 100 * 1000 / 8,
         true,
         true},
        {"old spelling of the audio bitrate",
         Input(),
         "-c:v mpeg4 -b:v 1M -acodec libmp3lame -ab 128k",
         {},
         ".avi",
         TBasis::Bitrate,
         (1000 + 128) * 100 * 1000 / 8,
         true,
         true},
        {"maximum rate alone",
         Input(),
         "-c:v mpeg2video -maxrate 9000k -c:a mp2 -b:a 192k",
         {},
         ".mpg",
         TBasis::Bitrate,
         (9000 + 192) * 100 * 1000 / 8,
         true,
         true},
        {"encoder's own audio bitrate, mono",
         Input(),
         "-c:v libx264 -b:v 1000k -c:a aac -ac 1",
         {},
         ".mkv",
         TBasis::Bitrate,
         (1000 + 69) * 100 * 1000 / 8,
         true,
         true},
        {"native encoder's default bitrate",
         Input(),
         "-c:v mpeg4 -an",
         {},
         ".avi",
         TBasis::Bitrate,
         200 * 100 * 1000 / 8,
         true,
         false},
        {"uncompressed sound",
         Input(),
         "-vn -c:a pcm_s16le -ar 44100",
         {},
         ".wav",
         TBasis::Bitrate,
         int64_t{16} * 2 * 44100 * 100 / 8,
         false,
         true},
        {"length cut by the options",
         Input(),
         "-vn -c:a aac -b:a 128k -t 40",
         {},
         ".m4a",
         TBasis::Bitrate,
         128 * 40 * 1000 / 8,
         false,
         true,
         40000},
        {"copied video at its own bitrate", Input(), "-c:v libx264 -c:a aac -b:a 96k", copy, ".mp4",
         TBasis::Bitrate, (2000 + 96) * 100 * 1000 / 8, true, true},
        {"copied video from the file's rate", noBitrates, "-c:v libx264 -c:a aac -b:a 96k", copy,
         ".mkv", TBasis::Bitrate, (2140 - 128 + 96) * 100 * 1000 / 8, true, true},
        {"both streams copied", Input(), "-c:v libx264 -b:v 3000k -c:a aac -b:a 160k", copy, ".mp4",
         TBasis::Bitrate, (2000 + 128) * 100 * 1000 / 8, true, true},
        {"two passes copy nothing", Input(), "-c:v libx264 -b:v 3000k -c:a aac -b:a 160k",
         twoPassCopy, ".mp4", TBasis::Bitrate, (3000 + 160) * 100 * 1000 / 8, true, true},
        {"streams read from the information query only", unknownStreams,
         "-c:v libx264 -b:v 500k -c:a aac -b:a 64k", copy, ".mp4", TBasis::Bitrate,
         (500 + 64) * 100 * 1000 / 8, true, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSizeEstimate estimate =
            EstimateOutputSize(c.Info, Options(c.Options), c.Choices, c.Extension);
        EXPECT_EQ(estimate.Basis, c.Basis);
        // The overhead comes from the same function the estimate is compared with, so this pins
        // the stream bytes, the length and the set of streams, but not how large the overhead is.
        EXPECT_EQ(estimate.Bytes - c.Streams,
                  ContainerOverhead(c.Extension, c.OutputMSec, c.Video, c.Audio, c.Streams));
    }
}

// One stream of unknown size is enough to make the whole result a matter for samples, even beside
// sound at a fixed 160 kb/s. A target needs no duration, since it is itself the answer.
TEST(SizeEstimateTest, ConstantQualityTargetAndUnknown) {
    TVideoInfo noDuration = Input(0);
    const std::vector<std::tuple<const char*, TVideoInfo, const char*, int64_t, TBasis>> cases{
        {"encoder's own quality", Input(), "-c:v libx264 -preset medium -c:a aac -b:a 160k", 0,
         TBasis::Samples},
        {"constant rate factor", Input(), "-c:v libx265 -crf 28 -c:a aac -b:a 160k", 0,
         TBasis::Samples},
        {"quality scale beats the default bitrate", Input(), "-c:v mpeg4 -q:v 3 -an", 0,
         TBasis::Samples},
        {"audio quality", Input(), "-vn -c:a libmp3lame -q:a 2", 0, TBasis::Samples},
        {"lossless audio", Input(), "-vn -c:a flac", 0, TBasis::Samples},
        {"no duration", noDuration, "-c:v libx264 -b:v 3000k -c:a aac -b:a 160k", 0,
         TBasis::Unknown},
        {"no stream left", Input(), "-vn -an", 0, TBasis::Unknown},
        {"target", Input(), "-c:v libx264 -c:a aac", 25000000, TBasis::Target},
        {"target without duration", noDuration, "-c:v libx264", 8000000, TBasis::Target},
    };
    for (const auto& [name, info, options, target, basis] : cases) {
        SCOPED_TRACE(name);
        TJobChoices choices;
        choices.TargetBytes = target;
        const TSizeEstimate estimate = EstimateOutputSize(info, Options(options), choices, ".mp4");
        EXPECT_EQ(estimate.Basis, basis);
        // The target is returned as it is, with no container overhead added. The cases without one
        // carry 0, so they also check that no half-known size is given out.
        EXPECT_EQ(estimate.Bytes, target);
    }
}

TEST(SizeEstimateTest, QualityStreamsBesideKnownOnesAreSampledAlone) {
    const TEstimateParts parts =
        EstimateParts(Input(), Options("-c:v libx264 -c:a aac -b:a 128k"), {}, ".mp4");
    EXPECT_EQ(parts.Basis, TBasis::Samples);
    EXPECT_TRUE(parts.SampleVideo);
    EXPECT_FALSE(parts.SampleAudio);
    // Only the sound is known: 128 * 100 * 1000 / 8 = 1600000 bytes. The overhead is counted for
    // the sound alone, as the video is still to be sampled.
    EXPECT_EQ(parts.KnownBytes,
              128 * 100 * 1000 / 8 + ContainerOverhead(".mp4", 100000, false, true, 1600000));
}

TEST(SizeEstimateTest, ContainerOverheadGrowsWithLengthAndStreams) {
    // The last extension belongs to no known container and must still get an overhead above zero.
    for (const char* extension : {".mp4", ".mkv", ".webm", ".avi", ".ts", ".ogv", ".flv", ".xyz"}) {
        SCOPED_TRACE(extension);
        const int64_t ten = ContainerOverhead(extension, 10000, true, true, 1000000);
        EXPECT_GT(ten, 0);
        // Length and bytes both grow sixfold, so this holds for containers that charge by time as
        // well as for those that charge by size.
        EXPECT_GT(ContainerOverhead(extension, 60000, true, true, 6000000), ten);
        EXPECT_GE(ten, ContainerOverhead(extension, 10000, false, true, 1000000));
    }
    // MPEG-TS pays for its packet headers in proportion to the bytes.
    EXPECT_GT(ContainerOverhead(".ts", 10000, true, true, 10000000),
              ContainerOverhead(".ts", 10000, true, true, 1000000));
}

// Pieces are pairs of start and length in milliseconds. An empty file gives none, and one under 8
// seconds is taken whole.
TEST(SizeEstimateTest, SamplePiecesSpreadOverTheFile) {
    using TPieces = std::vector<std::pair<qint64, qint64>>;
    EXPECT_EQ(SamplePieces(0), TPieces{});
    EXPECT_EQ(SamplePieces(5000), (TPieces{{0, 5000}}));
    EXPECT_EQ(SamplePieces(7999), (TPieces{{0, 7999}}));
    // The three pieces start at the quarters of the file. At 8000 a quarter is just as long as a
    // piece, so they touch and the last ends with the file; at 7999 they would overlap, which is
    // why the limit lies here.
    EXPECT_EQ(SamplePieces(8000), (TPieces{{2000, 2000}, {4000, 2000}, {6000, 2000}}));
    EXPECT_EQ(SamplePieces(100000), (TPieces{{25000, 2000}, {50000, 2000}, {75000, 2000}}));
}

} // namespace
