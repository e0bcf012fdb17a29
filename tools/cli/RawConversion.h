#pragma once

#include "CliArguments.h"

#include "joblist/Scheduler.h"

#include <QString>

// What every job of the raw form gets: the encoder options and extension of the command line and
// the output folder.
TConversionSetup RawConversionSetup(const CliArguments& arguments, const QString& outputFolder);
