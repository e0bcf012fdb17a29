#pragma once

#include <QByteArray>
#include <QImage>

// Decodes the bytes of a JPEG file into an image that can be drawn. Grey pictures give an 8-bit
// grey image, all others an RGB one. Throws ECatalogueError with the decoder's message when the
// data is not a JPEG picture it can read, and for pictures too large to hold.
QImage DecodeJpeg(const QByteArray& data);

// Encodes an image as the bytes of a baseline JPEG file of the given quality (0 to 100, clamped).
// Grey images are written grey, all others as colour; transparent parts are laid on white first.
// Throws ECatalogueError for a null image and with the encoder's message when it fails.
QByteArray EncodeJpeg(const QImage& image, int quality = 90);
