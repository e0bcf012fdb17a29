/*
 * Tests the settings store, a registry-like tree of keys and typed values kept in one text file,
 * together with the typed settings functions above it and the file's parser. The fixture points
 * the process-wide Registry() at a new file for each test, and further TRegistryStore objects on
 * the same path play other processes. A single write is saved at once. Writes within a
 * TRegistryBatch are saved together when it ends, on top of whatever the file holds by then. After
 * a test replaces the file by hand it calls SetFilePath again, which makes the store start over.
 */
#include "settings/Registry.h"
#include "settings/RegistryKeys.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include "ScopedEnv.h"
#include "SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that is missing or cannot be opened gives the same as an empty one, so tests that care
// about the difference ask QFileInfo::exists.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    // The store may not have saved anything yet, so the folder can still be missing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Points the process-wide store and the key paths at a fresh folder for each test.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // The folders config/Quorell do not exist yet, so the first save has to create them.
        path_ = dir_.filePath(QStringLiteral("config/Quorell/registry.reg"));
        Registry().SetFilePath(path_);
        SetRegistryKeys(ComposeRegistryKeys(QStringLiteral("Maker"), QStringLiteral("Product")));
    }
    // Registry() outlives the fixture, so it is pointed away from this test's file before dir_
    // deletes the folder.
    void TearDown() override { Registry().SetFilePath(dir_.filePath(QStringLiteral("unused"))); }

    QString Base() const { return RegistryKeys().RegBaseKey; }

    QTemporaryDir dir_;
    QString path_;
};

TEST_F(RegistryTest, FreshUserGetsTheDefaults) {
    const QString home = dir_.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    // Both variables lead into the test's folder, which keeps the real user's settings and video
    // folder out of play.
    const ScopedEnv homeEnv("HOME", QFile::encodeName(home));
    const ScopedEnv configEnv("XDG_CONFIG_HOME",
                              QFile::encodeName(dir_.filePath(QStringLiteral("xdg"))));

    // XDG_CONFIG_HOME takes precedence over HOME.
    EXPECT_EQ(DefaultRegistryFilePath(), dir_.filePath(QStringLiteral("xdg/Quorell/registry.reg")));
    EXPECT_EQ(ConverterPriority(), 0);
    // The number of threads in use and the stored setting have separate defaults, 2 here and 1 for
    // the setting below.
    EXPECT_EQ(ConverterThreads(), 2);
    EXPECT_EQ(ReadLanguageSetting(), "English");
    EXPECT_EQ(ReadConverterPrioritySetting(), 0);
    EXPECT_EQ(ReadConverterThreadsSetting(), 1);
    EXPECT_FALSE(ReadFirstTimeSetting());
    EXPECT_EQ(ReadSelectedFormatSetting(), QString());
    // For an absent value the caller's default comes back, so asking with true and with false
    // gives both.
    EXPECT_TRUE(ReadFormatSelected(QString(), QStringLiteral("AVI"), true));
    EXPECT_FALSE(ReadFormatSelected(QString(), QStringLiteral("AVI"), false));
    EXPECT_EQ(ReadFormatSelectedProfile(QString(), QStringLiteral("AVI"), QStringLiteral("First")),
              "First");
    EXPECT_FALSE(ReadOptionValue(QString(), QStringLiteral("AVI"), QStringLiteral("First"),
                                 QStringLiteral("Video"), QStringLiteral("Codec")));

    const QString folder = ReadOutputFolderSetting();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/My Converted Videos"))) << qPrintable(folder);
    EXPECT_TRUE(folder.startsWith(home)) << qPrintable(folder);
    // Reading the setting also creates the default folder.
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // Blank text is no folder either.
    WriteOutputFolderSetting(QStringLiteral("  \t"));
    EXPECT_EQ(ReadOutputFolderSetting(), folder);
    WriteOutputFolderSetting(QStringLiteral("/data/out"));
    EXPECT_EQ(ReadOutputFolderSetting(), "/data/out");
    // Relative folders are the home folder's, never the working folder's.
    WriteOutputFolderSetting(QStringLiteral("Videos/out"));
    EXPECT_EQ(ReadOutputFolderSetting(), QDir::homePath() + "/Videos/out");
    // Dot parts are folded in the text alone: ~/a/../b becomes b in the home folder although no
    // folder a exists there.
    EXPECT_EQ(ResolveOutputFolder(QStringLiteral("~/a/../b")), QDir::homePath() + "/b");
    EXPECT_EQ(ResolveOutputFolder(QStringLiteral("./x/../y")), QDir::homePath() + "/y");

    const TFormPlacement placement = ReadFormPlacement();
    // The four numbers are optional, and empty means that nothing was stored.
    EXPECT_FALSE(placement.Width || placement.Height || placement.Left || placement.Top);
    EXPECT_FALSE(placement.Maximised);

    // Reads alone never create the file.
    EXPECT_TRUE(QFileInfo::exists(path_));
    // The output folder writes above created the file, so it has to go before a read can be shown
    // not to bring it back.
    QFile::remove(path_);
    ReadLanguageSetting();
    EXPECT_FALSE(QFileInfo::exists(path_));
}

