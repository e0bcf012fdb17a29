// The copy-or-encode decision over the kinds of profile the catalogue ships: general MP4 sizes,
// device profiles with a codec profile and level, quality profiles, WebM, audio only, and options
// that change the picture or the sound.
#include "engine/StreamFit.h"

#include "TestMedia.h"

#include <gtest/gtest.h>

namespace {

// Builds an eight-bit 4:2:0 stream with square pixels, so a case can change one property and be
// refused for that alone. Level is ten times the usual notation: 31 stands for 3.1 and 40 is
// reported as 4.0. The bitrate is in bits per second, and 0 means unknown.
TStreamInfo Video(const QString& codec, const QString& profile, int level, int width, int height,
                  double rate, int64_t bitrate) {
    TStreamInfo stream;
    stream.Kind = TStreamKind::Video;
    stream.Index = 0;
    stream.Codec = codec;
    stream.Profile = profile;
    stream.Level = level;
    stream.PixelFormat = QStringLiteral("yuv420p");
    stream.BitDepth = 8;
    stream.Width = width;
    stream.Height = height;
    stream.SampleAspect = QStringLiteral("1:1");
    stream.FrameRate = rate;
    stream.Bitrate = bitrate;
    return stream;
}

// Index 1 holds even where the file has no video, since the decision goes by Kind and not by the
// position in the list.
TStreamInfo Audio(const QString& codec, int rate, int channels, int64_t bitrate) {
    TStreamInfo stream;
    stream.Kind = TStreamKind::Audio;
    stream.Index = 1;
    stream.Codec = codec;
    stream.SampleRate = rate;
    stream.Channels = channels;
    stream.Bitrate = bitrate;
    return stream;
}

// The 0 is the whole file's bitrate, meaning unknown; a test that needs one sets it afterwards.
// The container name is the same for the VP9 and MP3 inputs too, so what may hold a stream turns
// on the output extension.
TStreamsInfo File(std::vector<TStreamInfo> streams) {
    return {QStringLiteral("mov,mp4,m4a,3gp,3g2,mj2"), 0, std::move(streams)};
}

// The first scale makes the pixels square by widening or narrowing the picture: 1280 wide at 4:3
// becomes trunc(1280*4/3/2)*2 = 1706. The second fits the result into the box, and its min() keeps
// smaller pictures from being enlarged. The quotes keep the commas inside min() from ending the
// filter. A picture that is square-pixelled, even-sided and inside the box passes through
// unchanged, which is why it may be copied despite the filter.
QString Bound(int width, int height) {
    return QStringLiteral("scale=w=trunc(iw*sar/2)*2:h=ih,setsar=1,scale=w='min(%1,iw)':h='min(%2,"
                          "ih)':force_original_aspect_ratio=decrease:force_divisible_by=2")
        .arg(width)
        .arg(height);
}

// Rounds each side down to an even number: 1279 becomes 1278, while 1280 stays. Only a picture
// with an odd side is changed by it.
const QString kEven = QStringLiteral("scale=trunc(iw/2)*2:trunc(ih/2)*2");

// The catalogue's kinds of profile, as their options.
QStringList Mp4Hd720() {
    // For a copy, the encoder's target rates act as upper bounds: 3000k admits up to 3,000,000
    // bit/s of video under the default limits. No level, frame rate or sample rate is asked for,
    // so those of the input don't matter here.
    return {"-c:v",    "libx264", "-preset", "medium", "-profile:v",     "high",      "-pix_fmt",
            "yuv420p", "-b:v",    "3000k",   "-vf",    Bound(1280, 720), "-c:a",      "aac",
            "-b:a",    "160k",    "-sn",     "-dn",    "-movflags",      "+faststart"};
}
QStringList Mp4Original() {
    // There is neither a video bitrate nor a size bound, so the options alone give nothing to hold
    // the input's bitrate against. The decision then needs a quality measure from the limits.
    return {"-c:v",     "libx264", "-preset", "medium", "-profile:v", "high",
            "-pix_fmt", "yuv420p", "-vf",     kEven,    "-c:a",       "aac",
            "-b:a",     "160k",    "-sn",     "-dn",    "-movflags",  "+faststart"};
}
QStringList PhoneMain31() {
    // Adds bounds that the general profile lacks: a level, a highest frame rate, a sample rate and
    // a channel count. An input at 29.97 fps passes under -fpsmax 30.
    return {"-c:v",    "libx264",  "-preset", "medium", "-profile:v", "main", "-level",
            "3.1",     "-pix_fmt", "yuv420p", "-b:v",   "2500k",      "-vf",  Bound(1280, 720),
            "-fpsmax", "30",       "-c:a",    "aac",    "-b:a",       "160k", "-ar",
            "48000",   "-ac",      "2",       "-sn",    "-dn"};
}
QStringList ExactScreen() {
    // The second scale has no min(), so a smaller input would be enlarged; hence a size other than
    // 480x272 is refused in the cases below, not just a larger one. There is no -ar, so sound at
    // 44100 Hz fits.
    return {"-c:v",
            "libx264",
            "-profile:v",
            "baseline",
            "-pix_fmt",
            "yuv420p",
            "-b:v",
            "800k",
            "-vf",
            "scale=w=trunc(iw*sar/2)*2:h=ih,setsar=1,scale=w=480:h=272:force_original_aspect_"
            "ratio=decrease:force_divisible_by=2",
            "-r",
            "30000/1001",
            "-c:a",
            "aac",
            "-b:a",
            "128k"};
}
QStringList WebmOriginal() {
    return {"-c:v", "libvpx-vp9", "-deadline", "good", "-cpu-used", "4",   "-row-mt",
            "1",    "-pix_fmt",   "yuv420p",   "-b:v", "2000k",     "-vf", kEven,
            "-c:a", "libopus",    "-b:a",      "128k", "-sn",       "-dn"};
}
QStringList Mp3() {
    // With -vn there is no video in the output, so an input with a picture still yields a decision
    // for its sound only.
    return {"-c:a", "libmp3lame", "-b:a", "192k", "-vn", "-sn", "-dn", "-id3v2_version", "3"};
}
QStringList With(QStringList options, const QStringList& more) {
    // Appended options come after the profile's own, and a repeated option takes its last value.
    // Adding "-c:a flac" to the MP4 profile therefore makes flac the wanted codec without removing
    // "-c:a aac".
    return options + more;
}

// Stands in for a measured quality table: H.264 counts as lean enough up to 0.1 bits per pixel. At
// 1280x720 and 25 fps that is 0.1 * 23,040,000 = 2,304,000 bit/s.
double H264Quality(const QString& codec) {
    return codec == QStringLiteral("h264") ? 0.1 : 0.0;
}

// The baseline that passes each check of the 720p profile. Cases copy it and spoil one field, so
// it must stay within those bounds or many of them would fail for the wrong reason.
const TStreamInfo kHd = Video("h264", "High", 40, 1280, 720, 25, 2500000);
const TStreamInfo kAac = Audio("aac", 48000, 2, 160000);

TEST(StreamFitTest, DecidesPerStreamOverTheCatalogueKinds) {
    TStreamInfo phone = Video("h264", "Main", 31, 1280, 720, 29.97, 2000000);
    // Constrained Baseline must be accepted where the profile asks for baseline. The rate 29.97 is
    // not exactly 30000/1001 = 29.97003, so the comparison has to allow a small difference.
    TStreamInfo screen = Video("h264", "Constrained Baseline", 30, 480, 272, 29.97, 700000);
    TStreamInfo vp9 = Video("vp9", "Profile 0", 0, 640, 360, 30, 1000000);
    TStreamInfo odd = kHd;
    odd.Width = 1279;
    TStreamInfo wide = kHd;
    wide.SampleAspect = QStringLiteral("4:3");
    // BitDepth stays at 8 here; the pixel format alone must lead to the refusal.
    TStreamInfo tenBit = kHd;
    tenBit.PixelFormat = QStringLiteral("yuv420p10le");
    TStreamInfo lean = Video("h264", "High", 40, 1280, 720, 25, 1500000);
    TStreamInfo fullHd = kHd;
    fullHd.Width = 1920;
    fullHd.Height = 1080;
    // 3.1 Mbit/s is only about 3 % over 3000k, and is still refused because the default limits
    // allow no overshoot. The measured limits tested further down do allow some.
    TStreamInfo rich = kHd;
    rich.Bitrate = 3100000;
    // With the file's own bitrate at 0 as well, nothing shows that the stream is under the bound,
    // so it has to be encoded.
    TStreamInfo noRate = kHd;
    noRate.Bitrate = 0;
    // Both the profile and the level are beyond Main 3.1; the case expects the reason to name the
    // profile.
    TStreamInfo high41 = Video("h264", "High", 41, 1280, 720, 25, 2000000);
    TStreamInfo sixty = phone;
    sixty.FrameRate = 60;
    const TStreamInfo opus = Audio("opus", 48000, 2, 96000);
    const TStreamInfo flac = Audio("flac", 44100, 2, 0);
    // Exactly the 192k of the MP3 profile, which shows that a bitrate equal to the bound still
    // fits. The 44.1 kHz AAC stream below does the same for 128k.
    const TStreamInfo mp3 = Audio("mp3", 44100, 2, 192000);
    const TStreamInfo mono = Audio("aac", 48000, 1, 96000);
    const TStreamInfo aac44 = Audio("aac", 44100, 2, 128000);

    const struct {
        const char* name;
        TStreamsInfo input;
        QStringList options;
        QString extension;
        // Expected per output stream: "copy" or a part of the reason for encoding; empty for no
        // such output stream.
        QString video;
        QString audio;
    } cases[] = {
        {"720p fits MP4 720p", File({kHd, kAac}), Mp4Hd720(), ".mp4", "copy", "copy"},
        {"1080p is over the 720p bound", File({fullHd, kAac}), Mp4Hd720(), ".mp4",
         "1920x1080 is larger than 1280x720", "copy"},
        {"bitrate over the bound", File({rich, kAac}), Mp4Hd720(), ".mp4",
         "3100 kb/s is above the profile's 3000k", "copy"},
        {"unknown bitrate under a bound", File({noRate, kAac}), Mp4Hd720(), ".mp4",
         "bitrate is unknown", "copy"},
        {"odd width", File({odd, kAac}), Mp4Hd720(), ".mp4", "not made of even sides", "copy"},
        {"non-square pixels are resampled", File({wide, kAac}), Mp4Hd720(), ".mp4",
         "pixels are not square", "copy"},
        {"ten bits for an eight-bit profile", File({tenBit, kAac}), Mp4Hd720(), ".mp4",
         "pixel format yuv420p10le is not yuv420p", "copy"},
        {"H.265 for an H.264 profile",
         File({Video("hevc", "Main", 93, 1280, 720, 25, 1000000), kAac}), Mp4Hd720(), ".mp4",
         "hevc is not the profile's h264", "copy"},
        {"device takes Main 3.1", File({phone, kAac}), PhoneMain31(), ".mp4", "copy", "copy"},
        {"device refuses High 4.1", File({high41, kAac}), PhoneMain31(), ".mp4",
         "profile High is not main", "copy"},
        {"device frame rate bound", File({sixty, kAac}), PhoneMain31(), ".mp4",
         "60 fps is not the profile's 30", "copy"},
        {"device wants stereo 48 kHz", File({phone, mono}), PhoneMain31(), ".mp4", "copy",
         "1 channels are not the profile's 2"},
        {"exact screen size and rate", File({screen, aac44}), ExactScreen(), ".mp4", "copy",
         "copy"},
        {"exact size refuses smaller",
         File({Video("h264", "Constrained Baseline", 30, 320, 240, 29.97, 500000), aac44}),
         ExactScreen(), ".mp4", "320x240 is not 480x272", "copy"},
        {"quality profile without a measure", File({lean, kAac}), Mp4Original(), ".mp4",
         "no quality measure", "copy"},
        {"WebM takes VP9 and Opus", File({vp9, opus}), WebmOriginal(), ".webm", "copy", "copy"},
        {"FLAC cannot go in MP4", File({kHd, flac}), With(Mp4Hd720(), {"-c:a", "flac"}), ".mp4",
         "copy", "flac cannot go in .mp4"},
        {"FLAC is not AAC", File({kHd, flac}), Mp4Hd720(), ".mp4", "copy",
         "flac is not the profile's aac"},
        {"audio only: MP3 192k", File({kHd, mp3}), Mp3(), ".mp3", "", "copy"},
        {"audio only: MP3 over the bound", File({mp3}), With(Mp3(), {"-b:a", "128k"}), ".mp3", "",
         "192 kb/s is above the profile's 128k"},
        {"no audio in the input", File({kHd}), Mp4Hd720(), ".mp4", "copy", ""},
        {"a picture filter", File({kHd, kAac}),
         With(Mp4Hd720(), {"-vf", "yadif," + Bound(1280, 720)}), ".mp4", "filters the picture",
         "copy"},
        {"a sound filter", File({kHd, kAac}), With(Mp4Hd720(), {"-af", "volume=1.5"}), ".mp4",
         "copy", "filters the sound"},
        {"a length limit", File({kHd, kAac}), With(Mp4Hd720(), {"-t", "40"}), ".mp4",
         "limits the length", "limits the length"},
        {"an option not understood", File({kHd, kAac}), With(Mp4Hd720(), {"-crf", "20"}), ".mp4",
         "the option -crf", "the option -crf"},
        {"an unknown container", File({kHd, kAac}), Mp4Hd720(), ".3gp", "cannot go in .3gp",
         "cannot go in .3gp"},
    };
    // Default limits have no quality measure, so the lean stream that the next test copies is
    // refused in this table.
    const TFitLimits limits;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<TStreamFit> fits =
            DecideStreamFit(c.input, c.options, c.extension, limits);
        // Null stays as the sign that the output has no stream of that kind. The pointers lead
        // into fits, which must not change while they are in use.
        const TStreamFit* video = nullptr;
        const TStreamFit* audio = nullptr;
        for (const TStreamFit& fit : fits) {
            (fit.Kind == TStreamKind::Video ? video : audio) = &fit;
        }
        // A fatal assertion returns only from this lambda, so the sound is still checked when the
        // picture's check fails. The trace set above names the case, which the line number of a
        // shared lambda could not.
        const auto check = [](const TStreamFit* fit, const QString& expected) {
            if (expected.isEmpty()) {
                EXPECT_EQ(fit, nullptr);
                return;
            }
            ASSERT_NE(fit, nullptr);
            if (expected == "copy") {
                EXPECT_TRUE(fit->Copy) << fit->Reason.toStdString();
            } else {
                EXPECT_FALSE(fit->Copy);
                // Compares a part of the text, as the full reason also says which stream was
                // encoded. The table can thus name just the cause.
                EXPECT_TRUE(fit->Reason.contains(expected)) << fit->Reason.toStdString();
            }
        };
        check(video, c.video);
        check(audio, c.audio);
    }
}

