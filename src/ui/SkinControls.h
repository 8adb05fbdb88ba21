#pragma once

// Skinned standard controls, painted in the skin's colours: a slider (track bar), a gauge (progress
// bar) and a check box. They keep the behaviour, keyboard handling and accessibility of the Qt
// controls they derive from.

#include "ui/Skin.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QSlider>

namespace ui {

class TSkinSlider : public QSlider {
    Q_OBJECT
public:
    // accessibleName: what the slider sets ("Position", "Volume").
    TSkinSlider(const QString& accessibleName, QWidget* parent = nullptr);
    void SetColors(const TSkinColors& colors);
    QSize sizeHint() const override { return {120, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int ValueAt(int x) const;
    TSkinColors colors_;
};

class TSkinGauge : public QProgressBar {
    Q_OBJECT
public:
    TSkinGauge(const QString& accessibleName, QWidget* parent = nullptr);
    void SetColors(const TSkinColors& colors);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TSkinColors colors_;
};

class TSkinCheckBox : public QCheckBox {
    Q_OBJECT
public:
    TSkinCheckBox(const QString& caption, QWidget* parent = nullptr);
    void SetColors(const TSkinColors& colors);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    TSkinColors colors_;
};

} // namespace ui
