/*
 * Exercises the About form through its public calls: the form is built from maker and product
 * data, given its texts from the real English language file, and then read back through its title,
 * labels and links. The application version is global state that the form reads when texts are
 * applied, so a test that changes it must apply them again, and the fixture clears it afterwards.
 * Links go to a replaceable opener, which lets the tests record addresses without starting a
 * browser.
 */
#include "widgets/AboutForm.h"

#include "support/XmlLanguage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <gtest/gtest.h>

namespace {

// The long and the short company name differ on purpose: the window title uses the short one, a
// label shows the long one. Only the two links vary between tests.
TOEMInfo Info(const QString& homepage, const QString& support) {
    TOEMInfo info;
    info.Company = QStringLiteral("Maker Works Ltd");
    info.ShortCompanyName = QStringLiteral("Maker");
    info.Product = QStringLiteral("Prod");
    info.HomepageLink = homepage;
    info.SupportLink = support;
    return info;
}

// Loads the language before each test and stops that test if loading fails, since the expected
// texts are the English ones. The version is reset afterwards because it belongs to the
// application and would otherwise reach later tests.
class AboutFormTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(english_.LoadLanguage(QStringLiteral("English"))); }
    void TearDown() override { QCoreApplication::setApplicationVersion({}); }

    TXMLLanguage english_{QStringLiteral(QUORELL_APP_DIR "/Lang")};
};

TEST_F(AboutFormTest, CaptionNamesMakerAndProductOnceAndTheWindowTheVersion) {
    const QString arch = QSysInfo::buildCpuArchitecture();
    // Qt's name x86_64 is shown as x64; other architectures keep the name Qt reports.
    const QString shown = arch == "x86_64" ? QStringLiteral("x64") : arch;
    EXPECT_EQ(TAboutForm::ArchitectureName(), shown);
    // Gathers the text of each label in the form, at whatever depth. A contains on this list needs
    // a label whose whole text matches, not just a part of it.
    const auto labels = [](const TAboutForm& form) {
        QStringList texts;
        for (const QLabel* label : form.findChildren<QLabel*>()) {
            texts += label->text();
        }
        return texts;
    };

    TAboutForm form(Info({}, {}));
    form.ApplyTexts(english_);
    EXPECT_EQ(form.windowTitle(), "About Maker Prod");
    EXPECT_TRUE(labels(form).contains("2.0.0 " + shown)) << "the built version";
    EXPECT_EQ(form.findChild<QPushButton*>("btnOK")->text(), "OK");

    // The version is set after the form was built, so the next ApplyTexts has to pick it up in
    // place of the built version.
    QCoreApplication::setApplicationVersion(QStringLiteral("7.1.3"));
    form.ApplyTexts(english_);
    EXPECT_TRUE(labels(form).contains("7.1.3 " + shown));
    // Company and product are shown.
    EXPECT_TRUE(labels(form).contains("Maker Works Ltd"));
    EXPECT_TRUE(labels(form).contains("Prod"));

    // A product named after its maker is named once.
    for (const QString& product : {QStringLiteral("Maker"), QStringLiteral("maker Studio")}) {
        TOEMInfo same = Info({}, {});
        same.Product = product;
        TAboutForm named(same);
        named.ApplyTexts(english_);
        EXPECT_EQ(named.windowTitle(), "About " + product);
    }
}

// Only web addresses are handed to the desktop; anything else could start a program or open a
// local file.
TEST_F(AboutFormTest, OpensOnlyWebAddresses) {
    struct TCase {
        QString Address;
        bool Opened;
    };
    const TCase cases[] = {
        {"https://quorell.example.org/support/", true},
        {"http://example.org", true},
        {"HTTPS://example.org/a?b=c", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
        {"ftp://example.org/", false},
    };
    for (const TCase& c : cases) {
        // Declared before the form, so the list outlives the opener that refers to it.
        QList<QUrl> opened;
        TAboutForm form(Info(c.Address, c.Address));
        form.ApplyTexts(english_);
        form.SetLinkOpener([&opened](const QUrl& url) {
            opened.append(url);
            return true;
        });
        EXPECT_EQ(form.OpenHomepage(), c.Opened) << c.Address.toStdString();
        EXPECT_EQ(form.OpenSupport(), c.Opened) << c.Address.toStdString();
        // Homepage and support share the address, so an accepted one reaches the opener twice and
        // a refused one never gets there.
        EXPECT_EQ(opened.size(), c.Opened ? 2 : 0) << c.Address.toStdString();
        // A link that would open nothing is not offered.
        EXPECT_EQ(!form.HomepageLabel()->isHidden(), c.Opened) << c.Address.toStdString();
        if (c.Opened) {
            EXPECT_EQ(opened.first(), QUrl(c.Address));
        }
    }
}

TEST_F(AboutFormTest, LinksShowLanguageTextsAndOpenTheirAddresses) {
    TAboutForm form(Info("https://example.org", "https://example.org/s"));
    form.ApplyTexts(english_);
    EXPECT_TRUE(form.HomepageLabel()->text().contains("Visit our Homepage"));
    EXPECT_TRUE(form.SupportLabel()->text().contains("Technical Support"));
    QList<QUrl> opened;
    bool opens = true;
    form.SetLinkOpener([&opened, &opens](const QUrl& url) {
        opened.append(url);
        return opens;
    });
    // The activated link is just "#", yet the support address must be opened: the target comes
    // from the form's data, not from the link text.
    emit form.SupportLabel()->linkActivated(QStringLiteral("#"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl("https://example.org/s"));
    // The desktop opened nothing: the form says so to its caller.
    opens = false;
    EXPECT_FALSE(form.OpenHomepage());
    // The opener was still called the second time; only its answer changed the result.
    EXPECT_EQ(opened.size(), 2);
}

} // namespace
