#pragma once

#include <QString>
#include <QStringList>

class TVideoFormat;
class TVideoProfile;
class TVideoSettings;

// Picks the format, profile and option items the command line names. Names match a catalogue
// name or the name as shown, ignoring letter case. Every function returns an error text naming
// the valid choices when a name matches nothing, or an empty text.
QString ChooseFormat(TVideoSettings& settings, const QString& name);
QString ChooseProfile(TVideoFormat& format, const QString& name);
QString ApplyOptionItem(const TVideoSettings& settings, TVideoProfile& profile,
                        const QString& optionEqualsItem);

// The catalogue as text: categories, then every format (with its brand) and its profiles.
QString CatalogueListing(const TVideoSettings& settings);
