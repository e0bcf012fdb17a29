#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// The size of a flag picture in the language list.
inline constexpr QSize FlagPictureSize(20, 14);

// The flag shown beside a language, by the picture's name: "FLAG" followed by the language key in
// upper case ("FLAGGERMAN"). Drawn here with a thin dark border; a null picture for a name the
// program has no flag for.
QPixmap FlagPicture(const QString& resourceName);