TEST_F(RegistryTest, ValuesKeepTheirTypes) {
    const QString key = Base();
    RegWriteString(key, QStringLiteral("Text"), QStringLiteral("two"));
    RegWriteInteger(key, QStringLiteral("Number"), -7);
    RegWriteInteger(key, QStringLiteral("Max"), std::numeric_limits<int>::max());
    RegWriteBool(key, QStringLiteral("Flag"), true);
    RegWriteValue(key, QStringLiteral("Float"), TRegValueType::Float, 2.5);
    RegWriteValue(key, QStringLiteral("Money"), TRegValueType::Currency, 12.3456);

    EXPECT_EQ(RegReadString(key, QStringLiteral("Text"), QString()), "two");
    EXPECT_EQ(RegReadInteger(key, QStringLiteral("Number"), 0), -7);
    EXPECT_EQ(RegReadInteger(key, QStringLiteral("Max"), 0), std::numeric_limits<int>::max());
    EXPECT_TRUE(RegReadBool(key, QStringLiteral("Flag"), false));
    // Any non-zero number is true.
    EXPECT_TRUE(RegReadBool(key, QStringLiteral("Number"), false));
    // Read back with the type it was written with; asking for a different type gives that type's
    // empty value instead.
    EXPECT_EQ(RegReadValue(key, QStringLiteral("Float"), TRegValueType::Float).toDouble(), 2.5);
    EXPECT_EQ(RegReadValue(key, QStringLiteral("Money"), TRegValueType::Currency).toDouble(),
              12.3456);

    // Absent values give the type's empty value, or the default given.
    EXPECT_EQ(RegReadValue(key, QStringLiteral("None"), TRegValueType::String), QString());
    EXPECT_EQ(RegReadValue(key, QStringLiteral("None"), TRegValueType::Integer), 0);
    EXPECT_EQ(RegReadValue(key, QStringLiteral("None"), TRegValueType::Boolean), false);
    // A key that does not exist is treated like a missing value in an existing one.
    EXPECT_EQ(RegReadInteger(key + QStringLiteral("\\Nowhere"), QStringLiteral("Number"), 5), 5);

    const QByteArray file = ReadAll(path_);
    EXPECT_TRUE(file.contains("[Software\\Maker\\Product]\n")) << file.constData();
    EXPECT_TRUE(file.contains("\"Text\"=\"two\"\n"));
    // Negative numbers are stored as their 32-bit two's complement: -7 is 2^32 - 7, or fffffff9.
    EXPECT_TRUE(file.contains("\"Number\"=dword:fffffff9\n"));
    EXPECT_TRUE(file.contains("\"Flag\"=dword:00000001\n"));
    // The eight bytes of the double, lowest first: 2.5 is 4004000000000000 in hexadecimal, so the
    // file ends with 04,40.
    EXPECT_TRUE(file.contains("\"Float\"=hex:00,00,00,00,00,00,04,40\n"));
}

