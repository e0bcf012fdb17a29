#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

class TOutputFormat;
class TOutputFormats;
class TParam;
class TVideoFormat;
class TVideoProfile;
class TVideoSettings;
class TXMLLanguage;

// The user's own formats and profiles: made and deleted here, in the user's document and in the
// catalogue in step.

// Why a name for a new custom format or profile is refused.
enum class TCustomNameProblem {
    None,
    Empty,         // nothing but blanks
    Backslash,     // would add a level to the settings keys
    FormatExists,  // the catalogue has a format of that name (ASCII case ignored)
    BrandName,     // the brand of a format: the new format's settings key would hold that brand's
    ProfileExists, // the format has a profile of that name (ASCII case ignored)
};

TCustomNameProblem CheckNewFormatName(const TVideoSettings& settings, const QString& name);
// The format the profile is for; null for a new format, which has no profiles yet.
TCustomNameProblem CheckNewProfileName(const TVideoFormat* format, const QString& name);

// The text that explains the problem, in the language (English when it has none); empty for None.
QString CustomNameProblemText(TCustomNameProblem problem, const TXMLLanguage& language);

// The name of the container made for a new custom profile: "Format_Profile", or when the
// catalogue has a container of that name (ASCII case ignored) or it is among `taken`,
// "Format_Profile1", "Format_Profile2" and so on, the first that is free.
QString GeneratedContainerName(const TOutputFormats& containers, const QString& formatName,
                               const QString& profileName, const QStringList& taken = {});

// One option of a new custom profile: which items of the option it keeps (one flag per item, in
// the option's order) and the name of the item it starts with.
struct TCustomOption {
    const TParam* Param = nullptr; // an option of the profile's base container
    std::vector<bool> Keep;
    QString Default;
};

// What a new custom profile is made of.
struct TCustomProfile {
    QString FormatName; // a format of the catalogue, or the name of a new one
    QString ProfileName;
    const TOutputFormat* Container = nullptr; // the container of the catalogue it is based on
    std::vector<TCustomOption> Options;
    QByteArray Picture;  // JPEG file data for a new format; empty for none
    QString Description; // what the user wrote about a new format; empty for none
};

// Changes the user's formats. Each change edits the user's document, saves it (a temporary file
// renamed over the old one) and only then changes the catalogue and the stored settings, so the
// next start loads what the catalogue now shows. Every failure throws TError with a message for
// the user before anything has changed: the document missing, read-only or not well-formed
// (never written over), without its OutputFormats and Formats sections, a refused name, or a
// failed write.
class TCustomFormatsEditor {
public:
    explicit TCustomFormatsEditor(TVideoSettings& settings) : settings_(settings) {}

    // The user's document: the catalogue's CustomFormatsPath, else CustomFormatsFileName().
    QString DocumentPath() const;

    // Adds a custom profile with a container of its own to the format of that name, creating the
    // format (category "custom", shown) when the catalogue has none. The new profile.
    TVideoProfile* CreateProfile(const TCustomProfile& request);

    // Deletes a format of the catalogue that has only custom profiles, the containers made for
    // them and its stored settings.
    void DeleteFormat(TVideoFormat* format);

    // Deletes the custom profiles of the format with that name (ASCII case ignored), their
    // containers when no other profile uses them, and their stored settings. The format's default
    // and selected profiles stay when they remain, else they become its first remaining profile; a
    // format left without profiles is deleted as by DeleteFormat.
    void DeleteProfile(TVideoFormat* format, const QString& profileName);

private:
    TVideoSettings& settings_;
};
