#pragma once

#include <QByteArray>
#include <QImage>

// Decodes the bytes of a JPEG file into an image that can be drawn. Grey pictures give an 8-bit
// grey image, all others an RGB one. Throws ECatalogueError with the decoder's message when the
// data is not a JPEG picture it can read, and for pictures too large to hold.
QImage DecodeJpeg(const QByteArray& data);
