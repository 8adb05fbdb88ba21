#pragma once

// The skinned frame of a window: the window loses the system's title bar and border and is dressed by
// a frame image instead. Magenta (0xFF00FF) pixels of the image are transparent: the window's shape
// leaves them out, which gives the frame its rounded corners. The frame lies behind every other
// control, shows the window's caption where the artwork has room for it, and moves the window when
// the user drags it.

#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace ui {

class TSkinFrame : public QWidget {
    Q_OBJECT
public:
    // Dresses window (a top-level window, before it is first shown): frameless, fixed to the image's
    // size, shaped by the image's transparent colour.
    TSkinFrame(QWidget* window, const QImage& frame, const QRect& captionRect = {});

    // The shape of an image: every pixel that is not the transparent colour.
    static QRegion MaskFromColorKey(const QImage& image);
    // The window's shape.
    const QRegion& Mask() const { return mask_; }

    void SetCaptionColor(const QColor& color);
    // Other widgets (labels) that move the window when dragged, as the frame does.
    void AddDragHandle(QWidget* widget);

signals:
    // The frame was pressed (the main window hides its format panel on this).
    void Pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool BeginDrag(const QPointF& globalPos);
    void DragTo(const QPointF& globalPos);

    QImage frame_;
    QRect captionRect_;
    QRegion mask_;
    QColor captionColor_{Qt::white};
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace ui
