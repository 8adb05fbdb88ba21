#pragma once

// The windows' view of the media components' plain pictures: a QImage over a TBitmap's own pixels
// (painting on it paints the picture) and a TBitmap copied from a QImage.

#include "mediainfo/Bitmap.h"

#include <QImage>

#include <cstring>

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

constexpr TBitmapFormat BitmapFormatOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_Indexed8:
        return TBitmapFormat::Indexed8;
    case QImage::Format_RGB555:
        return TBitmapFormat::RGB555;
    case QImage::Format_RGB16:
        return TBitmapFormat::RGB16;
    case QImage::Format_RGB888:
        return TBitmapFormat::RGB888;
    case QImage::Format_RGB32:
        return TBitmapFormat::RGB32;
    case QImage::Format_ARGB32:
        return TBitmapFormat::ARGB32;
    default:
        break;
    }
    return TBitmapFormat::Invalid;
}

// A QImage that paints straight into the bitmap's pixels; valid while the bitmap keeps its pixels.
inline QImage ImageOf(TBitmap& bitmap) {
    if (bitmap.IsNull()) return QImage();
    QImage image(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.BytesPerLine(),
                 ImageFormatOf(bitmap.Format()));
    if (bitmap.Format() == TBitmapFormat::Indexed8)
        image.setColorTable(QList<QRgb>(bitmap.ColorTable().begin(), bitmap.ColorTable().end()));
    return image;
}

// A read-only view (a QImage on const data detaches before any change).
inline QImage ImageOf(const TBitmap& bitmap) {
    if (bitmap.IsNull()) return QImage();
    QImage image(bitmap.Bits(), bitmap.Width(), bitmap.Height(), bitmap.BytesPerLine(),
                 ImageFormatOf(bitmap.Format()));
    if (bitmap.Format() == TBitmapFormat::Indexed8)
        image.setColorTable(QList<QRgb>(bitmap.ColorTable().begin(), bitmap.ColorTable().end()));
    return image;
}

// A copy of the image as a bitmap (other formats are converted to 32-bit ARGB first).
inline TBitmap BitmapOf(const QImage& source) {
    TBitmapFormat format = BitmapFormatOf(source.format());
    const QImage image =
        format == TBitmapFormat::Invalid ? source.convertToFormat(QImage::Format_ARGB32) : source;
    if (format == TBitmapFormat::Invalid) format = TBitmapFormat::ARGB32;
    TBitmap bitmap(image.width(), image.height(), format);
    const size_t rowBytes = static_cast<size_t>((image.width() * BitmapFormatBits(format) + 7) / 8);
    for (int y = 0; y < bitmap.Height(); ++y)
        std::memcpy(bitmap.ScanLine(y), image.constScanLine(y), rowBytes);
    if (format == TBitmapFormat::Indexed8) {
        const QList<QRgb> colors = image.colorTable();
        bitmap.SetColorTable(std::vector<uint32_t>(colors.begin(), colors.end()));
    }
    return bitmap;
}

} // namespace ui