TEST_F(RegistryTest, WrongTypedValuesReadAsTheDefaultAndAreReportedOnce) {
    const QString home = dir_.filePath(QStringLiteral("home"));
    const ScopedEnv homeEnv("HOME", QFile::encodeName(home));
    const QString format = FormatRegKey(QStringLiteral("Brand"), QStringLiteral("Phone"));
    const QString category = CategoryRegKey(QStringLiteral("Brand"), QStringLiteral("Phone"),
                                            QStringLiteral("Small"), QStringLiteral("Video"));
    // Every value here has a type other than its reader expects, except FormLeft, whose 28 in
    // hexadecimal is the 40 checked below.
    WriteAll(path_, "Quorell Registry 1\n[" + Base().toUtf8() +
                        "]\n"
                        "\"ConverterThreads\"=\"five\"\n"
                        "\"ConverterPriority\"=hex:01,02\n"
                        "\"Language\"=dword:00000001\n"
                        "\"FirstTime\"=\"yes\"\n"
                        "\"OutputFolder\"=dword:00000007\n"
                        "\"FormWidth\"=\"800\"\n"
                        "\"FormLeft\"=dword:00000028\n"
                        "[" +
                        format.toUtf8() +
                        "]\n"
                        "\"Selected\"=\"yes\"\n"
                        "\"SelectedProfile\"=dword:00000002\n"
                        "[" +
                        category.toUtf8() +
                        "]\n"
                        "\"Codec\"=dword:00000003\n");
    // The path is the same as before; setting it again makes the store read the file written by
    // hand.
    Registry().SetFilePath(path_);

    // Each wrong value gives its default; the values of the right type are still read.
    const auto readAll = [&] {
        EXPECT_EQ(ReadConverterThreadsSetting(), 1);
        EXPECT_EQ(ReadConverterPrioritySetting(), 0);
        EXPECT_EQ(ReadLanguageSetting(), "English");
        EXPECT_FALSE(ReadFirstTimeSetting());
        EXPECT_TRUE(ReadOutputFolderSetting().startsWith(home));
        const TFormPlacement placement = ReadFormPlacement();
        // One bad placement value does not spoil the others: the width is missing while the left
        // edge is still read.
        EXPECT_FALSE(placement.Width);
        EXPECT_EQ(placement.Left, 40);
        EXPECT_TRUE(ReadFormatSelected(QStringLiteral("Brand"), QStringLiteral("Phone"), true));
        EXPECT_EQ(ReadFormatSelectedProfile(QStringLiteral("Brand"), QStringLiteral("Phone"),
                                            QStringLiteral("First")),
                  "First");
        EXPECT_FALSE(ReadOptionValue(QStringLiteral("Brand"), QStringLiteral("Phone"),
                                     QStringLiteral("Small"), QStringLiteral("Video"),
                                     QStringLiteral("Codec")));
        // A number is not converted to a float, so this gives 0.0 and not 1.0. It is also a second
        // kind of wrong read of Language, which must still count as one problem.
        EXPECT_EQ(RegReadValue(Base(), SettingsKeys::Language, TRegValueType::Float), 0.0);
    };
    readAll();
    // The second round must give the same defaults and add no problems.
    readAll();

    // One problem per wrong value, however often it is read, naming the value and the file.
    const QStringList problems = SettingsProblems();
    const QStringList names = {"ConverterThreads", "ConverterPriority", "Language",
                               "FirstTime",        "OutputFolder",      "FormWidth",
                               "Selected",         "SelectedProfile",   "Codec"};
    ASSERT_EQ(problems.size(), names.size()) << problems.join('\n').toStdString();
    for (const QString& name : names) {
        // The quotes are part of the search, so that "Selected" does not also find
        // "SelectedProfile".
        const QStringList about = problems.filter('"' + name + '"');
        ASSERT_EQ(about.size(), 1) << name.toStdString();
        EXPECT_TRUE(about[0].contains(path_)) << about[0].toStdString();
    }
    EXPECT_TRUE(problems.filter("\"five\"").isEmpty()) << "no value in the texts";

    // Saving the settings stores each value with its own type again.
    {
        // The inner block ends the batch, and with it comes the save; the file is read only after
        // that.
        const TRegistryBatch batch;
        WriteConverterThreadsSetting(3);
        WriteLanguageSetting(QStringLiteral("Deutsch"));
        WriteFirstTimeSetting(true);
        WriteOutputFolderSetting(QStringLiteral("/data/out"));
        WriteFormatSelected(QStringLiteral("Brand"), QStringLiteral("Phone"), false);
    }
    const QByteArray file = ReadAll(path_);
    EXPECT_TRUE(file.contains("\"ConverterThreads\"=dword:00000003\n")) << file.constData();
    EXPECT_TRUE(file.contains("\"Language\"=\"Deutsch\"\n"));
    EXPECT_TRUE(file.contains("\"FirstTime\"=dword:00000001\n"));
    EXPECT_TRUE(file.contains("\"OutputFolder\"=\"/data/out\"\n"));
    EXPECT_TRUE(file.contains("\"Selected\"=dword:00000000\n"));
    EXPECT_EQ(ReadConverterThreadsSetting(), 3);
    // The default passed is true, so false can only be the stored value.
    EXPECT_FALSE(ReadFormatSelected(QStringLiteral("Brand"), QStringLiteral("Phone"), true));
    // Problems already reported stay in the list after good values have replaced the bad ones.
    EXPECT_EQ(SettingsProblems().size(), names.size());

    // A boolean is a number.
    EXPECT_EQ(RegReadInteger(Base(), SettingsKeys::FirstTime, 0), 1);
}

