#pragma once

#include <QString>
#include <QStringList>

// Where Help finds the user guide page, in this order: the installed copy (the programs live in
// <prefix>/lib/quorell/, the guide in <prefix>/share/doc/quorell/), then the build's own
// (build/app/ beside build/doc/). `appFolder` ends with a separator.
QStringList UserGuideCandidates(const QString& appFolder);

// The first candidate that exists; empty when the guide is in none of the places.
QString FindUserGuide(const QString& appFolder);