TEST(StreamFitTest, QualityProfileCopiesOnlyStreamsAsLeanAsItsQuality) {
    TFitLimits limits;
    // The only difference from the default limits. Mp4Original gives no bitrate, so this function
    // decides both results: the lean stream lies under 0.1 bits per pixel, the camera's far above.
    limits.QualityBitsPerPixel = H264Quality;
    // 1.5 Mbit/s at 1280x720 and 25 fps: about 0.065 bits per pixel.
    const TStreamInfo lean = Video("h264", "High", 40, 1280, 720, 25, 1500000);
    // A camera file: 50 Mbit/s at 1920x1080 and 50 fps, about 0.48 bits per pixel.
    const TStreamInfo camera = Video("h264", "High", 51, 1920, 1080, 50, 50000000);
    const std::vector<TStreamFit> leanFit =
        DecideStreamFit(File({lean}), Mp4Original(), ".mp4", limits);
    // Stops the test before the first element is read from a list that might be empty.
    ASSERT_EQ(leanFit.size(), 1U);
    EXPECT_TRUE(leanFit[0].Copy) << leanFit[0].Reason.toStdString();
    const std::vector<TStreamFit> cameraFit =
        DecideStreamFit(File({camera}), Mp4Original(), ".mp4", limits);
    ASSERT_EQ(cameraFit.size(), 1U);
    EXPECT_FALSE(cameraFit[0].Copy);
    EXPECT_TRUE(cameraFit[0].Reason.contains("bits per pixel"))
        << cameraFit[0].Reason.toStdString();
}