TEST_F(RegistryTest, DeletingAKeyTakesEverythingBelowIt) {
    SetRegistryKeys(ComposeRegistryKeys(QString(), QStringLiteral("Product")));
    WriteFormatSelected(QString(), QStringLiteral("MP4"), false);
    WriteFormatSelectedProfile(QString(), QStringLiteral("MP4"), QStringLiteral("High"));
    WriteOptionValue(QString(), QStringLiteral("MP4"), QStringLiteral("High"),
                     QStringLiteral("Video"), QStringLiteral("Codec"), QStringLiteral("H264"));
    // Starts with the same letters as MP4 but is no key below it. A deletion that compared only
    // the beginning of the path would take it along.
    WriteFormatSelected(QString(), QStringLiteral("MP4 Extra"), false);
    WriteLanguageSetting(QStringLiteral("Deutsch"));

    // Case does not matter for the path either.
    const QString key = FormatRegKey(QString(), QStringLiteral("mp4"));
    EXPECT_TRUE(RegDeleteKey(key.toUpper()));
    EXPECT_FALSE(RegValueExists(key, SettingsKeys::Selected));
    EXPECT_FALSE(RegValueExists(CategoryRegKey(QString(), QStringLiteral("MP4"),
                                               QStringLiteral("High"), QStringLiteral("Video")),
                                QStringLiteral("Codec")));
    // Nothing is left to delete, which the result says.
    EXPECT_FALSE(RegDeleteKey(key));
    // An empty path would stand for the whole tree and is refused.
    EXPECT_FALSE(RegDeleteKey(QString()));

    // Neighbours stay, including a sibling whose name starts alike.
    EXPECT_FALSE(ReadFormatSelected(QString(), QStringLiteral("MP4 Extra"), true));
    EXPECT_EQ(ReadLanguageSetting(), "Deutsch");
    // This text was both the selected profile's value and the name of a key, so neither may remain
    // in the file.
    EXPECT_FALSE(ReadAll(path_).contains("High"));
}

TEST_F(RegistryTest, DeletingAFormatsOwnValuesKeepsItsSubkeys) {
    // A key that holds another format's key below it (a format named like a brand).
    WriteFormatSelected(QString(), QStringLiteral("Acme"), true);
    WriteFormatSelectedProfile(QString(), QStringLiteral("Acme"), QStringLiteral("Own"));
    WriteFormatSelected(QStringLiteral("Acme"), QStringLiteral("Phone"), false);
    // Plays the other process: it shares only the file with Registry().
    TRegistryStore other(path_);
    {
        const TRegistryBatch batch;
        // Spelled differently from the stored Acme on purpose, since names are compared without
        // case.
        DeleteFormatOwnValues(QString(), QStringLiteral("ACME"));
        // Another process saves meanwhile: the deletions are applied on top of its save.
        other.WriteData(FormatRegKey(QString(), QStringLiteral("Acme")), QStringLiteral("Theirs"),
                        TRegData::FromDword(1));
    }
    const QString key = FormatRegKey(QString(), QStringLiteral("Acme"));
    // Opened after the batch, so it shows what is in the file and not what a store holds in
    // memory.
    TRegistryStore fresh(path_);
    EXPECT_FALSE(fresh.ValueExists(key, SettingsKeys::Selected));
    EXPECT_FALSE(fresh.ValueExists(key, SettingsKeys::SelectedProfile));
    // Only the values deleted within the batch are removed on saving; one that was added to the
    // same key in the meantime stays.
    EXPECT_TRUE(fresh.ValueExists(key, QStringLiteral("Theirs")));
    EXPECT_FALSE(ReadFormatSelected(QStringLiteral("Acme"), QStringLiteral("Phone"), true));
    // The value is already gone, so the deletion reports false.
    EXPECT_FALSE(RegDeleteValue(key, SettingsKeys::Selected));

    DeleteFormatValues(QString(), QString()); // never the whole options key
    EXPECT_FALSE(ReadFormatSelected(QStringLiteral("Acme"), QStringLiteral("Phone"), true));
    // Unlike DeleteFormatOwnValues, this removes the whole key, and Phone below it as well.
    DeleteFormatValues(QString(), QStringLiteral("acme"));
    EXPECT_FALSE(Registry().KeyExists(key));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    // The first write fixes how each name is spelled in the file. The third has the same key and
    // value in other letters, so it replaces the 1 with 3, while the 2 goes to the key below.
    RegWriteInteger(QStringLiteral("Software\\Maker\\Key"), QStringLiteral("Value"), 1);
    RegWriteInteger(QStringLiteral("SOFTWARE\\maker\\KEY\\Sub"), QStringLiteral("VALUE"), 2);
    RegWriteInteger(QStringLiteral("software\\MAKER\\key"), QStringLiteral("vALUE"), 3);

    EXPECT_EQ(RegReadInteger(QStringLiteral("SoftWare\\Maker\\kEY"), QStringLiteral("value"), 0),
              3);
    EXPECT_TRUE(
        RegValueExists(QStringLiteral("software\\maker\\key\\sub"), QStringLiteral("Value")));

    const QByteArray file = ReadAll(path_);
    EXPECT_TRUE(file.contains("[Software\\Maker\\Key]\n\"Value\"=dword:00000003\n"))
        << file.constData();
    // The new part of the path keeps the spelling it was written with, but the part that existed
    // keeps its older one. VALUE is new in this key, so it stays in capitals.
    EXPECT_TRUE(file.contains("[Software\\Maker\\Key\\Sub]\n\"VALUE\"=dword:00000002\n"));
    EXPECT_FALSE(file.contains("SOFTWARE"));
    EXPECT_FALSE(file.contains("vALUE"));
    // Only A to Z fold: other letters are distinct names.
    RegWriteInteger(QStringLiteral("Software\\Maker\\Key"), QStringLiteral("Ä"), 4);
    EXPECT_FALSE(RegValueExists(QStringLiteral("Software\\Maker\\Key"), QStringLiteral("ä")));
}

