// The stream prober's report read into per-stream information, from texts and from a real clip
// read by the media queries.
#include "engine/StreamInfo.h"
#include "engine/MediaQueries.h"
#include "engine/VideoConverter.h"

#include "TestMedia.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A report as the prober writes it, trimmed to the fields that matter here.
const char* const kCameraFile = R"({
 "streams": [
  {"index": 0, "codec_name": "hevc", "profile": "Main 10", "codec_type": "video",
   "width": 3840, "height": 2160, "sample_aspect_ratio": "4:3", "pix_fmt": "yuv420p10le", "level": 153,
   "r_frame_rate": "60000/1001", "avg_frame_rate": "60000/1001", "bit_rate": "50000000",
   "disposition": {"attached_pic": 0}},
  {"index": 1, "codec_name": "aac", "profile": "LC", "codec_type": "audio",
   "sample_rate": "48000", "channels": 2, "bit_rate": "192000"},
  {"index": 2, "codec_name": "bin_data", "codec_type": "data"}
 ],
 "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "bit_rate": "50300000"}
})";

// Matroska keeps the bitrate among the tags; the cover picture is a video stream too.
const char* const kMatroskaFile = R"({
 "streams": [
  {"index": 0, "codec_name": "mjpeg", "codec_type": "video", "width": 600, "height": 600,
   "pix_fmt": "yuvj420p", "r_frame_rate": "90000/1", "avg_frame_rate": "0/0",
   "disposition": {"attached_pic": 1}},
  {"index": 1, "codec_name": "h264", "profile": "High", "codec_type": "video", "level": 41,
   "width": 1920, "height": 1080, "pix_fmt": "yuv420p", "bits_per_raw_sample": "8",
   "r_frame_rate": "25/1", "avg_frame_rate": "0/0", "tags": {"BPS": "8000000"}},
  {"index": 2, "codec_name": "flac", "codec_type": "audio", "sample_rate": "44100",
   "channels": 6, "bits_per_raw_sample": "24"}
 ],
 "format": {"format_name": "matroska,webm"}
})";

TEST(StreamInfoTest, ReadsEveryFieldOfAReport) {
    TStreamsInfo info;
    ASSERT_TRUE(ParseStreamProbe(kCameraFile, info));
    EXPECT_EQ(info.Container, "mov,mp4,m4a,3gp,3g2,mj2");
    ASSERT_EQ(info.All.size(), 3U);
    const TStreamInfo& video = info.All[0];
    EXPECT_EQ(video.Kind, TStreamKind::Video);
    EXPECT_EQ(video.Codec, "hevc");
    EXPECT_EQ(video.Profile, "Main 10");
    EXPECT_EQ(video.Level, 153);
    EXPECT_EQ(video.PixelFormat, "yuv420p10le");
    EXPECT_EQ(video.BitDepth, 10);
    EXPECT_EQ(video.Width, 3840);
    EXPECT_EQ(video.Height, 2160);
    EXPECT_FALSE(video.SquarePixels());
    EXPECT_NEAR(video.FrameRate, 59.94, 0.01);
    EXPECT_EQ(video.Bitrate, 50000000);
    EXPECT_EQ(info.Bitrate, 50300000);
    const TStreamInfo& audio = info.All[1];
    EXPECT_EQ(audio.Kind, TStreamKind::Audio);
    EXPECT_EQ(audio.Codec, "aac");
    EXPECT_EQ(audio.SampleRate, 48000);
    EXPECT_EQ(audio.Channels, 2);
    EXPECT_EQ(audio.Bitrate, 192000);
    EXPECT_EQ(info.All[2].Kind, TStreamKind::Other);
}