TEST(StreamFitTest, ReasonsSayWhatWasCopied) {
    // Leaves out the limits, so the defaults apply. The results come in the order of the input
    // streams.
    const std::vector<TStreamFit> fits = DecideStreamFit(File({kHd, kAac}), Mp4Hd720(), ".mp4");
    ASSERT_EQ(fits.size(), 2U);
    // The whole text is compared here, unlike in the table, so a change in wording or units shows
    // up: level 40 is written as 4.0, and 160000 bit/s below as 160 kb/s.
    EXPECT_EQ(fits[0].Reason, "video copied: h264 High 4.0, 1280x720, 25 fps fits");
    EXPECT_EQ(fits[0].InputIndex, 0);
    EXPECT_EQ(fits[1].Reason, "audio copied: aac, 48000 Hz, 2 channels, 160 kb/s fits");
    EXPECT_EQ(fits[1].InputIndex, 1);
}

TEST(StreamFitTest, CoverPictureIsNoVideoToCopy) {
    TStreamInfo cover = Video("mjpeg", "", 0, 600, 600, 0, 0);
    // The kind is still Video; this flag is what keeps the picture out. Without it the cover would
    // be judged as a film stream and get an entry of its own.
    cover.AttachedPicture = true;
    const std::vector<TStreamFit> fits = DecideStreamFit(File({cover, kAac}), Mp4Hd720(), ".mp4");
    ASSERT_EQ(fits.size(), 1U);
    EXPECT_EQ(fits[0].Kind, TStreamKind::Audio);
}

