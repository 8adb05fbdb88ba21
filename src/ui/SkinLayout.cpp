/*
 * Moves a window's controls to their skin places and colours them, and derives the palette of a
 * drop-down panel over a skinned window. ApplySkinLayout places each named control, sets the
 * window palette, and colours the labels and the skin's own controls. Then, for the main window
 * only, it applies the variant lists defined at the top. The dark-or-light choices all split at an
 * HSL lightness of 0.5, and Mix blends the skin's colours to get the panel's shades.
 */
#include "ui/SkinLayout.h"

#include "ui/SkinButton.h"
#include "ui/SkinControls.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace ui {

// Variants 2 and 3 share the deinterlace box and the volume controls, and variant 3 adds the two
// labels. Any other variant hides nothing.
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
    // Uses the same 0.5 lightness split as IsDark. On a dark body the accent is lightened by a
    // factor of 1.45; on a light one it is darkened by 1.1.
    return colors.Window.lightnessF() < 0.5 ? colors.Accent.lighter(145) : colors.Accent.darker(110);
}

namespace {

// Blends in a straight line per channel: share 0 gives a and share 1 gives b, so Mix(black, white,
// 0.25) is a grey of 0.25. The result is opaque whatever the inputs' alpha.
QColor Mix(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

bool IsDark(const QColor& color) {
    return color.lightnessF() < 0.5;
}

// A text colour readable on a background: the skin's own when it contrasts, else black or white.
QColor ReadableOn(const QColor& background, const QColor& preferred) {
    // Keeps the preferred colour only when it falls on the other side of the 0.5 line from the
    // background, so dark text on a dark face becomes white.
    if (IsDark(background) != IsDark(preferred)) return preferred;
    return IsDark(background) ? QColor(Qt::white) : QColor(Qt::black);
}

} // namespace

QColor DropDownBorder(const TSkinColors& colors) {
    return IsDark(colors.Window) ? Mix(colors.Track, colors.Text, 0.25) : Mix(colors.Track, colors.Text, 0.3);
}

QPalette DropDownPalette(const TSkinColors& colors) {
    const bool dark = IsDark(colors.Window);
    // Lifted off the body: lighter in a dark skin, whiter in a light one.
    const QColor face = dark ? Mix(colors.Window, Qt::white, 0.06) : Mix(colors.Window, Qt::white, 0.55);
    // The button shade lies further toward white than the face in both cases (0.14 against 0.06,
    // 0.85 against 0.55), so buttons stand off the face.
    const QColor button = dark ? Mix(colors.Window, Qt::white, 0.14) : Mix(colors.Window, Qt::white, 0.85);
    const QColor text = ReadableOn(face, colors.Text);
    const QColor fieldText = ReadableOn(colors.Field, colors.Text);
    QPalette p;
    // All three groups first get the same colours. The disabled overrides below must come after
    // this loop, or the loop would overwrite them.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, face);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, ReadableOn(button, colors.ButtonText));
        p.setColor(group, QPalette::Base, colors.Field);
        p.setColor(group, QPalette::AlternateBase, Mix(colors.Field, text, 0.05));
        p.setColor(group, QPalette::Text, fieldText);
        p.setColor(group, QPalette::Highlight, colors.Accent);
        p.setColor(group, QPalette::HighlightedText, ReadableOn(colors.Accent, Qt::white));
        p.setColor(group, QPalette::ToolTipBase, face);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::PlaceholderText, Mix(fieldText, colors.Field, 0.45));
        // The bevels and the tab pane's outline, derived from the face.
        p.setColor(group, QPalette::Light, Mix(button, Qt::white, 0.25));
        p.setColor(group, QPalette::Midlight, Mix(button, Qt::white, 0.12));
        p.setColor(group, QPalette::Mid, Mix(face, DropDownBorder(colors), 0.6));
        p.setColor(group, QPalette::Dark, DropDownBorder(colors));
        p.setColor(group, QPalette::Shadow, Mix(face, Qt::black, 0.5));
    }
    // The current class and format are the disabled buttons: in the accent colour.
    p.setColor(QPalette::Disabled, QPalette::Button, colors.Accent);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, ReadableOn(colors.Accent, Qt::white));
    // Disabled label and field text fade 45% toward their background.
    p.setColor(QPalette::Disabled, QPalette::WindowText, Mix(text, face, 0.45));
    p.setColor(QPalette::Disabled, QPalette::Text, Mix(fieldText, colors.Field, 0.45));
    return p;
}

namespace {

void SetTextColor(QWidget* w, const QColor& color) {
    // Skin buttons paint their own caption, so they take the colour through their setter instead
    // of the palette.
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
            // Places are in window coordinates, while setGeometry is relative to the parent. With
            // the parent at (100, 50) in the window, a place at (120, 60) becomes (20, 10).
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
    // Every label first takes the skin's text colour. The variant rules below recolour some labels
    // afterwards, so this step must run first.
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

    // The steps above apply to both windows; the hiding and recolouring below apply to the main
    // window only.
    const int variant = skin.Variant();
    if (which != TSkinWindow::Main) return;
    for (const QString& name : HiddenControls(variant))
        if (QWidget* w = find(name)) w->hide();
    if (variant == 2 || variant == 3) {
        for (const QString& name : TitleControlLabels())
            if (QWidget* w = find(name)) SetTextColor(w, Qt::black);
        // This list includes skin buttons whose caption was set to the button-text colour above,
        // and this later call replaces that colour.
        for (const QString& name : CaptionColoredControls())
            if (QWidget* w = find(name)) SetTextColor(w, VariantCaptionColor(variant));
    }
    if (variant == 3)
        if (auto* edit = qobject_cast<QLineEdit*>(find("EditOutputDir"))) edit->setFrame(false);
}

} // namespace ui
