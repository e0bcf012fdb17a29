#pragma once

#include "joblist/JobStatus.h"

#include <QRect>

// Geometry shared by the job list's delegates and view.
namespace JobListRows {

// The least height of a row, so the 16-pixel pictures fit with a pixel above and below.
inline constexpr int MinRowHeight = 18;
// Side of the pictures in the Status cell.
inline constexpr int PictureSide = 16;
// Where the text starts in the Status cell.
inline constexpr int TextIndent = 2;

// Whether a job in this state shows a picture (and has a click zone) in its Status cell.
inline bool HasPicture(TJobState status) {
    return status == TJobState::Done || status == TJobState::Failed;
}

// Right edge of a cell in the sense of the first pixel past it.
inline int RightEdge(const QRect& cell) {
    return cell.left() + cell.width();
}

// Where the picture of a Status cell is drawn: its left edge two pixels and a picture's width in
// from the cell's right edge, its top a pixel below the cell's top.
inline QRect PictureRect(const QRect& cell) {
    return {RightEdge(cell) - PictureSide - 2, cell.top() + 1, PictureSide, PictureSide};
}

// The click zone of a Status cell: from the picture's left edge to the cell's last pixel.
inline bool InClickZone(const QRect& cell, int x) {
    return x >= RightEdge(cell) - PictureSide - 2 && x <= RightEdge(cell) - 1;
}

} // namespace JobListRows
