/*
 * Walks a loaded catalogue and collects a text for each rule it breaks. LintCatalogue checks the
 * option categories itself, then hands every container to LintContainer and every format to
 * LintFormat, which calls LintProfile for its profiles. All of them append to one shared list and
 * go on after a problem, so a single run reports everything. The list is sorted and freed of
 * duplicates only at the end.
 */
#include "CatalogueLint.h"

#include "catalogue/ProfileOptions.h"
#include "catalogue/VideoSettings.h"
#include "platform/CommandLine.h"
#include "support/StringUtils.h"

#include <QRegularExpression>
#include <QSet>
#include <QSize>

namespace {

// In pixels; a format's picture must have exactly this width and height.
constexpr int kPictureSide = 75;

// The switches ("-c:v", "-b:a", ...) among the arguments of an options text.
QSet<QString> Switches(const QString& options) {
    // A letter must follow the dash, so a negative number such as "-1" is taken as a value. From
    // "-ac 1 -b:a 128k" the result is "-ac" and "-b:a".
    static const QRegularExpression kSwitch(QStringLiteral("^-[a-zA-Z]"));
    QSet<QString> found;
    for (const QString& argument : SplitCommandLine(options)) {
        if (kSwitch.match(argument).hasMatch()) {
            found.insert(argument);
        }
    }
    return found;
}

// Compares without regard to ASCII case and gives each repeated name once, in lower case: "Yes",
// "no", "YES", "yes" gives just "yes".
QStringList Repeated(const QStringList& names) {
    QStringList repeated;
    QSet<QString> seen;
    for (const QString& name : names) {
        const QString key = AsciiLower(name);
        if (seen.contains(key) && !repeated.contains(key)) {
            repeated << key;
        }
        seen.insert(key);
    }
    return repeated;
}

bool HasSlash(const QString& name) {
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'));
}

// Checks each option by itself first and gathers its switches, then compares the options in pairs.
void LintContainer(const TOutputFormat& container, QStringList& problems) {
    const QString where = QStringLiteral("container ") + container.Name;
    if (container.Extension.isEmpty() || container.Extension == QStringLiteral(".")) {
        problems << where + QStringLiteral(" has no extension");
    }
    // Entry i holds the switches of option i. The pair loop below indexes it with the same numbers
    // as container.At, so each option must add exactly one entry, even an empty one.
    std::vector<QSet<QString>> written;
    for (const TParam& param : container) {
        if (param.Category == nullptr) {
            problems << where + QStringLiteral(": option ") + param.Name +
                            QStringLiteral(" has no category");
        }
        QStringList items;
        QSet<QString> switches;
        for (const TParamItem& item : param) {
            items << item.Name;
            // Items of one option may share a switch, because only one of them is chosen at a
            // time; a set over all items is therefore enough.
            switches.unite(Switches(item.Value));
        }
        for (const QString& name : Repeated(items)) {
            problems << where + QStringLiteral(": option %1: item %2 twice").arg(param.Name, name);
        }
        if (param.ParamType == TParamType::ptCheckbox &&
            (param.FindItem(QStringLiteral("yes")) == nullptr ||
             param.FindItem(QStringLiteral("no")) == nullptr)) {
            problems << where +
                            QStringLiteral(": check box option %1 lacks yes or no").arg(param.Name);
        }
        written.push_back(std::move(switches));
    }
    // Two options of one container must never write the same switch, whatever their values.
    for (int a = 0; a < container.Count(); ++a) {
        // Starting at a + 1 compares each pair once and no option with itself. If one option can
        // write "-b:a 128k" and another "-b:a 96k", the clash is "-b:a".
        for (int b = a + 1; b < container.Count(); ++b) {
            QStringList clash = written[a].intersect(written[b]).values();
            if (!clash.isEmpty()) {
                // The order of a QSet is not fixed; sorting keeps the message the same from run to
                // run.
                clash.sort();
                problems << where + QStringLiteral(": options %1 and %2 both write %3")
                                        .arg(container.At(a)->Name, container.At(b)->Name,
                                             clash.join(QLatin1Char(' ')));
            }
        }
    }
}

// The profile must have a BaseFormat, which is used here without a check.
void LintProfile(const TVideoSettings& settings, const TVideoFormat& format,
                 const TVideoProfile& profile, QStringList& problems) {
    const QString where = format.Name + QLatin1Char('/') + profile.Name;
    if (HasSlash(profile.Name)) {
        problems << where + QStringLiteral(": slash in name");
    }
    for (const TParam& param : *profile.BaseFormat) {
        bool valued = false;
        for (const TParamWithValue& value : profile) {
            // Compared by address: the value must refer to this container's own option, not to one
            // of the same name elsewhere.
            valued = valued || value.Param == &param;
        }
        if (!valued) {
            problems << where + QStringLiteral(": no value for ") + param.Name;
        }
    }
    // Here the options are taken together as the profile composes them, so this also finds a
    // switch that one item writes twice, which the sets in LintContainer cannot show.
    QStringList arguments;
    for (const TStringWithValue& pair : ComposeProfileOptions(settings.Categories, profile).Pairs) {
        arguments << SplitCommandLine(pair.Value);
    }
    // A list and not a set, as the repeats are what is counted below.
    QStringList switches;
    static const QRegularExpression kSwitch(QStringLiteral("^-[a-zA-Z]"));
    for (const QString& argument : arguments) {
        if (kSwitch.match(argument).hasMatch()) {
            switches << argument;
        }
    }
    QStringList twice;
    for (const QString& name : switches) {
        if (switches.count(name) > 1 && !twice.contains(name)) {
            twice << name;
        }
    }
    if (!twice.isEmpty()) {
        twice.sort();
        problems << where + QStringLiteral(": switches given twice: ") +
                        twice.join(QLatin1Char(' '));
    }
}

void LintFormat(const TVideoSettings& settings, const TVideoFormat& format, QStringList& problems) {
    const QString where = QStringLiteral("format ") + format.Name;
    static const QStringList kKeys = {QStringLiteral("format"),  QStringLiteral("apple"),
                                      QStringLiteral("console"), QStringLiteral("smartphone"),
                                      QStringLiteral("mobile"),  QStringLiteral("portable")};
    // The keys are in lower case, so the category is lowered before the lookup and "Apple" passes
    // as "apple".
    if (!kKeys.contains(AsciiLower(format.Category))) {
        problems << where + QStringLiteral(": unknown category ") + format.Category;
    }
    if (HasSlash(format.Name)) {
        problems << where + QStringLiteral(": slash in name");
    }
    if (format.Count() == 0) {
        problems << where + QStringLiteral(" has no profiles");
    }
    const QImage& picture = format.Picture.Image();
    // Tested before the size, so that a format without a picture gets one message and not a second
    // one about its size.
    if (picture.isNull()) {
        problems << where + QStringLiteral(" has no picture");
    } else if (picture.size() != QSize(kPictureSide, kPictureSide)) {
        // The third value fills both places marked %3: a 64 x 48 picture gives "picture is 64x48,
        // not 75x75".
        problems << where + QStringLiteral(": picture is %1x%2, not %3x%3")
                                .arg(picture.width())
                                .arg(picture.height())
                                .arg(kPictureSide);
    }
    QStringList names;
    for (const TVideoProfile& profile : format) {
        names << profile.Name;
        LintProfile(settings, format, profile, problems);
    }
    // Names differing only in case count as the same, and the message shows them in lower case:
    // "Normal" and "normal" are reported as "normal".
    for (const QString& name : Repeated(names)) {
        problems << where + QStringLiteral(": profile %1 twice").arg(name);
    }
}

} // namespace

QStringList LintCatalogue(const TVideoSettings& settings) {
    QStringList problems;
    QStringList categories;
    for (const TCategory& category : settings.Categories) {
        categories << category.Name;
    }
    // The whole list is compared, so a missing, extra or differently ordered category is a problem
    // too, as is a different case.
    if (categories !=
        QStringList{QStringLiteral("Video"), QStringLiteral("Audio"), QStringLiteral("General")}) {
        problems << QStringLiteral("the option categories are %1, not Video, Audio, General")
                        .arg(categories.join(QStringLiteral(", ")));
    }
    for (const TOutputFormat& container : settings.OutputFormats) {
        LintContainer(container, problems);
    }
    for (const TVideoFormat& format : settings.Formats) {
        LintFormat(settings, format, problems);
    }
    problems.sort();
    // Equal texts can arise when two containers share a name and a mistake; the reader gets the
    // text once.
    problems.removeDuplicates();
    return problems;
}
