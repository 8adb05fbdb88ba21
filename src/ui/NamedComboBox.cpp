/*
 * Gives TNamedComboBox its own accessibility interface: the current text serves as name and value,
 * the popup list is its one child, and the menu and press actions open the popup. The constructor
 * installs the factory once per process, and Qt consults it when it needs an interface for an
 * object.
 */
#include "ui/NamedComboBox.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>

#include <mutex>

namespace ui {

namespace {

class TNamedComboAccessible : public QAccessibleWidget {
public:
    explicit TNamedComboAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            // The accessible name, else the buddy label's text (without its mnemonic mark).
            const QString name = QAccessibleWidget::text(t);
            if (!name.isEmpty()) return name;
        }
        // When the base gives no name, the current text stands in, so a screen reader still
        // announces something.
        if (t == QAccessible::Name || t == QAccessible::Value) return Box()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Expanded follows whether the popup list is showing.
        s.expanded = Box()->view() && Box()->view()->isVisible();
        return s;
    }

    int childCount() const override { return Box()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        // The popup view is child 0, with the interface that Qt supplies for it.
        return index == 0 && Box()->view() ? QAccessible::queryAccessibleInterface(Box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == Box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            Box()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    // The cast holds because NamedComboFactory builds this interface only for TNamedComboBox
    // widgets.
    QComboBox* Box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* NamedComboFactory(const QString& className, QObject* object) {
    // Only widget objects with TNamedComboBox's class name match; every other object gets null
    // here.
    if (className == QLatin1String(TNamedComboBox::staticMetaObject.className()) && object->isWidgetType())
        return new TNamedComboAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

} // namespace

TNamedComboBox::TNamedComboBox(QWidget* parent) : QComboBox(parent) {
    static std::once_flag installed;
    // call_once keeps later constructions, even on several threads, from installing the factory
    // again.
    std::call_once(installed, [] { QAccessible::installFactory(NamedComboFactory); });
}

} // namespace ui