TEST_F(RegistryTest, BrandedAndBrandlessFormatsHaveTheirOwnKeys) {
    const QString options = QStringLiteral("Software\\Maker\\Product\\ConvertOptionsSettings\\2.0");
    // A format without a brand has no level in between, so it sits next to the brands. A format
    // and a brand of the same name therefore share a key.
    EXPECT_EQ(FormatRegKey(QString(), QStringLiteral("iPod")), options + "\\iPod");
    EXPECT_EQ(FormatRegKey(QStringLiteral("Brand"), QStringLiteral("iPod")),
              options + "\\Brand\\iPod");
    EXPECT_EQ(ProfileRegKey(QString(), QStringLiteral("iPod"), QStringLiteral("Small")),
              options + "\\iPod\\Small");
    EXPECT_EQ(CategoryRegKey(QStringLiteral("Brand"), QStringLiteral("iPod"),
                             QStringLiteral("Small"), QStringLiteral("Audio")),
              options + "\\Brand\\iPod\\Small\\Audio");

    WriteFormatSelectedProfile(QString(), QStringLiteral("iPod"), QStringLiteral("Plain"));
    WriteFormatSelectedProfile(QStringLiteral("Brand"), QStringLiteral("iPod"),
                               QStringLiteral("Branded"));
    EXPECT_EQ(ReadFormatSelectedProfile(QString(), QStringLiteral("iPod"), QString()), "Plain");
    EXPECT_EQ(ReadFormatSelectedProfile(QStringLiteral("Brand"), QStringLiteral("iPod"), QString()),
              "Branded");
    // Takes only the branded iPod; the one without a brand has its own key and stays.
    EXPECT_TRUE(RegDeleteKey(FormatRegKey(QStringLiteral("Brand"), QStringLiteral("iPod"))));
    EXPECT_EQ(ReadFormatSelectedProfile(QString(), QStringLiteral("iPod"), QString()), "Plain");
}

