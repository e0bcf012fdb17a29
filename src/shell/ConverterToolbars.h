#pragma once

class QMenu;
class QWidget;
class TGradientPanel;
class TPictureButton;
struct TConverterActions;

// The parts of the converter window around the job list.
struct TConverterLayout {
    TGradientPanel* TopToolbar = nullptr;
    TGradientPanel* MainPanel = nullptr;
    TGradientPanel* ListToolbar = nullptr;
    // Where the output format panel goes, under the job list.
    QWidget* OutputPanelPlace = nullptr;
    // The Convert all button, at which the start hint points.
    TPictureButton* ConvertButton = nullptr;
};

// Lays out the window: the main toolbar on top; under it the main panel with the job list, the
// narrow list toolbar at its right and the output format panel's place below.
TConverterLayout BuildConverterLayout(QWidget* frame, const TConverterActions& actions,
                                      QWidget* jobList);

// The job list's context menu and the format list's, in the window's order.
QMenu* BuildJobListMenu(QWidget* parent, const TConverterActions& actions);
QMenu* BuildFormatListMenu(QWidget* parent, const TConverterActions& actions);
