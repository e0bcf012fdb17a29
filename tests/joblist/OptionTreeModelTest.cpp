/*
 * Tests the two-level item model that shows the options of a profile under their categories. The
 * fixture parses the catalogue above each test's own settings and picks one profile, and the test
 * loads the model from it. Edits go in through model indexes and are checked on both sides: in the
 * option of the profile, which the model changes in place, and in the texts, roles and signals the
 * model gives out.
 */
#include "joblist/OptionTreeModel.h"
#include "catalogue/VideoSettings.h"
#include "support/XmlLanguage.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Three categories, of which "Empty" has no option in the profile; the profile names its options
// in an order that differs from the catalogue's, with one check box and one edit-kind option.
const char* const kCatalogue = R"xml(<Data>
<Categories>
  <category Name="Video" DisplayName="Video settings"/>
  <category Name="Empty" DisplayName="Nothing here"/>
  <category Name="Audio" DisplayName="Audio settings"/>
</Categories>
<Params>
  <param name="vcodec" DisplayName="Video codec" Category="Video"><Items>
    <item name="mpeg4" DisplayName="MPEG-4 (Default)" value="-vcodec mpeg4"/>
    <item name="copy" DisplayName="Copy" value="-c:v copy"/></Items></param>
  <param name="size" DisplayName="Frame size" Category="Video"><Items>
    <item name="orig" DisplayName="Original" value=""/>
    <item name="small" DisplayName="320x240" value="-s 320x240"/></Items></param>
  <param name="unused" DisplayName="Unused" Category="Empty"><Items>
    <item name="u" DisplayName="U" value="-u"/></Items></param>
  <param name="ab" DisplayName="Audio bitrate" Category="Audio"><Items>
    <item name="128" DisplayName="128k" value="-ab 128k"/>
    <item name="192" DisplayName="192k" value="-ab 192k"/></Items></param>
  <param name="mono" DisplayName="Mono" Category="Audio" ParamType="checkbox"><Items>
    <item name="No" DisplayName="Two channels" value=""/>
    <item name="YES" DisplayName="One channel" value="-ac 1"/></Items></param>
  <param name="title" DisplayName="Title" Category="Audio" ParamType="edit"><Items>
    <item name="none" DisplayName="No title" value=""/></Items></param>
</Params>
<OutputFormats>
  <outputformat name="mp4c" Extension="mp4"><Params>
    <param name="vcodec"/><param name="size"/><param name="ab"/><param name="mono"/>
    <param name="title"/>
  </Params></outputformat>
</OutputFormats>
<Formats>
  <format name="MP4" Category="format" IncludedByDefault="true"><Profiles>
    <profile name="Normal" BaseFormat="mp4c"><Values>
      <value name="mono" value="no"/><value name="ab" value="128"/>
      <value name="size" value="orig"/><value name="title" value="none"/>
      <value name="vcodec" value="mpeg4"/>
    </Values></profile>
  </Profiles></format>
</Formats>
</Data>)xml";

class OptionTreeModelTest : public ::testing::Test {
protected:
    // Loaded once for the suite into the shared language object, which the tests later pass to
    // Summary().
    static void SetUpTestSuite() { ASSERT_TRUE(XMLLanguage().LoadLanguage("English")); }

    void SetUp() override {
        // The path lies in the test's own new temporary folder, where no such file exists yet.
        settings_.CustomFormatsPath = dir_.filePath("CustomFormats.xml");
        QByteArray bytes(kCatalogue);
        // QBuffer reads from this byte array without owning it, so the array has to stay alive
        // until the load is done.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        settings_.LoadFromStream(buffer, "catalogue");
        profile_ = settings_.Formats.FindByName("MP4")->FindProfile("Normal");
        ASSERT_NE(profile_, nullptr);
    }

    // The option of the profile that an option row of the model carries.
    TParamWithValue& Option(const QString& name) {
        // Returns a reference into the profile, so a test can read what the model wrote and can
        // also change the option without the model's knowledge.
        for (TParamWithValue& option : *profile_) {
            if (option.Param->Name == name) {
                return option;
            }
        }
        // A misspelt name ends the test with an exception, where a null result would have to be
        // checked by each caller.
        throw std::runtime_error("no such option");
    }

