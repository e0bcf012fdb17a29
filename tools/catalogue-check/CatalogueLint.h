#pragma once

#include <QStringList>

class TVideoSettings;

// Checks the structure of a loaded catalogue without running anything: the option categories,
// every container's options and items, every format's category, picture and profiles, and that no
// two options of a container (nor a profile's options together) ever write the same switch. Gives
// one text per problem, sorted; none for a sound catalogue.
QStringList LintCatalogue(const TVideoSettings& settings);
