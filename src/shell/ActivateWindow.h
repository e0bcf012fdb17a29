#pragma once

class QWidget;

// Brings the main window to the front: restores it when minimised, raises and activates it; where
// the window manager refuses it the focus, the window asks for attention instead.
void ActivateMainWindow(QWidget* window);