    // Column 1 holds the value and column 0 the name. The category number counts only the
    // categories shown: "Empty" is left out, so Audio is 1 and Value(1, 0) is the Mono option.
    QModelIndex Value(int category, int row) const {
        return model_.index(row, 1, model_.index(category, 0));
    }

    QTemporaryDir dir_;
    TVideoSettings settings_;
    TVideoProfile* profile_ = nullptr;
    // Declared after settings_, so it is destroyed first, while the options it works on still
    // exist.
    TOptionTreeModel model_;
};

} // namespace

TEST_F(OptionTreeModelTest, CategoriesInCatalogueOrderWithTheProfilesOptionsUnderThem) {
    // The spy has to exist before Load(), or it would miss the reset.
    QSignalSpy resets(&model_, &QAbstractItemModel::modelReset);
    model_.Load(settings_, profile_);
    EXPECT_EQ(resets.count(), 1);

    // The catalogue has three categories, but the profile gives no option for "Empty", so it gets
    // no row.
    ASSERT_EQ(model_.rowCount(), 2);
    const QModelIndex video = model_.index(0, 0);
    const QModelIndex audio = model_.index(1, 0);
    EXPECT_EQ(video.data().toString(), "Video settings");
    EXPECT_EQ(audio.data().toString(), "Audio settings");
    EXPECT_TRUE(video.data(TOptionTreeModel::CategoryRole).toBool());
    EXPECT_EQ(model_.flags(video) & Qt::ItemIsEditable, Qt::NoItemFlags);

    const auto names = [this](const QModelIndex& category) {
        QStringList shown;
        for (int row = 0; row < model_.rowCount(category); ++row) {
            const QModelIndex name = model_.index(row, 0, category);
            // Child and parent must agree in both directions, since a view walks the tree by
            // index() and parent().
            EXPECT_EQ(model_.parent(name), category);
            EXPECT_EQ(model_.rowCount(name), 0);
            EXPECT_EQ(model_.flags(name) & Qt::ItemIsEditable, Qt::NoItemFlags);
            shown << name.data().toString() + "=" +
                         model_.index(row, 1, category).data().toString();
        }
        return shown;
    };
    // The profile lists mono, ab, size, title, vcodec. Split by category but kept in that order,
    // this gives size and vcodec for Video, then mono, ab and title for Audio.
    EXPECT_EQ(names(video), QStringList({"Frame size=Original", "Video codec=MPEG-4 (Default)"}));
    EXPECT_EQ(names(audio),
              QStringList({"Mono=Two channels", "Audio bitrate=128k", "Title=No title"}));
    // Only options count here: two under Video and three under Audio, without the category rows.
    EXPECT_EQ(model_.Rows().size(), 5u);
    // The summary joins the shown texts in tree order and drops the mark, so "MPEG-4 (Default)"
    // becomes "MPEG-4" here while the cell keeps it.
    EXPECT_EQ(model_.Summary(XMLLanguage()), "Original; MPEG-4; Two channels; 128k; No title");

    // Without a profile the model becomes empty and drops the rows of the previous load.
    model_.Load(settings_, nullptr);
    EXPECT_EQ(model_.rowCount(), 0);
    EXPECT_TRUE(model_.Rows().empty());
}

