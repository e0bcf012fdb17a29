/*
 * Checks that job lists survive being saved and loaded, as XML with all the stored fields or as
 * text with one path per line. Most tests write a file into a temporary folder, load it into a job
 * list model and compare rows, or save a model and compare bytes. The rest feed in damaged,
 * oversized or hostile input and fail a save on a full disk; there the model and the old file must
 * stay as they were. Bad XML content is reported through a return value, while file errors are
 * thrown as TError.
 */
#include "JobListTestUtil.h"
#include "SmallFileSystem.h"
#include "joblist/BatchFiles.h"
#include "joblist/BatchXml.h"
#include "joblist/JobListModel.h"
#include "support/Error.h"
#include "support/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Gives each test an empty folder and an empty model of its own, so file names can be reused
// between tests.
class BatchList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString Path(const QString& name) const { return dir.filePath(name); }

    void Write(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A file that cannot be opened reads as empty, so a comparison with expected bytes fails
    // instead of stopping the test.
    QByteArray Read(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    TJobListModel model{EnglishTexts()};
};

// A row with every attribute, whose values can be replaced one by one.
QByteArray RowXml(const QByteArray& name = "Row", const QByteArray& fps = "29.97",
                  const QByteArray& converted = "-1") {
    // The booleans are spelled in three ways on purpose, as -1, true and FALSE, so each list built
    // from this row also checks that the reader takes them all.
    return "<" + name + " Filename=\"/v/a.avi\" Status=\"OK\" Converted=\"" + converted +
           "\" Error=\"\" Duration=\"00:00:01.000\" DurationMSec=\"1000\" FramesCount=\"30\" "
           "VideoCodec=\"h264\" FrameWidth=\"640\" FrameHeight=\"480\" FrameSize=\"640x480\" "
           "VideoBitrate=\"800\" FPS=\"" +
           fps +
           "\" AudioCodec=\"aac\" AudioSamplingRate=\"44100\" Stereo=\"true\" Mono=\"FALSE\"/>";
}

} // namespace

TEST_F(BatchList, XmlRoundTripKeepsEveryField) {
    auto full = MakeRecord(
        QString::fromUtf8("/home/u/Vid\u00e9os/a & b <\"c\">'\u20ac\U0001F3AC.avi"), "Ready");
    full->Converted = true;
    full->Error = "Encoding failed\r\nsecond line\n\tindented";
    full->OutputFile = "/out/a.mp4"; // not stored
    full->RelativeFolder = QString::fromUtf8("season 1/déjà & <vu>");
    TVideoInfo& info = full->VideoInfo;
    info.Duration = "01:02:03.450";
    // This deliberately disagrees with the Duration text above: the two are stored as separate
    // attributes, and neither may be worked out from the other on loading.
    info.DurationMSec = 5'000'000'000; // beyond 32 bits
    info.FramesCount = 111'684;
    info.VideoCodec = "h264 (High)";
    info.FrameWidth = 1920;
    info.FrameHeight = 1080;
    info.FrameSize = "1920x1080 [SAR 1:1 DAR 16:9]";
    info.VideoBitrate = 4500;
    info.FPS = 29.97002997;
    info.AudioCodec = "aac";
    info.AudioSamplingRate = 48000;
    info.Stereo = true;
    info.Mono = false;
    // Copied now because the record is moved into the model on the next line.
    const TTreeViewRecord expected = *full;
    const TJobHandle handle = model.AddRecordToList(std::move(full));
    model.AddRecordToList(MakeRecord("/v/plain.mp3")); // every field empty or zero
    // The row's state, not the record's old Status, is what gets saved.
    model.SetJobStatus(handle, TJobState::Done);

    SaveBatchXML(model, Path("list.xml"));
    TJobListModel loaded(EnglishTexts());
    ASSERT_TRUE(LoadBatchXML(loaded, Path("list.xml")));
    ASSERT_EQ(loaded.Count(), 2);

    const TTreeViewRecord& back = *loaded.RecordAt(0);
    EXPECT_EQ(back.Filename, expected.Filename);
    // The record said Ready, but the row was set to Done, and Done is written as OK.
    EXPECT_EQ(back.Status, "OK");
    EXPECT_TRUE(back.Converted);
    EXPECT_EQ(back.Error, expected.Error);
    EXPECT_EQ(back.VideoInfo, expected.VideoInfo);
    EXPECT_EQ(back.OutputFile, "");
    EXPECT_EQ(back.RelativeFolder, expected.RelativeFolder);
    EXPECT_EQ(loaded.StatusAt(0), TJobState::Done);
    EXPECT_EQ(loaded.ProgressAt(0), 100);

    const TTreeViewRecord& plain = *loaded.RecordAt(1);
    EXPECT_EQ(plain.Filename, "/v/plain.mp3");
    EXPECT_EQ(plain.VideoInfo, TVideoInfo{});
    EXPECT_FALSE(plain.Converted);
    EXPECT_TRUE(plain.RelativeFolder.isEmpty());
    // Written only for a job that has one, after the others.
    const QList<QByteArray> lines = Read("list.xml").split('\n');
    EXPECT_TRUE(lines[1].contains("Mono=\"0\" RelativeFolder=\"season 1/")) << lines[1].constData();
    EXPECT_FALSE(lines[3].contains("RelativeFolder")) << lines[3].constData();
    EXPECT_EQ(loaded.ProgressAt(1), TJobListModel::NoProgress);

    // Loading the same list again adds every job again.
    ASSERT_TRUE(LoadBatchXML(loaded, Path("list.xml")));
    EXPECT_EQ(loaded.Count(), 4);
}