TEST_F(RegistryTest, TextsRoundTripThroughTheFile) {
    // Brackets and quotes are part of the file's own syntax, so the key's name tests the escaping
    // too.
    const QString key = Base() + QStringLiteral("\\Odd [key] \"name\" ü");
    // Each text holds something the file cannot store as it is or could misread: quotes and
    // backslashes, line breaks, a comment sign, control characters. Lone surrogates have no valid
    // form in UTF-8.
    const QStringList texts = {
        QString(),
        QStringLiteral("quote \" backslash \\ end\\"),
        QStringLiteral("lines\nand\r\ntabs\t; not a comment"),
        QStringLiteral("ünïcödé 日本 \U0001F600"),
        QString(QChar(0xD800)) + QStringLiteral("lone surrogate") + QChar(0xDC00),
        QString(QChar(0x01)) + QChar(0x7f) + QChar(0),
    };
    {
        const TRegistryBatch batch;
        for (int i = 0; i < texts.size(); ++i) {
            // The text is also used as the value's name. The number added to it keeps the names
            // apart and gives the empty text a name.
            RegWriteString(key, texts[i] + QString::number(i), texts[i]);
        }
    }
    TRegistryStore other(path_);
    for (int i = 0; i < texts.size(); ++i) {
        // Comparing the whole TRegData checks the type along with the text.
        EXPECT_EQ(other.ReadData(key, texts[i] + QString::number(i)),
                  TRegData::FromString(texts[i]))
            << i;
    }
    // A file the parser had rejected would have been set aside under this name.
    EXPECT_FALSE(QFileInfo::exists(path_ + QStringLiteral(".broken")));

    // A key name with a control character cannot be stored; the write is dropped quietly.
    RegWriteString(Base() + QStringLiteral("\\bad\nkey"), QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_FALSE(RegValueExists(Base() + QStringLiteral("\\bad\nkey"), QStringLiteral("x")));
}

TEST_F(RegistryTest, TwoProcessesKeepEachOthersValues) {
    const QString key = Base() + QStringLiteral("\\Shared");
    // Both stores stay open for the whole test, so each has to notice what the other saved.
    TRegistryStore other(path_);
    RegWriteInteger(key, QStringLiteral("Mine"), 1);
    RegWriteInteger(key, QStringLiteral("Both"), 1);
    RegWriteString(key + QStringLiteral("\\Gone"), QStringLiteral("x"), QStringLiteral("y"));
    {
        const TRegistryBatch batch;
        for (int i = 0; i < 200; ++i) {
            RegWriteInteger(key + QStringLiteral("\\Batch"), QString::number(i), i);
        }
        // Deleted before the other store adds a key below it; on saving, that later key has to go
        // as well.
        RegDeleteKey(key + QStringLiteral("\\Gone"));
        // The other process saves while this batch is open, twice in quick succession.
        other.WriteData(key, QStringLiteral("Theirs"), TRegData::FromDword(2));
        other.WriteData(key, QStringLiteral("Both"), TRegData::FromDword(2));
        other.WriteData(key + QStringLiteral("\\Gone\\Deeper"), QStringLiteral("z"),
                        TRegData::FromDword(9));
        // Inside the batch this process still sees its own view.
        EXPECT_FALSE(RegValueExists(key, QStringLiteral("Theirs")));
        // Written as 1 before the batch, as 2 by the other store and now as 3. The batch is saved
        // last, so the 3 stays.
        RegWriteInteger(key, QStringLiteral("Both"), 3);
    }
    // The batch's changes are applied on top of what the other saved.
    TRegistryStore third(path_);
    EXPECT_EQ(third.ReadData(key, QStringLiteral("Theirs")), TRegData::FromDword(2));
    EXPECT_EQ(third.ReadData(key, QStringLiteral("Both")), TRegData::FromDword(3));
    EXPECT_EQ(third.ReadData(key, QStringLiteral("Mine")), TRegData::FromDword(1));
    EXPECT_EQ(third.ReadData(key + QStringLiteral("\\Batch"), QStringLiteral("199")),
              TRegData::FromDword(199));
    // The deletion is applied again to the file as it is at the save, with everything below the
    // key. Deeper, which this process did not see inside the batch, goes too.
    EXPECT_FALSE(third.KeyExists(key + QStringLiteral("\\Gone")));

    // Outside a batch each read sees the other's latest save.
    EXPECT_TRUE(RegValueExists(key, QStringLiteral("Theirs")));
    // Outside a batch there is no private view, so the next read has to pick this up from the
    // file.
    other.WriteData(key, QStringLiteral("Late"), TRegData::FromString(QStringLiteral("news")));
    EXPECT_EQ(RegReadString(key, QStringLiteral("Late"), QString()), "news");
    EXPECT_TRUE(other.DeleteKey(key + QStringLiteral("\\Batch")));
    EXPECT_FALSE(RegValueExists(key + QStringLiteral("\\Batch"), QStringLiteral("0")));

    // No temporary files are left behind.
    const QStringList files = QDir(QFileInfo(path_).absolutePath()).entryList(QDir::Files);
    // The lock file stays next to the settings file between saves.
    EXPECT_EQ(files, QStringList({"registry.reg", "registry.reg.lock"}));
}

TEST_F(RegistryTest, BrokenFilesAreKeptAside) {
    // In order: no header line, a text without its closing quote, a value before any key, digits
    // that are not hexadecimal, bytes that are not UTF-8, and a key line without its closing
    // bracket.
    const QList<QByteArray> broken = {
        "just some text\n",
        "Quorell Registry 1\n[Software\\Maker\\Product]\n\"Language\"=\"Deutsch\n",
        "Quorell Registry 1\n\"Language\"=\"Deutsch\"\n",
        "Quorell Registry 1\n[Software\\Maker\\Product]\n\"Threads\"=dword:zz\n",
        "Quorell Registry 1\n[Software\\Maker\\Product]\n\"Language\"=\"\xff\xfe\"\n",
        "Quorell Registry 1\n[Software\\Maker\\Product\n",
    };
    for (const QByteArray& content : broken) {
        SCOPED_TRACE(content.constData());
        WriteAll(path_, content);
        // Starts over on the same path, including the list of problems: each round expects exactly
        // one.
        Registry().SetFilePath(path_);
        // The read finds the file broken, moves it aside and goes on with the defaults, so the
        // original path is free afterwards.
        EXPECT_EQ(ReadLanguageSetting(), "English");
        QString aside = path_ + QStringLiteral(".broken");
        EXPECT_EQ(ReadAll(aside), content);
        EXPECT_FALSE(QFileInfo::exists(path_));
        // This save creates a new file at the original path and must not touch the copy.
        WriteLanguageSetting(QStringLiteral("Français"));
        EXPECT_EQ(ReadLanguageSetting(), "Français");
        EXPECT_EQ(ReadAll(aside), content);
        ASSERT_EQ(SettingsProblems().size(), 1);
        EXPECT_TRUE(SettingsProblems()[0].contains(aside));
        // Frees the name for the next round; otherwise that copy would get a numbered one.
        QFile::remove(aside);
        QFile::remove(path_);
    }

    // An earlier copy is not replaced.
    WriteAll(path_ + QStringLiteral(".broken"), "older");
    WriteAll(path_, "newer");
    Registry().SetFilePath(path_);
    // Here a write is the first to meet the broken file, which must be set aside just as for a
    // read, or the save would replace it.
    WriteFirstTimeSetting(true);
    EXPECT_TRUE(ReadFirstTimeSetting());
    EXPECT_EQ(ReadAll(path_ + QStringLiteral(".broken")), "older");
    EXPECT_EQ(ReadAll(path_ + QStringLiteral(".broken.1")), "newer");
}

// Reads the settings file through a store of its own and tries to save a value; true when the
// reads gave the defaults, the problem was reported and nothing was saved.
bool UnreadableFileIsReportedAndKept(const QString& path) {
    // Returns a plain bool instead of using assertions, because it also runs in a forked child,
    // where a gtest failure would not reach the parent.
    TRegistryStore store(path);
    const QString key = QStringLiteral("Software\\Quorell");
    if (store.ReadValue(key, QStringLiteral("Language"), TRegValueType::String)) {
        return false;
    }
    // Saves are tried both ways, alone and in a batch, as neither may replace a file that could
    // not be read.
    store.WriteData(key, QStringLiteral("Language"), TRegData::FromString(QStringLiteral("x")));
    {
        TRegistryBatch batch(store);
        store.WriteData(key, QStringLiteral("FirstTime"), TRegData::FromDword(1));
    }
    // Kept in memory for this run.
    if (store.ReadData(key, QStringLiteral("FirstTime")) != TRegData::FromDword(1)) {
        return false;
    }
    const QStringList problems = store.Problems();
    // The failed read and both attempts to save add up to one problem, not three.
    return problems.size() == 1 && problems[0].contains(path) &&
           problems[0].contains(QStringLiteral("cannot be read"));
}

TEST_F(RegistryTest, UnreadableFileIsNeitherSetAsideNorOverwritten) {
    const QString folder = QFileInfo(path_).absolutePath();

    // A folder where the file should be: opening it fails for every user, root included.
    QDir().mkpath(path_);
    EXPECT_TRUE(UnreadableFileIsReportedAndKept(path_));
    EXPECT_TRUE(QFileInfo(path_).isDir());
    // Neither a copy set aside nor a temporary or lock file may appear beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"registry.reg"});
    // The folder has to go before a file of the same name can be written.
    QDir(path_).removeRecursively();

    // A file its user may not read. Root reads anything, so the store runs in a child process
    // as an unprivileged user; the folder is writable for it, so setting aside would succeed.
    const QByteArray content =
        "Quorell Registry 1\n[Software\\Quorell]\n\"Language\"=\"Deutsch\"\n";
    WriteAll(path_, content);
    ASSERT_EQ(::chmod(QFile::encodeName(path_).constData(), 0), 0);
    // Walks up from the settings folder to the test's own folder, opening each one, and stops at
    // the first path outside it.
    for (QString dir = folder; dir.startsWith(dir_.path()); dir = QFileInfo(dir).path()) {
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0777), 0);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A user other than root is already bound by the file's mode and stays as it is. Exit code
        // 2 tells a failed change of user from the 1 of a failed check.
        if (::geteuid() == 0 && ::setuid(65534) != 0) {
            ::_exit(2);
        }
        ::_exit(UnreadableFileIsReportedAndKept(path_) ? 0 : 1);
    }
    int status = 0;
    // Blocking is fine here, since the child needs nothing from this process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"registry.reg"});
    ::chmod(QFile::encodeName(path_).constData(), 0600);
    // The mode was restored first, so that the comparison works without root too.
    EXPECT_EQ(ReadAll(path_), content);
}

