#pragma once

// The panel that the player draws into: a widget with a native X11 window of its own, which SDL
// takes over while a playback runs. Paints, resizes and moves are handed to the player; a mouse click
// focuses the panel; a close request never ends the playback. Without a playback the panel shows its
// empty-state picture: the one its window's skin draws at the panel's place, else a play sign and
// "No preview" in dim grey on black, so the user sees a panel waiting for a title rather than a dead
// black hole.

#include <QImage>
#include <QWidget>

class TCustomPlayer;

class TPreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPanel(QWidget* parent = nullptr);

    // The native window handle to hand to the player's Open (made on first use; GUI thread only).
    uintptr_t NativeHandle();
    // While SDL draws into the panel Qt does not paint it; the player switches this around a playback.
    void SetSDLActive(bool active, TCustomPlayer* player);
    bool SDLActive() const { return sdlActive_; }
    QPaintEngine* paintEngine() const override;

    // The picture shown without a playback, scaled to the panel (a null image: the drawn one below).
    void SetEmptyPicture(const QImage& picture);
    // What the panel shows without a playback, at its present size.
    QImage IdlePicture() const;
    // The drawn empty-state picture of a panel of that size (without a picture of the skin).
    static QImage EmptyStatePicture(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RedrawPlayer();

    QImage emptyPicture_;
    bool sdlActive_ = false;
    TCustomPlayer* player_ = nullptr;
};