TEST_F(BatchList, XmlFileLayout) {
    auto first = MakeRecord("/v/a.avi", "Ready");
    first->VideoInfo.FPS = 29.97;
    first->VideoInfo.Stereo = true;
    model.AddRecordToList(std::move(first));
    model.AddRecordToList(MakeRecord("/v/b.avi", "Error"));
    SaveBatchXML(model, Path("list.xml"));

    const QByteArray rowA =
        "<Row Filename=\"/v/a.avi\" Status=\"Ready\" Converted=\"0\" Error=\"\" Duration=\"\" "
        "DurationMSec=\"0\" FramesCount=\"0\" VideoCodec=\"\" FrameWidth=\"0\" FrameHeight=\"0\" "
        "FrameSize=\"\" VideoBitrate=\"0\" FPS=\"29.97\" AudioCodec=\"\" AudioSamplingRate=\"0\" "
        "Stereo=\"-1\" Mono=\"0\"/>";
    const QByteArray bytes = Read("list.xml");
    const QList<QByteArray> lines = bytes.split('\n');
    // Six line breaks give seven pieces: the opening tag, two rows each followed by a blank line,
    // the closing tag and the empty rest. Splitting at \n leaves the \r of each CR LF pair on its
    // line.
    ASSERT_EQ(lines.size(), 7) << bytes.constData();
    EXPECT_EQ(lines[0], "<Data>\r");
    EXPECT_EQ(lines[1], rowA + "\r");
    EXPECT_EQ(lines[2], "\r");
    EXPECT_TRUE(lines[3].startsWith("<Row Filename=\"/v/b.avi\" Status=\"Error\""));
    EXPECT_EQ(lines[4], "\r");
    EXPECT_EQ(lines[5], "</Data>\r");
    EXPECT_EQ(lines[6], "") << "the file ends with a line break";
}

TEST_F(BatchList, FpsIsWrittenWithAPointWhateverTheLocale) {
    const QLocale previous;
    // German writes 29.97 as 29,97, so a writer that followed the default locale would fail here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TTreeViewRecord record;
    record.VideoInfo.FPS = 29.97;
    const QString row = JobToXMLRow(record);
    // Put back before the checks, because the default locale is shared by the whole process and
    // later tests would see it.
    QLocale::setDefault(previous);
    EXPECT_TRUE(row.contains("FPS=\"29.97\"")) << row.toStdString();
    EXPECT_TRUE(row.endsWith("/>\r\n"));
}

TEST_F(BatchList, ListFromADecimalCommaLocaleReadsBack) {
    Write("comma.xml", "<Data>\r\n" + RowXml("Row", "29,97") + "\r\n\r\n</Data>\r\n");
    ASSERT_TRUE(LoadBatchXML(model, Path("comma.xml")));
    ASSERT_EQ(model.Count(), 1);
    EXPECT_DOUBLE_EQ(model.RecordAt(0)->VideoInfo.FPS, 29.97);
    EXPECT_TRUE(model.RecordAt(0)->VideoInfo.Stereo);
    EXPECT_FALSE(model.RecordAt(0)->VideoInfo.Mono);
}

