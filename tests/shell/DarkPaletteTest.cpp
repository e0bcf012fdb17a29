// Under a dark desktop palette every label stays readable: its text colour against what is
// painted behind it has a contrast of 4.5:1 or better, in the main window and the dialogs.
#include "shell/ConverterFrame.h"
#include "shell/MainForm.h"
#include "shell/OptionsForm.h"
#include "shell/ProgressForm.h"
#include "shell/ShowErrorForm.h"

#include "EventLoopWait.h"
#include "ScopedEnv.h"
#include "ScriptedDialogs.h"

#include "catalogue/ProductInfo.h"
#include "catalogue/VideoSettings.h"
#include "formatdialogs/FilterDialogForm.h"
#include "formatdialogs/NewFormatWizard.h"
#include "settings/Registry.h"
#include "startup/CoreStartup.h"
#include "widgets/AboutForm.h"
#include "widgets/GradientPanel.h"
#include "widgets/PictureButton.h"
#include "widgets/TextContrast.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Active and Inactive get the same colours, because the checks below read both groups and a
// window's focus must not change the result. Disabled is filled in separately, with a grey text.
QPalette DarkPalette() {
    QPalette dark;
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor text(235, 235, 235);
    const QColor disabled(127, 127, 127);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, window);
        dark.setColor(group, QPalette::WindowText, text);
        dark.setColor(group, QPalette::Base, base);
        dark.setColor(group, QPalette::AlternateBase, window);
        dark.setColor(group, QPalette::Text, text);
        dark.setColor(group, QPalette::Button, window);
        dark.setColor(group, QPalette::ButtonText, text);
        dark.setColor(group, QPalette::ToolTipBase, base);
        dark.setColor(group, QPalette::ToolTipText, text);
        dark.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        dark.setColor(group, QPalette::HighlightedText, Qt::black);
        dark.setColor(group, QPalette::Link, QColor(42, 130, 218));
        dark.setColor(group, QPalette::PlaceholderText, disabled);
    }
    dark.setColor(QPalette::Disabled, QPalette::Window, window);
    dark.setColor(QPalette::Disabled, QPalette::Base, window);
    // TextsOf passes over disabled widgets, so this grey is never measured against the contrast
    // limit.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        dark.setColor(QPalette::Disabled, role, disabled);
    }
    return dark;
}

// A text drawn straight on what its parents paint: its colours and the part of the window that
// shows only background once the text is drawn transparent.
struct TText {
    // Not owned: the pointer is good only while the window that was searched still lives.
    QWidget* Widget;
    std::vector<QColor> Colours;
    // In window coordinates and logical pixels, not those of the widget or of the grabbed image.
    QRegion Behind;
};

// Moves a region from the widget's own coordinates to those of its top-level window. A label at
// (10, 20) in a panel at (5, 5) of the window shifts by (15, 25). The result fits a grabbed
// picture only if the grabbed widget is that top-level window.
QRegion InWindow(const QWidget& widget, const QRegion& region) {
    return region.translated(widget.mapTo(widget.window(), QPoint(0, 0)));
}

std::vector<TText> TextsOf(QWidget& window) {
    std::vector<TText> texts;
    // The foreground role is asked of the widget, since it need not be WindowText: a button
    // normally draws with ButtonText. Link is added only on request, as a plain text never shows
    // that colour.
    const auto colours = [](const QWidget& widget, bool links) {
        std::vector<QColor> found;
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            found.push_back(widget.palette().color(group, widget.foregroundRole()));
            if (links) {
                found.push_back(widget.palette().color(group, QPalette::Link));
            }
        }
        return found;
    };
    for (QLabel* label : window.findChildren<QLabel*>()) {
        // A label that fills its own background does not stand on what its parents paint, so it is
        // left out. A label that shows only a picture has no text and drops out too.
        if (!label->isVisibleTo(&window) || !label->isEnabled() || label->text().isEmpty() ||
            label->autoFillBackground()) {
            continue;
        }
        const bool links = label->text().contains(QLatin1String("<a "));
        texts.push_back({label, colours(*label, links), InWindow(*label, label->contentsRect())});
    }
    // The captions of picture buttons: the button's edges show what is behind its caption (the
    // picture lies within).
    for (TPictureButton* button : window.findChildren<TPictureButton*>()) {
        if (!button->isVisibleTo(&window) || !button->isEnabled() || button->text().isEmpty()) {
            continue;
        }
        const QRect all = button->rect();
        // A frame one pixel wide: for a button of 80 by 24 it is 1920 - 78 * 22 = 204 pixels.
        const QRegion ring = QRegion(all).subtracted(all.adjusted(1, 1, -1, -1));
        texts.push_back({button, colours(*button, false), InWindow(*button, ring)});
    }
    return texts;
}

