// Hostile XML handed to the headless converter as a batch list, a language file and the user's
// custom formats: entity expansion bombs and external entities are refused before anything is
// expanded or read, with the program's memory staying small and the run going on.
#include "ProgramFixture.h"
#include "TestMedia.h"
#include "catalogue/ProductInfo.h"
#include "settings/RegistryKeys.h"

#include <QDirIterator>

namespace {

// A text no shipped file holds: wherever it shows up, the secret file was read.
const QByteArray kSecret = "secret-7f3a91c4-of-the-user";

// The most memory a run may take, in KiB. A refused bomb costs nothing; an expanded one would
// take gigabytes.
constexpr long kPeakRssLimitKb = 300L * 1024;

// Ten levels of ten references to ten bytes: expanded, 100 GB.
QByteArray Bomb(const QByteArray& root, const QByteArray& use) {
    QByteArray text =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [\n<!ENTITY a0 \"lollollol!\">\n";
    for (int i = 1; i <= 10; ++i) {
        text += "<!ENTITY a" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            text += "&a" + QByteArray::number(i - 1) + ";";
        }
        text += "\">\n";
    }
    return text + "]>\n" + QByteArray(use).replace("@", "&a10;");
}

QByteArray External(const QByteArray& root, const QByteArray& use, const QString& file) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [\n<!ENTITY e SYSTEM \"file://" +
           file.toUtf8() + "\">\n]>\n" + QByteArray(use).replace("@", "&e;");
}

// An external parameter entity, used inside the document type itself.
QByteArray ExternalParameter(const QByteArray& root, const QByteArray& use, const QString& file) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [\n<!ENTITY % p SYSTEM \"file://" +
           file.toUtf8() + "\">\n%p;\n]>\n" + QByteArray(use).replace("@", "x");
}

class HostileXmlTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        ASSERT_TRUE(fault::WriteFileFor(Root("secret.txt"), kSecret + "\n", 0644));
    }

    // The settings file with the language chosen.
    void ChooseLanguage(const QString& language) {
        const TOEMInfo product = ReadProductInfo(QStringLiteral(QUORELL_APP_DIR "/reg.enc"));
        const QByteArray key =
            ComposeRegistryKeys(product.Company, product.Product).RegBaseKey.toUtf8();
        ASSERT_TRUE(fault::WriteFileFor(Config() + "/registry.reg",
                                        "Quorell Registry 1\n[" + key + "]\n\"Language\"=\"" +
                                            language.toUtf8() + "\"\n",
                                        0644));
    }

    // No file the run could have written holds the secret.
    void ExpectSecretNowhere(const fault::TRunResult& run) {
        EXPECT_FALSE(run.out.contains(QString::fromUtf8(kSecret))) << run.out.toStdString();
        EXPECT_FALSE(run.err.contains(QString::fromUtf8(kSecret))) << run.err.toStdString();
        for (const QString& folder : {Home(), Out()}) {
            QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                EXPECT_FALSE(fault::ReadAll(file).contains(kSecret)) << file.toStdString();
            }
        }
    }
};

} // namespace

TEST_F(HostileXmlTest, BatchListLanguageAndCustomFormatsRefuseEntities) {
    struct TTarget {
        const char* Name;
        QByteArray Root;
        QByteArray Use; // '@' stands for the entity reference
    };
    const std::vector<TTarget> targets{
        {"batch list", "Data", "<Data>\n<Row FileName=\"/x/@.avi\" Status=\"@\"/>\n</Data>\n"},
        {"language file", "Language",
         "<Language name=\"Hostile\" Charset=\"1\">\n<String name=\"cSbtnOK\">@</String>\n"
         "</Language>\n"},
        {"custom formats", "CustomFormats",
         "<CustomFormats>\n<OutputFormats/>\n<Formats>\n<Format name=\"@\"/>\n</Formats>\n"
         "</CustomFormats>\n"},
    };
    const QString secret = Root("secret.txt");
    struct TDocument {
        const char* Name;
        std::function<QByteArray(const TTarget&)> Make;
    };
    const std::vector<TDocument> documents{
        {"expansion bomb", [](const TTarget& t) { return Bomb(t.Root, t.Use); }},
        {"external entity", [&](const TTarget& t) { return External(t.Root, t.Use, secret); }},
        {"external parameter entity",
         [&](const TTarget& t) { return ExternalParameter(t.Root, t.Use, secret); }},
        {"external entity of a system file",
         [](const TTarget& t) { return External(t.Root, t.Use, QStringLiteral("/etc/passwd")); }},
    };

    for (const TTarget& target : targets) {
        for (const TDocument& document : documents) {
            SCOPED_TRACE(std::string(target.Name) + ", " + document.Name);
            QDir(Home("config")).removeRecursively();
            QDir(Home("data")).removeRecursively();
            ASSERT_TRUE(fault::MakeFolderFor(Config(), 0755));
            ASSERT_TRUE(fault::MakeFolderFor(Data(), 0755));
            const QByteArray bytes = document.Make(target);
            fault::TRunResult run;
            QString hostile;
            if (target.Root == "Data") {
                hostile = Root("hostile.xml");
                ASSERT_TRUE(fault::WriteFileFor(hostile, bytes, 0644));
                run = Cli({"--format", "MP4", "--output", Out(), "--batch", hostile});
                EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
                EXPECT_TRUE(run.err.contains(hostile + ": ")) << run.err.toStdString();
                EXPECT_TRUE(run.err.contains("nothing to convert")) << run.err.toStdString();
            } else if (target.Root == "Language") {
                hostile = app_->Path("Lang/Hostile.xml");
                ASSERT_TRUE(QDir().mkpath(app_->Path("Lang")));
                ChooseLanguage("Hostile");
                ASSERT_TRUE(fault::WriteFileFor(hostile, bytes, 0644));
                run = Cli({"--list"});
                EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                EXPECT_TRUE(run.err.contains("The language Hostile cannot be loaded"))
                    << run.err.toStdString();
                EXPECT_TRUE(run.out.contains("MP4")) << run.out.toStdString();
            } else {
                hostile = Data() + "/CustomFormats.xml";
                ASSERT_TRUE(fault::WriteFileFor(hostile, bytes, 0644));
                run = Cli({"--list"});
                EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
                EXPECT_TRUE(run.err.contains("Your custom formats cannot be loaded"))
                    << run.err.toStdString();
                EXPECT_TRUE(run.err.contains(hostile)) << run.err.toStdString();
                EXPECT_TRUE(run.out.contains("MP4")) << run.out.toStdString();
            }
            EXPECT_FALSE(run.timedOut);
            EXPECT_LT(run.peakRssKb, kPeakRssLimitKb);
            std::printf("%s, %s: peak memory %ld KiB\n", target.Name, document.Name, run.peakRssKb);
            // Left as it was, and never read past its document type.
            EXPECT_EQ(fault::ReadAll(hostile), bytes);
            EXPECT_FALSE(run.err.contains("root:")) << run.err.toStdString();
            ExpectSecretNowhere(run);
            if (target.Root == "Language") {
                QFile::remove(hostile);
            }
        }
    }
}

TEST_F(HostileXmlTest, PeakMemoryOfAPlainRun) {
    // The measure the bound above is set against: the catalogue listed with nothing hostile.
    const fault::TRunResult run = Cli({"--list"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_LT(run.peakRssKb, kPeakRssLimitKb);
    std::printf("plain run: peak memory %ld KiB\n", run.peakRssKb);
}