TEST_F(OptionTreeModelTest, DropDownChoiceChangesTheValueAndTheShownText) {
    model_.Load(settings_, profile_);
    QSignalSpy changes(&model_, &TOptionTreeModel::ValuesChanged);
    QSignalSpy cells(&model_, &QAbstractItemModel::dataChanged);
    // The codec is the second row of Video, because the profile names size before it.
    const QModelIndex codec = Value(0, 1);
    EXPECT_EQ(codec.data(TOptionTreeModel::KindRole).toInt(),
              static_cast<int>(TParamType::ptDropdown));
    EXPECT_EQ(codec.data(TOptionTreeModel::ItemsRole).toStringList(),
              QStringList({"MPEG-4 (Default)", "Copy"}));
    EXPECT_EQ(codec.data(TOptionTreeModel::ItemIndexRole).toInt(), 0);
    EXPECT_TRUE(model_.flags(codec) & Qt::ItemIsEditable);

    // An edit passes the position in ItemsRole, not a text: 1 stands for "Copy", the second item.
    ASSERT_TRUE(model_.setData(codec, 1, Qt::EditRole));
    EXPECT_EQ(Option("vcodec").Value->Name, "copy");
    EXPECT_EQ(codec.data().toString(), "Copy");
    EXPECT_EQ(codec.data(TOptionTreeModel::ItemIndexRole).toInt(), 1);
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(cells.count(), 1);
    // The first argument of dataChanged is the top left cell, here the edited value cell itself.
    EXPECT_EQ(cells[0][0].toModelIndex(), codec);
    EXPECT_EQ(model_.Summary(XMLLanguage()), "Original; Copy; Two channels; 128k; No title");

    // An index outside the items and a check state are refused without a change.
    EXPECT_FALSE(model_.setData(codec, 2, Qt::EditRole));
    EXPECT_FALSE(model_.setData(codec, Qt::Checked, Qt::CheckStateRole));
    // This index is in the name column, which takes no edit even with a valid item number.
    EXPECT_FALSE(model_.setData(model_.index(0, 0, model_.index(0, 0)), 1, Qt::EditRole));
    EXPECT_EQ(Option("vcodec").Value->Name, "copy");
    // Still the one signal of the accepted edit; refused ones must stay silent.
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(OptionTreeModelTest, CheckBoxTogglesBetweenTheYesAndNoItemsAndTheSummaryFollows) {
    model_.Load(settings_, profile_);
    QSignalSpy changes(&model_, &TOptionTreeModel::ValuesChanged);
    const QModelIndex mono = Value(1, 0);
    EXPECT_TRUE(model_.flags(mono) & Qt::ItemIsUserCheckable);
    // The profile prescribes "no" for this option, which stands for the unchecked state.
    EXPECT_EQ(mono.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);

    // Checking the box selects the item "YES", and the cell then shows the display name of that
    // item, not its value "-ac 1".
    ASSERT_TRUE(model_.setData(mono, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(Option("mono").Value->Name, "YES");
    EXPECT_EQ(mono.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    EXPECT_EQ(mono.data().toString(), "One channel");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(model_.Summary(XMLLanguage()), "Original; MPEG-4; One channel; 128k; No title");

    ASSERT_TRUE(model_.setData(mono, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(Option("mono").Value->Name, "No");
    EXPECT_EQ(mono.data().toString(), "Two channels");
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(model_.Summary(XMLLanguage()), "Original; MPEG-4; Two channels; 128k; No title");

    // No value in force reads as unchecked.
    Option("mono").Value = nullptr;
    // The value was removed directly in the option, with no signal or reload, so the model must
    // read it anew on each call. The text falls back to the item the profile prescribes, "Two
    // channels".
    EXPECT_EQ(mono.data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_EQ(mono.data().toString(), "Two channels");
}

TEST_F(OptionTreeModelTest, EditKindOptionRefusesTypedText) {
    model_.Load(settings_, profile_);
    QSignalSpy changes(&model_, &TOptionTreeModel::ValuesChanged);
    const QModelIndex title = Value(1, 2);
    EXPECT_EQ(title.data(TOptionTreeModel::KindRole).toInt(), static_cast<int>(TParamType::ptEdit));
    EXPECT_TRUE(model_.flags(title) & Qt::ItemIsEditable);
    EXPECT_FALSE(model_.setData(title, QStringLiteral("-metadata title=x"), Qt::EditRole));
    // Index 0 exists, as the item "none", yet an edit-kind option does not take item numbers
    // either.
    EXPECT_FALSE(model_.setData(title, 0, Qt::EditRole));
    EXPECT_EQ(Option("title").Value->Name, "none");
    EXPECT_EQ(title.data().toString(), "No title");
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(OptionTreeModelTest, StoredValueNamingNoItemShowsThePrescribedItem) {
    // No item is called "gone", so the option loses its value. This happens before Load(), as with
    // a stored name that has left the catalogue.
    Option("ab").SetValueByName("gone");
    ASSERT_EQ(Option("ab").Value, nullptr);
    model_.Load(settings_, profile_);
    const QModelIndex bitrate = Value(1, 1);
    EXPECT_EQ(bitrate.data().toString(), "128k");
    // The text falls back to the prescribed 128k, while -1 still tells a view that no item is
    // chosen.
    EXPECT_EQ(bitrate.data(TOptionTreeModel::ItemIndexRole).toInt(), -1);

    // The reset makes the fallback real: the prescribed item 128 becomes the value of the option
    // again.
    model_.ResetToDefault("MP4");
    EXPECT_EQ(Option("ab").Value->Name, "128");
}