TEST(BatchValues, NumberAndBooleanTexts) {
    const std::pair<const char*, double> goodFps[] = {
        {"29.97", 29.97}, {"29,97", 29.97}, {" 25 ", 25.0}, {"-1", -1.0}, {"1e-05", 1e-05}};
    for (const auto& [text, value] : goodFps) {
        double fps = 0;
        EXPECT_TRUE(FpsFromBatchText(text, fps)) << text;
        EXPECT_DOUBLE_EQ(fps, value) << text;
    }
    // One comma or point is a decimal mark, but two marks are refused instead of being read as
    // thousands separators, so 1,000.5 is not 1000.5.
    for (const char* text : {"", "abc", "29,97,1", "1,000.5", "29.97fps"}) {
        double fps = 0;
        EXPECT_FALSE(FpsFromBatchText(text, fps)) << text;
    }
    // Enough digits are written to keep the value, and a whole number gets no decimal point.
    EXPECT_EQ(FpsToBatchText(23.976023976024), "23.976023976024");
    EXPECT_EQ(FpsToBatchText(25), "25");

    const std::pair<const char*, bool> goodBool[] = {
        {"-1", true},   {"1", true},    {"7", true},     {"0", false},
        {" 0 ", false}, {"TRUE", true}, {"false", false}};
    for (const auto& [text, value] : goodBool) {
        // Starts as the opposite of the expected value, so a call that returns true without
        // setting the flag is caught.
        bool flag = !value;
        EXPECT_TRUE(BoolFromBatchText(text, flag)) << text;
        EXPECT_EQ(flag, value) << text;
    }
    for (const char* text : {"", "yes", "1.5", "truth"}) {
        bool flag = false;
        EXPECT_FALSE(BoolFromBatchText(text, flag)) << text;
    }
}

TEST_F(BatchList, AnyRootAndRowsInAnyLetterCase) {
    // The Item element lacks nearly all the attributes, yet it does no harm because elements with
    // other names are passed over. The declared encoding has no effect either, since the text is
    // already decoded.
    const QString text = QString::fromUtf8(
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Jobs><Item Filename=\"x\"/>" +
        RowXml("row") + "<!-- note -->" + RowXml("ROW") + "</Jobs>");
    std::vector<std::unique_ptr<TTreeViewRecord>> records;
    ASSERT_TRUE(ParseBatchXML(text, records));
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0]->Filename, "/v/a.avi");
    EXPECT_EQ(records[0]->VideoInfo.AudioSamplingRate, 44100);

    // The vector still holds the two jobs from the first call; it must come back empty, not keep
    // them.
    ASSERT_TRUE(ParseBatchXML("<Data/>", records));
    EXPECT_TRUE(records.empty());
}

TEST_F(BatchList, CorruptListsAddNothingAndSayWhatAndWhere) {
    QByteArray missing = RowXml();
    missing.replace(" VideoBitrate=\"800\"", "");
    const QByteArray head = "<Data>\r\n" + RowXml() + "\r\n\r\n";
    struct TCase {
        const char* What;
        QByteArray Bytes;
        const char* Problem; // a part of the reason given
    };
    const TCase cases[] = {
        {"not well-formed", head + "<Row", "(line 4)"},
        {"empty file", "", "(line 1)"},
        {"no root element", "<?xml version=\"1.0\"?>", "(line 1)"},
        {"missing attribute", head + missing + "</Data>",
         "line 4: the row has no attribute VideoBitrate"},
        {"number that does not convert", "<Data>\r\n" + RowXml("Row", "fast") + "</Data>",
         "line 2: FPS=\"fast\" is not a number"},
        {"boolean that does not convert", "<Data>" + RowXml("Row", "25", "yes") + "</Data>",
         "line 1: Converted=\"yes\" is not true or false"},
        {"integer out of range",
         QByteArray("<Data>" + RowXml()).replace("\"44100\"", "\"4294967296\"") + "</Data>",
         "is not a whole number"},
    };
    // One job is already in the list, so a count of 1 after each case means that nothing was added
    // and nothing was lost.
    model.AddRecordToList(MakeRecord("/v/kept.avi"));
    for (const TCase& c : cases) {
        Write("bad.xml", c.Bytes);
        QString problem;
        EXPECT_FALSE(LoadBatchXML(model, Path("bad.xml"), &problem)) << c.What;
        EXPECT_EQ(LoadBatch(model, Path("bad.xml")), TBatchResult::Corrupt) << c.What;
        EXPECT_EQ(model.Count(), 1) << c.What;
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.Problem)))
            << c.What << ": " << problem.toStdString();
    }
    // The line of a row far down a long list is named exactly.
    QByteArray longList = "<Data>\r\n";
    for (int i = 0; i < 40000; ++i) {
        longList += RowXml() + "\r\n\r\n";
    }
    // 4294967296 is 2 to the power of 32, one more than 32 bits can hold.
    longList += QByteArray(RowXml()).replace("\"44100\"", "\"4294967296\"") + "</Data>";
    Write("long.xml", longList);
    QString problem;
    EXPECT_FALSE(LoadBatchXML(model, Path("long.xml"), &problem));
    EXPECT_EQ(problem, "line 80002: AudioSamplingRate=\"4294967296\" is not a whole number");
    EXPECT_EQ(model.Count(), 1);

    // What the user is told: the language's text, the file and the reason.
    EXPECT_EQ(WrongBatchText(model.Language(), "/l/bad.xml", "line 4: what"),
              "Batch file format is corrupt\n/l/bad.xml: line 4: what");
    // Without a reason the file name is left out as well.
    EXPECT_EQ(WrongBatchText(model.Language(), "/l/bad.xml", {}), "Batch file format is corrupt");
}

