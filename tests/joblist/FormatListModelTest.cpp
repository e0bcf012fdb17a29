/*
 * Checks a list model that offers the formats marked as selected in a settings catalogue. The
 * tests put formats into the catalogue, call Load with the settings and read the rows back by
 * index, role or caption. The catalogue owns the formats and the model answers with pointers to
 * the same objects, so addresses are compared. After a change to the catalogue the tests load
 * again before they look at the rows.
 */
#include "joblist/FormatListModel.h"
#include "catalogue/VideoSettings.h"
#include "support/DebugLog.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class FormatListModelTest : public ::testing::Test {
protected:
    // The catalogue takes ownership; the returned pointer serves for later changes and
    // comparisons. The default brand differs from the start of the name, so both appear in the
    // tool tip, as in "BrandiPod iPod".
    TVideoFormat* AddFormat(const QString& name, bool shown, const QImage& picture = {}) {
        auto format = std::make_unique<TVideoFormat>();
        format->Name = name;
        format->Brand = QStringLiteral("Brand") + name;
        format->Selected = shown;
        format->Picture = picture;
        return settings_.Formats.Add(std::move(format));
    }

    static QImage Square(int size, QColor colour) {
        QImage image(size, size, QImage::Format_RGB32);
        image.fill(colour);
        return image;
    }

    // An answer that holds no image becomes a null QImage here, so the size check of the caller
    // fails.
    QImage Decoration(int row) const {
        return model_.data(model_.index(row, 0), Qt::DecorationRole).value<QImage>();
    }

    // Declared before the model and so destroyed after it, since Load hands the model a pointer to
    // these settings.
    TVideoSettings settings_;
    TFormatListModel model_;
};

TEST_F(FormatListModelTest, ListsTheShownFormatsInCatalogueOrder) {
    TVideoFormat* avi = AddFormat("AVI", true);
    AddFormat("Hidden", false);
    TVideoFormat* ipod = AddFormat("iPod", true);
    QStringList lines;
    SetDebugMode(true);
    SetLogSink([&lines](const QString& line) { lines << line; });
    model_.Load(&settings_);
    // The sink writes into a local list, so it has to be taken off before the test ends.
    SetLogSink(nullptr);
    SetDebugMode(false);

    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("] LoadListViewItems()")))
        << lines[0].toStdString();
    ASSERT_EQ(model_.rowCount(), 2);
    EXPECT_EQ(model_.Format(0), avi);
    EXPECT_EQ(model_.Format(1), ipod);
    const QModelIndex second = model_.index(1, 0);
    EXPECT_EQ(model_.data(second, Qt::DisplayRole).toString(), "iPod");
    EXPECT_EQ(model_.data(second, Qt::ToolTipRole).toString(), "BrandiPod iPod");
    EXPECT_EQ(model_.data(second, TFormatListModel::FormatRole).value<void*>(), ipod);
    EXPECT_EQ(model_.flags(second),
              Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren);
    EXPECT_FALSE(model_.flags(second).testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(model_.Format(2), nullptr);
    EXPECT_EQ(model_.Format(-1), nullptr);
    EXPECT_EQ(model_.Caption(2), QString());
}

TEST_F(FormatListModelTest, ToolTipIsTheDescriptionElseTheBrandAndNameSaidOnce) {
    struct Case {
        const char* Brand;
        const char* Name;
        const char* Description;
        const char* ToolTip;
    };
    // The brand is left out when the name starts with it as a whole word in either case: "apple"
    // is dropped before "Apple TV", but "App" stays, being just a part of "Apple".
    const Case cases[] = {
        {"Apple", "iPad mini", "", "Apple iPad mini"},
        {"Apple", "Apple TV 4K", "", "Apple TV 4K"},
        {"apple", "Apple TV", "", "Apple TV"},
        {"App", "Apple TV", "", "App Apple TV"},
        {"", "MKV", "", "MKV"},
        {"", "Clip", "Small clips\nfor the old phone", "Small clips\nfor the old phone"},
    };
    for (const Case& c : cases) {
        TVideoFormat* format = AddFormat(c.Name, true);
        format->Brand = c.Brand;
        format->Description = c.Description;
    }
    model_.Load(&settings_);
    ASSERT_EQ(model_.rowCount(), int(std::size(cases)));
    for (int row = 0; row < model_.rowCount(); ++row) {
        EXPECT_EQ(model_.data(model_.index(row, 0), Qt::ToolTipRole).toString(), cases[row].ToolTip)
            << cases[row].Name;
    }
}

TEST_F(FormatListModelTest, PicturesAreDrawnAtTheirOwnSizeIntoATransparentSquare) {
    AddFormat("None", true);
    AddFormat("Small", true, Square(10, Qt::red));
    AddFormat("Large", true, Square(100, Qt::blue));
    model_.Load(&settings_);
    ASSERT_EQ(model_.rowCount(), 3);

    for (int row = 0; row < 3; ++row) {
        const QImage picture = Decoration(row);
        EXPECT_EQ(picture.size(), QSize(75, 75)) << row;
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied) << row;
    }
    EXPECT_EQ(Decoration(0).pixel(0, 0), 0u);
    EXPECT_EQ(Decoration(0).pixel(74, 74), 0u);
    // A 10 pixel picture drawn unscaled from the top left corner covers 0 to 9, so (9, 9) is its
    // last pixel and (10, 10) is still transparent.
    EXPECT_EQ(Decoration(1).pixel(9, 9), QColor(Qt::red).rgba());
    EXPECT_EQ(Decoration(1).pixel(10, 10), 0u);
    EXPECT_EQ(Decoration(2).pixel(74, 74), QColor(Qt::blue).rgba());
}

TEST_F(FormatListModelTest, FindCaptionIgnoresTheCaseOfAsciiLettersOnly) {
    AddFormat("iPod", true);
    AddFormat(QString::fromUtf8("Éclair"), true);
    AddFormat("IPOD", true);
    model_.Load(&settings_);

    const struct {
        const char* Caption;
        // Rows 0 and 2 both match "ipod" and the first one wins. É and é lie outside ASCII and
        // stay different; a part of a caption or an empty text finds nothing.
        int Row;
    } cases[] = {{"ipod", 0}, {"IPod", 0}, {"ÉCLAIR", 1}, {"éclair", -1}, {"iPo", -1}, {"", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(model_.FindCaption(QString::fromUtf8(c.Caption)), c.Row) << c.Caption;
    }
}

TEST_F(FormatListModelTest, LoadingAgainOrClearingStartsFromAnEmptyList) {
    AddFormat("AVI", true);
    AddFormat("PSP", true);
    QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
    model_.Load(&settings_);
    model_.Load(&settings_);
    EXPECT_EQ(model_.rowCount(), 2);

    settings_.Formats.At(0)->Selected = false;
    model_.Load(&settings_);
    ASSERT_EQ(model_.rowCount(), 1);
    EXPECT_EQ(model_.Caption(0), "PSP");

    model_.Clear();
    EXPECT_EQ(model_.rowCount(), 0);
    model_.Load(&settings_);
    model_.Load(nullptr);
    EXPECT_EQ(model_.rowCount(), 0);
    // Five calls of Load and one of Clear give one reset apiece, also for a repeated load and for
    // null.
    EXPECT_EQ(resets.count(), 6);
}

} // namespace