// The window painted without the listed texts: labels emptied (a link's colour is part of its
// text), captions drawn transparent.
QImage Background(QWidget& window, const std::vector<TText>& texts) {
    // Both vectors run parallel to texts. A button adds an empty string to labels, so that index i
    // means the same widget in all three when the state is put back.
    std::vector<QPalette> palettes;
    std::vector<QString> labels;
    for (const TText& text : texts) {
        palettes.push_back(text.Widget->palette());
        auto* label = qobject_cast<QLabel*>(text.Widget);
        labels.push_back(label != nullptr ? label->text() : QString());
        if (label != nullptr) {
            label->setText(QString());
            continue;
        }
        QPalette clear = text.Widget->palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            clear.setColor(group, text.Widget->foregroundRole(), Qt::transparent);
        }
        text.Widget->setPalette(clear);
    }
    // The picture has to be taken between the clearing above and the restoring below; the caller
    // gets the window back with its texts and palettes.
    const QImage image = window.grab().toImage();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (auto* label = qobject_cast<QLabel*>(texts[i].Widget)) {
            label->setText(labels[i]);
        } else {
            texts[i].Widget->setPalette(palettes[i]);
        }
    }
    return image;
}

// Every text of the window is readable on every pixel behind it.
void ExpectReadable(QWidget& window, const char* name, std::size_t leastTexts) {
    // The window is shown and its pending events handled first, so that the layout has placed the
    // widgets before their positions are read.
    window.show();
    QCoreApplication::processEvents();
    // Collected before Background runs: afterwards the colours could no longer be read from a
    // cleared widget, and an emptied label would be skipped.
    const std::vector<TText> texts = TextsOf(window);
    // Without a least number, a window in which no text is found would pass with nothing checked.
    // The check does not stop the function, so the texts that were found are still measured.
    EXPECT_GE(texts.size(), leastTexts) << name;
    // QUORELL_TEST_SHOTS=FOLDER keeps a picture of each window, to look at.
    if (const QByteArray shots = qgetenv("QUORELL_TEST_SHOTS"); !shots.isEmpty()) {
        window.grab().save(QFile::decodeName(shots) + "/dark-" + QString(name).replace(' ', '-') +
                           ".png");
    }
    const QImage background = Background(window, texts);
    // The image is in device pixels, the regions in logical ones. At a ratio of 2 the point (10,
    // 4) is read at (20, 8), one sample for each logical pixel.
    const qreal ratio = background.devicePixelRatio();
    for (const TText& text : texts) {
        // 21 is the highest contrast there is, black on white, so the search for the lowest starts
        // there. A text with no pixels behind it keeps 21 and passes.
        double worst = 21.0;
        QColor worstBehind;
        for (const QRect& rect : text.Behind) {
            // QRect's bottom() and right() are the last row and column inside the rectangle, hence
            // <= in both loops.
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    const QColor behind = background.pixelColor(QPoint(x, y) * ratio);
                    // Each colour meets each pixel, so on a gradient the least favourable spot
                    // decides, not the average.
                    for (const QColor& colour : text.Colours) {
                        const double contrast = TextContrast::Ratio(colour, behind);
                        if (contrast < worst) {
                            worst = contrast;
                            worstBehind = behind;
                        }
                    }
                }
            }
        }
        // One check per text, made after the search, so a failure names the widget and its worst
        // background once and the remaining texts are still measured.
        EXPECT_GE(worst, TextContrast::MinimumRatio)
            << name << ": " << text.Widget->metaObject()->className() << " "
            << text.Widget->objectName().toStdString() << " on "
            << worstBehind.name().toStdString();
    }
    window.hide();
}

class DarkPaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The registry path and the palette are set before the form is built, so whatever its
        // construction reads from them is already the test's own.
        Registry().SetFilePath(home_.filePath("config/Quorell/registry.reg"));
        InitProductInfo();
        QApplication::setPalette(DarkPalette());
        form_ = std::make_unique<TQuorellMainForm>(dialogs_, TStartupOptions{});
        form_->show();
        // A failed ASSERT here keeps the test body from running, so the body may use Core()
        // without checking it again. TearDown runs all the same.
        ASSERT_TRUE(WaitUntil([this] { return form_->Activated(); }));
        ASSERT_NE(form_->Frame().Core(), nullptr);
    }
    void TearDown() override {
        // The form goes first, while the palette, the registry path and dialogs_ it was built with
        // are still in place. The palette belongs to the whole application and would otherwise
        // stay dark for later tests.
        form_.reset();
        QApplication::setPalette(QPalette());
        Registry().SetFilePath(home_.filePath("unused.reg"));
    }

    // Declared first because the two environment values below are made from its path; members are
    // destroyed in reverse, so the folder also outlasts them.
    QTemporaryDir home_;
    const ScopedEnv homeEnv_{"HOME", QFile::encodeName(home_.path())};
    const ScopedEnv dataEnv_{"XDG_DATA_HOME", QFile::encodeName(home_.filePath("data"))};
    TScriptedDialogs dialogs_;
    std::unique_ptr<TQuorellMainForm> form_;
};

} // namespace

TEST(TextContrast, MeasuresAsTheGuidelinesDo) {
    // The formula is (lighter + 0.05) / (darker + 0.05) on relative luminance: 1.05 / 0.05 = 21
    // here, and 1 for two equal colours.
    EXPECT_NEAR(TextContrast::Ratio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(TextContrast::Ratio(Qt::white, Qt::white), 1.0, 1e-9);
    // This grey has a luminance of about 0.181, so 1.05 / 0.231 gives 4.54, just above the 4.5
    // limit.
    EXPECT_NEAR(TextContrast::Ratio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
    // Two light colours call for black text, the two dark ones below for white.
    EXPECT_EQ(TextContrast::ReadableOn(QColor(129, 169, 226), QColor(207, 226, 250)),
              QColor(Qt::black));
    EXPECT_EQ(TextContrast::ReadableOn(QColor(20, 30, 60), QColor(60, 60, 90)), QColor(Qt::white));
}

TEST_F(DarkPaletteTest, EveryLabelIsReadableOnWhatIsBehindIt) {
    ExpectReadable(*form_, "main window", 9);

    // The dialogs are locals with the main form as parent. They are destroyed at the end of the
    // test, before TearDown deletes the form, so the parent never deletes them.
    TOptionsForm options({}, form_.get());
    ExpectReadable(options, "options", 5);

    TVideoSettings& settings = *form_->Frame().Core()->Settings;
    TFilterDialogForm filter(settings, dialogs_, {}, form_.get());
    filter.Background().SetColors(QColor(ConverterColors::GradientEnd),
                                  QColor(ConverterColors::GradientStart));
    // A least number of 0 demands no texts, but those that are found are still measured.
    ExpectReadable(filter, "format filter", 0);

    TShowErrorForm error(form_.get());
    error.ApplyTexts();
    error.SetColors(QColor(ConverterColors::GradientEnd), QColor(ConverterColors::GradientStart));
    error.SetErrorText(QStringLiteral("Something went wrong"));
    ExpectReadable(error, "error", 0);

    TProgressForm progress(form_.get());
    // The status is set before the check, since a label without text would not be counted or
    // measured.
    progress.SetStatus(QStringLiteral("Reading clip.avi"));
    ExpectReadable(progress, "progress", 1);

    TAboutForm about(OEMInfo(), form_.get());
    about.ApplyTexts();
    ExpectReadable(about, "about", 3);

    TNewFormatWizard wizard(settings, dialogs_, -1, form_.get());
    ExpectReadable(wizard, "new format wizard", 1);
}