TEST_F(RegistryTest, ConverterThreadsAreClampedWhenRead) {
    // Readers limit the number to 1 through 5: -3 is read as 1, and 6 as 5.
    const struct {
        int stored;
        int read;
    } cases[] = {{-3, 1}, {0, 1}, {1, 1}, {3, 3}, {5, 5}, {6, 5}, {1000, 5}};
    for (const auto& c : cases) {
        WriteConverterThreadsSetting(c.stored);
        // The number is stored as given and limited only when read, so the file may well hold
        // 1000.
        EXPECT_EQ(RegReadInteger(Base(), SettingsKeys::ConverterThreads, 0), c.stored);
        EXPECT_EQ(ReadConverterThreadsSetting(), c.read) << c.stored;
        // The value in use follows the same limits as the stored setting.
        SetConverterThreads(c.stored);
        EXPECT_EQ(ConverterThreads(), c.read) << c.stored;
    }
    // The priority is not limited in this way: a negative one is kept.
    SetConverterPriority(-2);
    EXPECT_EQ(ConverterPriority(), -2);
}

TEST_F(RegistryTest, PlacementValuesApplyOneByOne) {
    RegWriteInteger(Base(), SettingsKeys::FormLeft, 40);
    TFormPlacement placement = ReadFormPlacement();
    EXPECT_EQ(placement.Left, 40);
    EXPECT_FALSE(placement.Width || placement.Height || placement.Top);

    // In order width, height, left, top and whether maximised.
    WriteFormPlacement({800, 600, 10, 20, false});
    placement.Maximised = true;
    // An empty number leaves the stored one alone. Saving a maximised window thus keeps its normal
    // size and position, which the checks below still find.
    placement.Width = placement.Height = placement.Left = placement.Top = std::nullopt;
    WriteFormPlacement(placement);
    placement = ReadFormPlacement();
    EXPECT_TRUE(placement.Maximised);
    EXPECT_EQ(placement.Width, 800);
    EXPECT_EQ(placement.Height, 600);
    EXPECT_EQ(placement.Left, 10);
    EXPECT_EQ(placement.Top, 20);
    // The maximised state is stored as the number 1.
    EXPECT_EQ(RegReadInteger(Base(), SettingsKeys::FormState, 0), 1);
}

} // namespace