// The measured limits: a camera's file is encoded, a lean download copied, and a stream a little
// over a bitrate profile's bound (its own encoder's overshoot) still fits.
TEST(StreamFitTest, MeasuredLimitsSeparateCameraFilesFromLeanOnes) {
    const TFitLimits limits = MeasuredFitLimits();
    struct Case {
        TStreamInfo stream;
        QStringList options;
        bool copy;
    };
    // In bits per pixel the quality cases are 50,000,000 / (1920*1080*30) = 0.80, refused, then
    // 0.11, copied, then 0.32 for H.265, refused. Against 3000k, 3.2 Mbit/s is 6.7 % over and
    // copied, while 3.4 Mbit/s is 13.3 % over and refused, so the allowed overshoot must lie
    // between the two.
    const Case cases[] = {
        {Video("h264", "High", 42, 1920, 1080, 30, 50000000), Mp4Original(), false},
        {Video("h264", "High", 31, 1280, 720, 25, 2500000), Mp4Original(), true},
        {Video("hevc", "Main", 123, 1920, 1080, 30, 20000000),
         {"-c:v", "libx265", "-preset", "fast", "-pix_fmt", "yuv420p"},
         false},
        {Video("h264", "High", 40, 1280, 720, 25, 3200000), Mp4Hd720(), true},
        {Video("h264", "High", 40, 1280, 720, 25, 3400000), Mp4Hd720(), false},
    };
    for (const Case& c : cases) {
        const std::vector<TStreamFit> fits =
            DecideStreamFit(File({c.stream}), c.options, ".mp4", limits);
        ASSERT_EQ(fits.size(), 1U);
        EXPECT_EQ(fits[0].Copy, c.copy) << fits[0].Reason.toStdString();
    }
}

