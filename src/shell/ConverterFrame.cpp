#include "ConverterFrame.h"

TConverterFrame::TConverterFrame(QWidget* parent) : QWidget(parent) {}
#include "widgets/Dialogs.h"
