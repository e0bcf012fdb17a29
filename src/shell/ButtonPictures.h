#pragma once

#include <QPixmap>

// The pictures of the converter window's toolbar buttons, drawn here (no picture files).
enum class TButtonPicture {
    Add,
    Remove,
    Convert,
    Terminate,
    Pause,
    Options,
    Help,
    About,
    Exit,
    MoveUp,
    MoveDown,
    LoadBatch,
    SaveBatch,
    Clear
};

// The picture at the given side length in device-independent pixels.
QPixmap ButtonPicture(TButtonPicture picture, int side);