TEST_F(BatchList, CharactersXmlCannotCarryAreReplacedSoTheListStaysReadable) {
    auto record = MakeRecord("/v/a.avi");
    // XML 1.0 allows neither the escape character nor U+FFFF, not even as a character reference,
    // so a list holding them could not be parsed again.
    record->Error = QString("colour \x1b[31mred") + QChar(0xFFFF);
    model.AddRecordToList(std::move(record));
    SaveBatchXML(model, Path("list.xml"));
    TJobListModel loaded(EnglishTexts());
    ASSERT_TRUE(LoadBatchXML(loaded, Path("list.xml")));
    // Each forbidden character becomes one U+FFFD. The [31m after the escape is ordinary text and
    // stays.
    EXPECT_EQ(loaded.RecordAt(0)->Error, QString("colour \uFFFD[31mred\uFFFD"));
}

TEST_F(BatchList, TextListOneJobPerLine) {
    // Blank lines add no job; spaces inside and around a name are part of it.
    Write("list.txt", "/v/a.avi\r\n\r\n \t\r\n/v/b c.avi \n\n");
    // The result is the number of jobs added, not of lines read: the empty lines and the one with
    // just a space and a tab do not count.
    EXPECT_EQ(LoadBatchText(model, Path("list.txt")), 2);
    ASSERT_EQ(model.Count(), 2);
    EXPECT_EQ(model.RecordAt(1)->Filename, "/v/b c.avi ");
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(model.StatusAt(row), TJobState::Ready);
        EXPECT_EQ(model.RecordAt(row)->Status, "Ready");
        EXPECT_EQ(model.RecordAt(row)->VideoInfo, TVideoInfo{});
    }

    SaveBatchText(model, Path("out.txt"));
    // Saving writes CR LF after each path, whichever line end the list was loaded with, and keeps
    // the space at the end of the second name.
    EXPECT_EQ(Read("out.txt"), "/v/a.avi\r\n/v/b c.avi \r\n");
}

TEST(BatchLines, LineEnds) {
    EXPECT_EQ(SplitBatchLines(""), QStringList());
    // A line end closes a line and does not open another, so a lone CR LF is one empty line, not
    // two.
    EXPECT_EQ(SplitBatchLines("\r\n"), QStringList{""});
    EXPECT_EQ(SplitBatchLines("a"), QStringList{"a"});
    // LF, CR and CR LF each end a line, and a CR LF pair counts once. The second pair therefore
    // gives the one empty line between c and d.
    EXPECT_EQ(SplitBatchLines("a\nb\rc\r\n\r\nd"), QStringList({"a", "b", "c", "", "d"}));
}

