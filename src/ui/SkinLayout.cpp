#include "ui/SkinLayout.h"

#include "ui/SkinButton.h"
#include "ui/SkinControls.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace ui {

QStringList HiddenControls(int variant) {
    QStringList hidden;
    if (variant == 2 || variant == 3)
        hidden << "chkDeinterlace"
               << "TrackBarValume"
               << "ImageValume"
               << "ImageValumeMute";
    if (variant == 3)
        hidden << "LabelCopyAs"
               << "LabelTarget";
    return hidden;
}

QStringList TitleControlLabels() {
    return {"LabelAudioTrack", "LabelSubtitle", "LabelChapter", "LabelChapterTo"};
}

QStringList CaptionColoredControls() {
    return {"ButtonBrowse", "ButtonFindTarget", "ButtonChoose", "LabelFormat"};
}

QColor VariantCaptionColor(int variant) {
    if (variant == 2) return Qt::black;
    if (variant == 3) return Qt::white;
    return {};
}

QColor LinkColor(const TSkinColors& colors) {
    return colors.Window.lightnessF() < 0.5 ? colors.Accent.lighter(145) : colors.Accent.darker(110);
}

namespace {

void SetTextColor(QWidget* w, const QColor& color) {
    if (auto* button = qobject_cast<TSkinButton*>(w)) {
        button->SetCaptionColor(color);
        return;
    }
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    w->setPalette(palette);
}

} // namespace

void ApplySkinLayout(const TSkin& skin, TSkinWindow which, QWidget* window) {
    const auto find = [window](const QString& name) { return window->findChild<QWidget*>(name); };
    for (const auto& [name, place] : skin.Layout(which))
        if (QWidget* w = find(name)) {
            const QPoint origin = w->parentWidget() ? w->parentWidget()->mapTo(window, QPoint()) : QPoint();
            w->setGeometry(place.translated(-origin));
        }

    // The skin's colours for the painted controls, the text of labels and check boxes, selections and
    // links.
    const TSkinColors& colors = skin.Colors();
    QPalette palette = window->palette();
    palette.setColor(QPalette::Highlight, colors.Accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link,
                     colors.Window.lightnessF() < 0.5 ? colors.Accent.lighter(140) : colors.Accent);
    window->setPalette(palette);
    for (auto* label : window->findChildren<QLabel*>())
        SetTextColor(label, colors.Text);
    for (auto* button : window->findChildren<TSkinButton*>()) {
        button->SetCaptionColor(colors.ButtonText);
        button->SetFocusColor(colors.Accent);
    }
    for (auto* slider : window->findChildren<TSkinSlider*>())
        slider->SetColors(colors);
    for (auto* gauge : window->findChildren<TSkinGauge*>())
        gauge->SetColors(colors);
    for (auto* box : window->findChildren<TSkinCheckBox*>())
        box->SetColors(colors);

    // The "..." button's bitmap has its drop mark at the right.
    if (auto* choose = qobject_cast<TSkinButton*>(find("ButtonChoose")))
        choose->SetCaptionInsets(8, choose->height());

    const int variant = skin.Variant();
    if (which != TSkinWindow::Main) return;
    for (const QString& name : HiddenControls(variant))
        if (QWidget* w = find(name)) w->hide();
    if (variant == 2 || variant == 3) {
        for (const QString& name : TitleControlLabels())
            if (QWidget* w = find(name)) SetTextColor(w, Qt::black);
        for (const QString& name : CaptionColoredControls())
            if (QWidget* w = find(name)) SetTextColor(w, VariantCaptionColor(variant));
    }
    if (variant == 3)
        if (auto* edit = qobject_cast<QLineEdit*>(find("EditOutputDir"))) edit->setFrame(false);
}

} // namespace ui
