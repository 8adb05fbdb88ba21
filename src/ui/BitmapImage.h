#pragma once

// The windows' view of the media components' plain pictures: a QImage over a TBitmap's own pixels
// (painting on it paints the picture).

#include "mediainfo/Bitmap.h"

#include <QImage>

namespace ui {

constexpr QImage::Format ImageFormatOf(TBitmapFormat format) {
    switch (format) {
    case TBitmapFormat::Indexed8:
        return QImage::Format_Indexed8;
    case TBitmapFormat::RGB555:
        return QImage::Format_RGB555;
    case TBitmapFormat::RGB16:
        return QImage::Format_RGB16;
    case TBitmapFormat::RGB888:
        return QImage::Format_RGB888;
    case TBitmapFormat::RGB32:
        return QImage::Format_RGB32;
    case TBitmapFormat::ARGB32:
        return QImage::Format_ARGB32;
    case TBitmapFormat::Invalid:
        break;
    }
    return QImage::Format_Invalid;
}

// A QImage over the bitmap's pixels: writable over uchar*, read-only (detaching on a change) over
// const uchar*.
template <typename Bits> QImage ImageOver(Bits bits, const TBitmap& bitmap) {
    if (bitmap.IsNull()) return QImage();
    QImage image(bits, bitmap.Width(), bitmap.Height(), bitmap.BytesPerLine(),
                 ImageFormatOf(bitmap.Format()));
    if (bitmap.Format() == TBitmapFormat::Indexed8)
        image.setColorTable(QList<QRgb>(bitmap.ColorTable().begin(), bitmap.ColorTable().end()));
    return image;
}

// A QImage that paints straight into the bitmap's pixels; valid while the bitmap keeps its pixels.
inline QImage ImageOf(TBitmap& bitmap) {
    return ImageOver(bitmap.Bits(), bitmap);
}

// A read-only view (a QImage on const data detaches before any change).
inline QImage ImageOf(const TBitmap& bitmap) {
    return ImageOver(bitmap.Bits(), bitmap);
}

} // namespace ui