TEST_F(BatchList, ByteOrderMarkSelectsTheEncoding) {
    // FF FE is the mark of little-endian UTF-16. The text below is appended in the machine's own
    // byte order, which matches the mark on a little-endian machine.
    QByteArray utf16("\xFF\xFE", 2);
    const QString text = QString::fromUtf8("/v/\u00e9t\u00e9.avi\r\n");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    Write("utf16.txt", utf16);
    Write("utf8.txt", "\xEF\xBB\xBF/v/\xC3\xA9t\xC3\xA9.avi\r\n");
    Write("plain.txt", "/v/\xC3\xA9t\xC3\xA9.avi\r\n"); // the locale's encoding, UTF-8 here
    for (const char* name : {"utf16.txt", "utf8.txt", "plain.txt"}) {
        // A fresh list for each file, so that the count of 1 belongs to this file alone.
        TJobListModel list(EnglishTexts());
        LoadBatchText(list, Path(name));
        ASSERT_EQ(list.Count(), 1) << name;
        EXPECT_EQ(list.RecordAt(0)->Filename, QString::fromUtf8("/v/\u00e9t\u00e9.avi")) << name;
    }
}

TEST_F(BatchList, FileErrorsThrowAndChangeNothing) {
    EXPECT_THROW(LoadBatchXML(model, Path("missing.xml")), TError);
    EXPECT_THROW(LoadBatchText(model, Path("missing.txt")), TError);
    // The second line is valid, but the file is refused as a whole, so the count below stays 0.
    Write("invalid.txt", "/v/\xFF\xFE\xFD.avi\r\n/v/b.avi\r\n"); // not valid UTF-8
    EXPECT_THROW(LoadBatchText(model, Path("invalid.txt")), TError);
    EXPECT_EQ(model.Count(), 0);

    model.AddRecordToList(MakeRecord("/v/a.avi"));
    EXPECT_THROW(SaveBatchXML(model, Path("no/such/folder/list.xml")), TError);

    // A path with a line break would come back as two jobs from a text list.
    model.AddRecordToList(MakeRecord("/v/two\nlines.avi"));
    Write("old.txt", "old\r\n");
    // The bad path is the second row, so the refusal must come before the first row has replaced
    // anything in the old file.
    EXPECT_THROW(SaveBatchText(model, Path("old.txt")), TError);
    EXPECT_EQ(Read("old.txt"), "old\r\n") << "the old file stays whole";
}

TEST_F(BatchList, OnlyRegularFilesOfBoundedSizeAreRead) {
    // Each would block the reader, or fill the memory, if it were read as a file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe.txt")).constData(), 0600), 0);
    // The link has an ordinary name in the folder; the check has to look at what it leads to, and
    // /dev/zero never ends.
    ASSERT_TRUE(QFile::link("/dev/zero", Path("zero.xml")));
    ASSERT_TRUE(QDir().mkdir(Path("folder.txt")));
    {
        QFile huge(Path("huge.txt")); // sparse: nothing is written
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that must be refused.
        ASSERT_TRUE(huge.resize(kListFileLimit + 1));
    }
    const std::pair<const char*, const char*> cases[] = {
        {"pipe.txt", "a named pipe"},
        {"zero.xml", "a device"},
        {"folder.txt", "a folder"},
        {"huge.txt", "larger than 64 MB"},
    };
    for (const auto& [name, reason] : cases) {
        // EXPECT_THROW would hide the message, and here both the path and the reason in it are
        // checked, so the error is caught by hand.
        try {
            LoadBatch(model, Path(name));
            ADD_FAILURE() << name << " was read";
        } catch (const TError& error) {
            EXPECT_TRUE(error.Message().contains(Path(name)) && error.Message().contains(reason))
                << error.Message().toStdString();
        }
    }
    EXPECT_EQ(model.Count(), 0);
}

