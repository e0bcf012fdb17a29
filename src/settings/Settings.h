#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Typed access to the stored settings. Values under RegBaseKey, then the values of the formats.
// A value that is absent, or stored with another type than its own, reads as its default; the
// next write of the value stores it with the right type.

// The problems met with the settings file so far in this run (a value of the wrong type, a file
// that cannot be read or is not a settings file), one text each, naming the file and the value.
// Each problem is listed once; the program shows them to the user.
QStringList SettingsProblems();

// Why the last save of the settings file failed, naming the file; empty when it succeeded.
QString SettingsSaveProblem();

// The encoder priority (-2 low .. 2 high) and the most conversions at once, current for the whole
// process: 0 and 2 at start, replaced by the stored values once they are read, changed by the
// options dialog. Readable from any thread.
int ConverterPriority();
void SetConverterPriority(int priority);
int ConverterThreads();
void SetConverterThreads(int threads); // clamped into 1..5

inline constexpr int MinConverterThreads = 1;
inline constexpr int MaxConverterThreads = 5;

// "Language": the chosen language's name, "English" when absent.
QString ReadLanguageSetting();
void WriteLanguageSetting(const QString& language);

// "ConverterPriority": 0 when absent.
int ReadConverterPrioritySetting();
void WriteConverterPrioritySetting(int priority);

// "ConverterThreads": 1 when absent; a stored number outside 1..5 is clamped into it.
int ReadConverterThreadsSetting();
void WriteConverterThreadsSetting(int threads);

// "FirstTime": false when absent.
bool ReadFirstTimeSetting();
void WriteFirstTimeSetting(bool firstTime);

// "RememberJobList": whether the job list is kept on disk between runs; true when absent.
bool ReadRememberJobListSetting();
void WriteRememberJobListSetting(bool remember);

// "CopyStreams": whether streams that already fit the profile are copied; true when absent.
bool ReadCopyStreamsSetting();
void WriteCopyStreamsSetting(bool copy);

// "TargetSize": the size the outputs are to fill as the user chose it ("25 MB", "1.5GiB"); empty
// for none.
QString ReadTargetSizeSetting();
void WriteTargetSizeSetting(const QString& size);

// "SelectedFormat": the selected format's name, empty when absent.
QString ReadSelectedFormatSetting();
void WriteSelectedFormatSetting(const QString& formatName);

// "OutputFolder": the stored folder as ResolveOutputFolder gives it.
QString ReadOutputFolderSetting();
void WriteOutputFolderSetting(const QString& folder);

// "KeepFolderStructure": whether the files of an added folder convert into the same folders below
// the output folder; false when absent.
bool ReadKeepFolderStructureSetting();
void WriteKeepFolderStructureSetting(bool keep);

// "My Converted Videos" in the user's documents folder, created when missing (one level).
QString DefaultOutputFolder();

// The folder jobs write into for a folder as the user typed it: DefaultOutputFolder() for empty
// or white-space text; a relative path (or one starting with "~") is taken from the home folder,
// never from the program's working folder.
QString ResolveOutputFolder(const QString& folder);

// The main window's placement.
struct TFormPlacement {
    // "FormWidth", "FormHeight", "FormLeft", "FormTop": each only when stored.
    std::optional<int> Width;
    std::optional<int> Height;
    std::optional<int> Left;
    std::optional<int> Top;
    bool Maximised = false; // "FormState" 1; absent reads as 0
};
TFormPlacement ReadFormPlacement();

// Writes each of the four bounds that is set (leave them unset for a maximised window, so the
// stored normal bounds stay), and "FormState" always.
void WriteFormPlacement(const TFormPlacement& placement);

// "Selected" under a format key: whether the format is shown in the format list.
bool ReadFormatSelected(const QString& brand, const QString& formatName, bool defaultValue);
void WriteFormatSelected(const QString& brand, const QString& formatName, bool selected);

// "SelectedProfile" under a format key: the name of the format's selected profile.
QString ReadFormatSelectedProfile(const QString& brand, const QString& formatName,
                                  const QString& defaultValue);
void WriteFormatSelectedProfile(const QString& brand, const QString& formatName,
                                const QString& profileName);

// An option's value under its category key: the name of the option's current item.
std::optional<QString> ReadOptionValue(const QString& brand, const QString& formatName,
                                       const QString& profileName, const QString& categoryName,
                                       const QString& optionName);
void WriteOptionValue(const QString& brand, const QString& formatName, const QString& profileName,
                      const QString& categoryName, const QString& optionName,
                      const QString& itemName);

// Deletes the stored option values of one profile of a format (its key with everything below
// it); the format's other profiles and its own values stay. Nothing for an empty profile name.
void DeleteProfileValues(const QString& brand, const QString& formatName,
                         const QString& profileName);

// Deletes the stored values of a format: its key with everything below it, the values of its
// profiles included. Nothing for an empty format name.
void DeleteFormatValues(const QString& brand, const QString& formatName);

// Deletes only the values "Selected" and "SelectedProfile" of a format, leaving the keys below its
// key (for a key that also holds the keys of other formats).
void DeleteFormatOwnValues(const QString& brand, const QString& formatName);

// One column of the job list as stored under "FilesGridSettings": a key named after the column.
// Position and Width are -1 when not stored (or stored with another type); Visible is true then.
// The values are given as stored: whoever applies them checks their range.
struct TColumnLayout {
    QString Name;
    int Position = -1;
    int Width = -1;
    bool Visible = true;
};

// The stored layout of the columns named, in the order of the names; a column with nothing stored
// is left out, and so are stored columns that are not asked for.
QList<TColumnLayout> ReadJobColumnLayout(const QStringList& names);
// Stores each column under its name, in one save. Names that are empty or hold a backslash (which
// would make a key path of them) are skipped.
void WriteJobColumnLayout(const QList<TColumnLayout>& columns);