// A copied kind loses every option that told its encoder what to make, keeps what the container
// or the other kind needs, and the output takes exactly the streams decided on.
TEST(StreamFitTest, CopyArgumentsReplaceTheCopiedKindsOptions) {
    const TStreamFit video{TStreamKind::Video, 0, true, {}};
    const TStreamFit videoEncoded{TStreamKind::Video, 0, false, {}};
    // Index 2 differs from the stream's place in the list, so the expected "0:2" proves that the
    // mapping uses the input index.
    const TStreamFit audio{TStreamKind::Audio, 2, true, {}};
    const TStreamFit audioEncoded{TStreamKind::Audio, 2, false, {}};
    // Mixes three sorts of option: those for the video encoder, the hvc1 tag and +faststart that
    // the container needs even for a copied stream, and those for the sound.
    const QStringList hevc{"-c:v",   "libx265",   "-x265-params", "log-level=error",
                           "-tag:v", "hvc1",      "-vf",          kEven,
                           "-c:a",   "aac",       "-b:a",         "160k",
                           "-sn",    "-movflags", "+faststart"};
    struct Case {
        const char* name;
        QStringList options;
        std::vector<TStreamFit> fits;
        QStringList expected;
    };
    // In the expected lists the maps come first, then the surviving options in their old order,
    // then the copy codecs. A filter left beside a copied stream would make ffmpeg refuse the run,
    // so -vf must go with the encoder's options. When nothing is copied the options come back
    // unchanged, without maps.
    const Case cases[] = {
        {"video copied",
         hevc,
         {video, audioEncoded},
         {"-map", "0:0", "-map", "0:2", "-tag:v", "hvc1", "-c:a", "aac", "-b:a", "160k", "-sn",
          "-movflags", "+faststart", "-c:v", "copy"}},
        {"audio copied",
         hevc,
         {videoEncoded, audio},
         {"-map", "0:0", "-map", "0:2", "-c:v", "libx265", "-x265-params", "log-level=error",
          "-tag:v", "hvc1", "-vf", kEven, "-sn", "-movflags", "+faststart", "-c:a", "copy"}},
        {"both copied",
         PhoneMain31(),
         {video, audio},
         {"-map", "0:0", "-map", "0:2", "-sn", "-dn", "-c:v", "copy", "-c:a", "copy"}},
        {"nothing copied", hevc, {videoEncoded, audioEncoded}, hevc},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CopyStreamArguments(c.options, c.fits), c.expected) << c.name;
        // In these cases the arguments change exactly when a stream is copied, so the inequality
        // serves as the expected value.
        EXPECT_EQ(AnyStreamCopied(c.fits), c.expected != c.options) << c.name;
    }
}

