/*
 * Tests the picture editor with real image files in a temporary folder and scripted dialogs in
 * place of real ones. A test queues the file to choose, calls Load, and then looks at the
 * resulting picture and at the dialogs that were recorded. Covered are the scaling to a 75 x 75
 * square, the report of unreadable files, cancelling and clearing.
 */
#include "widgets/PictureEditor.h"

#include "ScriptedDialogs.h"

#include "support/XmlLanguage.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PictureEditorTest : public ::testing::Test {
protected:
    // The error text is compared in English below, so that language has to be loaded first.
    void SetUp() override {
        ASSERT_TRUE(XMLLanguage().LoadLanguage(QStringLiteral("English")));
        ASSERT_TRUE(dir_.isValid());
    }

    // A picture file of one colour, in the format the name's extension gives.
    QString WritePicture(const QString& name, QSize size, QColor colour) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(colour);
        const QString path = dir_.filePath(name);
        // EXPECT is used since the ASSERT macros return without a value and so do not compile in a
        // function that returns one.
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QTemporaryDir dir_;
    TScriptedDialogs dialogs_;
    // Declared after dialogs_, which it is built with, so that it is also destroyed first.
    TPictureEditor editor_{dialogs_};
};

TEST_F(PictureEditorTest, PicturesAreScaledToFitTheSquareCentredOnWhite) {
    struct TCase {
        QString name;
        QSize size;
        QRect inside; // where the picture lies in the 75 x 75 square
    };
    // The longer side becomes 75 and the rest is centred. For 150 x 50 the factor is 0.5, giving
    // 75 x 25 with (75 - 25) / 2 = 25 white rows above. For 10 x 20 it is 3.75, giving a width of
    // 37 after rounding down.
    const TCase cases[] = {
        {"wide.png", {150, 50}, {0, 25, 75, 25}},
        {"tall.bmp", {10, 20}, {19, 0, 37, 75}}, // a small picture is scaled up
        {"square.jpg", {300, 300}, {0, 0, 75, 75}},
    };
    for (const TCase& c : cases) {
        dialogs_.ChooseFiles({WritePicture(c.name, c.size, QColor(200, 0, 0))});
        ASSERT_TRUE(editor_.Load()) << c.name.toStdString();
        const QImage picture = editor_.Picture();
        ASSERT_EQ(picture.size(), QSize(75, 75));
        for (const QPoint& point : {QPoint(0, 0), QPoint(74, 74), QPoint(37, 37)}) {
            // A band around the picture's edge is left unchecked, as scaling may blend or round
            // there. For the wide picture rows 26 to 48 count as inside, and rows up to 23 or from
            // 51 as outside.
            const bool inside = c.inside.adjusted(1, 1, -1, -1).contains(point);
            const bool outside = !c.inside.adjusted(-1, -1, 1, 1).contains(point);
            const QColor colour = picture.pixelColor(point);
            if (inside) {
                // The tolerance allows for JPEG, which does not keep colours exactly.
                EXPECT_NEAR(colour.red(), 200, 8) << c.name.toStdString();
                EXPECT_LT(colour.green(), 10) << c.name.toStdString();
            } else if (outside) {
                EXPECT_EQ(colour, QColor(Qt::white)) << c.name.toStdString();
            }
        }
    }
    ASSERT_EQ(dialogs_.FileAsks().size(), 3);
    const TScriptedDialogs::TFileAsk& ask = dialogs_.FileAsks().first();
    EXPECT_EQ(ask.Kind, TScriptedDialogs::TFileAsk::Open);
    for (const char* pattern : {"*.png", "*.jpg", "*.bmp", "(*)"}) {
        EXPECT_TRUE(ask.Filter.contains(QLatin1String(pattern))) << pattern;
    }
    // The next dialog starts where the last picture came from.
    EXPECT_EQ(dialogs_.FileAsks().last().Folder, dir_.path());
    EXPECT_TRUE(dialogs_.Boxes().isEmpty());
}

TEST_F(PictureEditorTest, AFileThatIsNoPictureIsReportedAndTheOldPictureStays) {
    ASSERT_TRUE(editor_.LoadFile(WritePicture("old.png", {75, 75}, Qt::blue)));
    const QImage old = editor_.Picture();

    // The name ends in .png although the content is text, so the file can only be refused by
    // reading it.
    const QString text = dir_.filePath("notes.png");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture at all");
    file.close();
    // Two ways to fail: a file that exists but cannot be decoded, and one that was never written.
    for (const QString& path : {text, dir_.filePath("missing.png")}) {
        dialogs_.ChooseFiles({path});
        EXPECT_FALSE(editor_.Load());
        ASSERT_FALSE(dialogs_.Boxes().isEmpty());
        EXPECT_EQ(dialogs_.Boxes().last().Type, QMessageBox::Critical);
        EXPECT_TRUE(
            dialogs_.Boxes().last().Text.startsWith("The picture '" + path + "' cannot be read: "))
            << dialogs_.Boxes().last().Text.toStdString();
        EXPECT_EQ(editor_.Picture(), old);
    }
    // A cancelled file dialog changes nothing and says nothing.
    EXPECT_FALSE(editor_.Load());
    EXPECT_EQ(editor_.Picture(), old);
    // Both boxes come from the two failures above; the cancelled dialog added none.
    EXPECT_EQ(dialogs_.Boxes().size(), 2);

    // Found by its object name, so renaming the button breaks this lookup.
    auto* clear = editor_.findChild<QPushButton*>("btnClearPicture");
    ASSERT_NE(clear, nullptr);
    EXPECT_TRUE(clear->isEnabled());
    clear->click();
    EXPECT_TRUE(editor_.Picture().isNull());
    EXPECT_FALSE(clear->isEnabled());
}

} // namespace