TEST(StreamInfoTest, SkipsCoverPicturesAndFallsBackForMissingFields) {
    TStreamsInfo info;
    ASSERT_TRUE(ParseStreamProbe(kMatroskaFile, info));
    const TStreamInfo* video = info.First(TStreamKind::Video);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Codec, "h264");
    // No average rate: the base rate holds. No stream bitrate: the tag holds.
    EXPECT_DOUBLE_EQ(video->FrameRate, 25.0);
    EXPECT_EQ(video->Bitrate, 8000000);
    EXPECT_EQ(video->BitDepth, 8);
    EXPECT_TRUE(video->SquarePixels()); // unknown
    const TStreamInfo* audio = info.First(TStreamKind::Audio);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->Channels, 6);
    EXPECT_EQ(audio->Bitrate, 0); // unknown
    EXPECT_EQ(info.First(TStreamKind::Other), nullptr);
}

TEST(StreamInfoTest, RefusesWhatIsNoReport) {
    const struct {
        const char* text;
    } cases[] = {{""},
                 {"Invalid data found when processing input"},
                 {"[]"},
                 {R"({"format": {}})"},
                 {R"({"streams": {}})"},
                 {R"({"streams": [ {"index": 0)"}};
    for (const auto& c : cases) {
        TStreamsInfo info;
        info.Container = "kept";
        EXPECT_FALSE(ParseStreamProbe(c.text, info)) << c.text;
        EXPECT_EQ(info.Container, "kept") << c.text;
    }
}

TEST(StreamInfoTest, ProberIsTheOneBesideTheEncoder) {
    EXPECT_EQ(StreamProberFor("/opt/enc/bin/ffmpeg"), "/opt/enc/bin/ffprobe");
    EXPECT_TRUE(StreamProberFor("ffmpeg").endsWith("ffprobe"));
    // The program folder's link to the system's encoder finds the system's prober.
    EXPECT_TRUE(QFileInfo(StreamProberFor(QUORELL_APP_DIR "/ffmpeg")).isExecutable());
}

TEST(StreamInfoTest, WithoutAProberBesideTheEncoderNothingIsRead) {
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4");
    ASSERT_TRUE(testmedia::MakeClip(clip, 0.2));
    TVideoConverter converter;
    converter.Executable = dir.filePath("ffmpeg");
    TStreamsInfo streams;
    streams.Container = "kept";
    EXPECT_FALSE(converter.ReadStreams(clip, streams));
    EXPECT_EQ(streams.Container, "kept");
}

TEST(StreamInfoTest, MediaQueriesReadTheStreamsOfARealClip) {
#if defined(__SANITIZE_THREAD__)
    // As in the worker's pause test: the thread sanitizer of this compiler loses the locks the UI
    // thread takes on the queries' mutex, and reports the slot read and written under that same
    // lock as a race. The queue itself runs under the sanitizer in MediaQueriesTest.
    GTEST_SKIP() << "the thread sanitizer misreads the queries' lock in this program";
#endif
    QTemporaryDir dir;
    const QString clip = dir.filePath("clip.mp4");
    ASSERT_TRUE(testmedia::MakeClip(clip, 1.0));
    TMediaQueries queries(QStringLiteral(QUORELL_FFMPEG), {clip}, 1);
    std::vector<TMediaQueries::TResult> results;
    queries.Run([&](TMediaQueries::TResult&& result) { results.push_back(std::move(result)); });
    ASSERT_EQ(results.size(), 1U);
    ASSERT_TRUE(results[0].Ok);
    const TStreamsInfo& streams = results[0].Read.Info.Streams;
    EXPECT_TRUE(streams.Container.contains("mp4"));
    const TStreamInfo* video = streams.First(TStreamKind::Video);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Codec, "mpeg4");
    EXPECT_EQ(video->Width, 160);
    EXPECT_EQ(video->Height, 120);
    EXPECT_DOUBLE_EQ(video->FrameRate, 25.0);
    EXPECT_EQ(video->PixelFormat, "yuv420p");
    EXPECT_EQ(video->BitDepth, 8);
    EXPECT_GT(video->Bitrate, 0);
    const TStreamInfo* audio = streams.First(TStreamKind::Audio);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->Codec, "aac");
    EXPECT_EQ(audio->SampleRate, 48000);
    EXPECT_EQ(audio->Channels, 2);
}

} // namespace