// A container that keeps no rate per stream: the whole file's rate bounds the picture's, and a
// file of sound alone gives its sound's.
TEST(StreamFitTest, WholeFileRateBoundsAStreamWithoutItsOwn) {
    TStreamsInfo lean =
        File({Video("h264", "High", 40, 1280, 720, 25, 0), Audio("aac", 48000, 2, 0)});
    // Taken as the most the picture can have, 2,000,000 bit/s is 0.087 bits per pixel, less than
    // the 0.11 that the measured limits accept above.
    lean.Bitrate = 2000000;
    const std::vector<TStreamFit> fits =
        DecideStreamFit(lean, Mp4Original(), ".mp4", MeasuredFitLimits());
    ASSERT_EQ(fits.size(), 2U);
    EXPECT_TRUE(fits[0].Copy) << fits[0].Reason.toStdString();
    // The file's rate is mostly the picture's and says nothing useful about the sound beside it,
    // so the sound stays unknown.
    EXPECT_EQ(fits[1].Reason, "audio encoded: its bitrate is unknown");
    TStreamsInfo sound = File({Audio("mp3", 44100, 2, 0)});
    // With no other stream in the file, its rate can stand for the sound's, and 192000 just meets
    // the profile's 192k.
    sound.Bitrate = 192000;
    const std::vector<TStreamFit> soundFits = DecideStreamFit(sound, Mp3(), ".mp3");
    ASSERT_EQ(soundFits.size(), 1U);
    EXPECT_TRUE(soundFits[0].Copy) << soundFits[0].Reason.toStdString();
}

} // namespace