TEST_F(BatchList, DispatchByExtension) {
    // The last suffix of the file name decides, in any letter case. An earlier .xml, as in
    // list.xml.bak, or one in a folder's name does not count.
    EXPECT_EQ(BatchFormOf("/a/list.XML"), TBatchForm::Xml);
    EXPECT_EQ(BatchFormOf("/a/list.Txt"), TBatchForm::Text);
    EXPECT_EQ(BatchFormOf("/a/list.xml.bak"), TBatchForm::None);
    EXPECT_EQ(BatchFormOf("/a.xml/list"), TBatchForm::None);

    model.AddRecordToList(MakeRecord("/v/a.avi", "Ready"));
    EXPECT_EQ(SaveBatch(model, Path("list.XML")), TBatchResult::Done);
    EXPECT_TRUE(Read("list.XML").startsWith("<Data>\r\n<Row "));
    EXPECT_EQ(SaveBatch(model, Path("list.TXT")), TBatchResult::Done);
    EXPECT_EQ(Read("list.TXT"), "/v/a.avi\r\n");
    EXPECT_EQ(SaveBatch(model, Path("list.dat")), TBatchResult::NotABatchName);
    // A name of neither kind is turned down before a file is created.
    EXPECT_FALSE(QFileInfo::exists(Path("list.dat")));

    TJobListModel loaded(EnglishTexts());
    EXPECT_EQ(LoadBatch(loaded, Path("list.XML")), TBatchResult::Done);
    EXPECT_EQ(LoadBatch(loaded, Path("list.TXT")), TBatchResult::Done);
    EXPECT_EQ(LoadBatch(loaded, Path("list.dat")), TBatchResult::NotABatchName);
    // One job came from the XML list and one from the text list; the refused name added nothing.
    EXPECT_EQ(loaded.Count(), 2);

    // A list handed over from outside: text for ".txt", XML for any other name.
    EXPECT_EQ(HandedBatchFormOf("/a/list.TXT"), TBatchForm::Text);
    EXPECT_EQ(HandedBatchFormOf("/a/list.xml"), TBatchForm::Xml);
    EXPECT_EQ(HandedBatchFormOf("/a/list.tmp"), TBatchForm::Xml);
}

TEST_F(BatchList, EntityTricksAreRefused) {
    // Each entity from b to i repeats the one before it ten times. With 50 letters in a, the
    // single reference to i would grow to 50 * 10^8, or five billion, characters if it were
    // expanded.
    QByteArray laughs = "<!DOCTYPE Data [<!ENTITY a \"" + QByteArray(50, 'a') + "\">";
    for (char level = 'b'; level <= 'i'; ++level) {
        laughs += QByteArray("<!ENTITY ") + level + " \"" +
                  QByteArray("&").append(static_cast<char>(level - 1)).append(';').repeated(10) +
                  "\">";
    }
    laughs += "]><Data>" + RowXml().replace("\"/v/a.avi\"", "\"&i;\"") + "</Data>";
    // This entity names a local file, whose contents would end up in the job's path if the parser
    // fetched it.
    const QByteArray external = "<!DOCTYPE Data [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
                                "<Data>" +
                                RowXml().replace("\"/v/a.avi\"", "\"&x;\"") + "</Data>";
    for (const QByteArray& bytes : {laughs, external}) {
        Write("trick.xml", bytes);
        EXPECT_FALSE(LoadBatchXML(model, Path("trick.xml"))) << bytes.constData();
        EXPECT_EQ(model.Count(), 0);
    }
}

TEST_F(BatchList, ASaveThatDoesNotFitKeepsTheOldListAndSaysWhy) {
    // A real file system with little room is needed to make a write fail partway. Where it cannot
    // be mounted the test is skipped, not failed.
    SmallFileSystem disk;
    if (!disk.Mounted()) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    // Each path has 38 characters, so even the text list takes 400 * 40 = 16000 bytes with its
    // line ends, well over the 8192 left free below. The XML list is larger still.
    for (int i = 0; i < 400; ++i) {
        model.AddRecordToList(MakeRecord(
            QStringLiteral("/videos/clip %1 with a long name.avi").arg(i, 4, 10, QLatin1Char('0')),
            "Ready"));
    }
    for (const QString& name : {QStringLiteral("list.xml"), QStringLiteral("list.txt")}) {
        SCOPED_TRACE(name.toStdString());
        const QString path = disk.Path(name);
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old list");
        }
        // The disk is filled after the old list is written, so the old list itself is complete.
        ASSERT_TRUE(disk.FillLeaving(8192));
        try {
            SaveBatch(model, path);
            ADD_FAILURE() << "saved on a full disk";
        } catch (const TError& error) {
            EXPECT_TRUE(error.Message().contains(path)) << error.Message().toStdString();
            EXPECT_TRUE(error.Message().contains("No space left on device"))
                << error.Message().toStdString();
        }
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), "old list");
        // A failed save must not leave its partly written file behind, as that would go on using
        // up the full disk. Hidden files are listed too.
        for (const QString& entry : QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden)) {
            EXPECT_FALSE(entry.endsWith(".tmp")) << entry.toStdString();
        }
        // Makes room again, so that the next round can write its old list before the disk is
        // refilled.
        QFile::remove(disk.Path(".filler"));
    }
}