TEST_F(RegistryTest, ASaveThatDoesNotFitKeepsTheOldFileAndSaysWhy) {
    SmallFileSystem disk;
    if (!disk.Mounted()) {
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    const QString path = disk.Path(QStringLiteral("registry.reg"));
    Registry().SetFilePath(path);
    WriteLanguageSetting(QStringLiteral("Deutsch"));
    const QByteArray saved = ReadAll(path);
    ASSERT_TRUE(saved.contains("Deutsch"));
    // Leaves 8 KiB free. The text below needs at least 64 KiB, and the batch about 38 KB, as each
    // of its 2000 lines takes 19 bytes or more.
    ASSERT_TRUE(disk.FillLeaving(8192));

    // One value alone, and many in a batch (as the window saves at close): neither fits.
    RegWriteString(Base(), QStringLiteral("Big"), QString(64 * 1024, u'x'));
    // Byte for byte the same: a failed save must leave neither a shortened nor a mixed file
    // behind.
    EXPECT_EQ(ReadAll(path), saved);
    EXPECT_TRUE(SettingsSaveProblem().contains(path)) << SettingsSaveProblem().toStdString();
    EXPECT_TRUE(SettingsSaveProblem().contains("No space left on device"))
        << SettingsSaveProblem().toStdString();
    {
        const TRegistryBatch batch;
        for (int i = 0; i < 2000; ++i) {
            RegWriteInteger(Base() + QStringLiteral("\\Many"), QString::number(i), i);
        }
    }
    EXPECT_EQ(ReadAll(path), saved);
    EXPECT_FALSE(SettingsSaveProblem().isEmpty());
    // A half-written temporary file would show up here, and QDir::Hidden includes one whose name
    // starts with a dot. The .filler file is what takes up the space.
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{".filler", "registry.reg", "registry.reg.lock"}));

    // The next start reads the old file whole.
    Registry().SetFilePath(path);
    // Read after starting over on the path, so the answer comes from the file and not from memory,
    // where the unsaved values were.
    EXPECT_EQ(ReadLanguageSetting(), "Deutsch");
    EXPECT_TRUE(SettingsProblems().isEmpty()) << SettingsProblems().join('\n').toStdString();
}

TEST(RegistryFile, AFileCutShortIsNotASettingsFile) {
    TRegTree tree;
    tree.SetValue(QStringLiteral("Software\\Quorell"), QStringLiteral("Language"),
                  TRegData::FromString(QStringLiteral("Deutsch")));
    tree.SetValue(QStringLiteral("Software\\Quorell\\Formats"), QStringLiteral("Threads"),
                  TRegData::FromDword(2));
    // The argument is the file's generation mark, seen in the comment line of the older file
    // below.
    const QByteArray whole = tree.Serialize(QStringLiteral("0123456789abcdef"));
    QString error;
    ASSERT_TRUE(TRegTree::Parse(whole, &error)) << error.toStdString();
    // Cut at every line end after the first lines, and inside the last value.
    for (qsizetype end = whole.indexOf('\n', whole.indexOf("\n["));
         end > 0 && end + 1 < whole.size(); end = whole.indexOf('\n', end + 1)) {
        // The first cut ends just before the first key line. The loop stops before the last line
        // end, because a cut there would be the whole file. These pieces consist of whole lines,
        // so the missing end is what gives them away.
        const QByteArray cut = whole.left(end + 1);
        SCOPED_TRACE(cut.constData());
        EXPECT_FALSE(TRegTree::Parse(cut, &error));
        EXPECT_TRUE(error.contains("cut short")) << error.toStdString();
    }
    // Keeps dword: and two of its eight digits, so the cut falls inside a number; this must fail
    // as well.
    EXPECT_FALSE(TRegTree::Parse(whole.left(whole.indexOf("dword:") + 8), &error));

    // A file from before the closing line was written is read as it is.
    const QByteArray older = "Quorell Registry 1\n; generation 0123456789abcdef\n\n"
                             "[Software\\Quorell]\n\"Language\"=\"Deutsch\"\n";
    EXPECT_TRUE(TRegTree::Parse(older, &error)) << error.toStdString();
}
