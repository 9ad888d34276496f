/*
 * Tells assistive technology what the main window, its labels and its progress bar show. Qt asks
 * the installed factory for an interface when an object is first queried, and the factory picks
 * one by class name and, for labels, by a role stored on the label beforehand. The interfaces keep
 * no copies of text or values: each query reads the widget as it is at that moment.
 */
#include "accessible_interfaces.h"

#include "main_window.h"
#include "progress_bar.h"

#include <QLabel>
#include <QTextDocument>

namespace {

// Dynamic property that carries the role from set_accessible_role to make_interface; a label
// without it keeps Qt's own interface.
const char* const role_property = "velanto_accessible_role";

// Qt calls this with the object's class name and then with those of its base classes, until an
// interface comes back. Null therefore means "not ours" and lets Qt go on to its other factories.
QAccessibleInterface* make_interface(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String("MainWindow")) {
        if (auto* window = qobject_cast<MainWindow*>(object)) {
            return new WindowAccessible(window);
        }
    }
    if (class_name == QLatin1String("ProgressBar")) {
        if (auto* bar = qobject_cast<ProgressBar*>(object)) {
            return new ProgressBarAccessible(bar);
        }
    }
    if (class_name == QLatin1String("QLabel")) {
        auto* label = qobject_cast<QLabel*>(object);
        const QVariant role = object->property(role_property);
        if (label && role.isValid()) {
            return new RoleLabelAccessible(label, QAccessible::Role(role.toInt()));
        }
    }
    return nullptr;
}

// A label's text as the user reads it.
QString shown_text(const QLabel* label) {
    // Text in a format other than rich, or automatic text that does not look rich, goes back
    // exactly as set, without trimming.
    const QString text = label->text();
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        return document.toPlainText().trimmed();
    }
    return text;
}

} // namespace

void install_accessible_interfaces() {
    static bool installed = false;
    if (!installed) {
        QAccessible::installFactory(make_interface);
        installed = true;
    }
}

void set_accessible_role(QLabel* label, QAccessible::Role role) {
    label->setProperty(role_property, int(role));
}

WindowAccessible::WindowAccessible(MainWindow* window)
    : QAccessibleWidget(window, QAccessible::Window) {}

MainWindow* WindowAccessible::main_window() const {
    return static_cast<MainWindow*>(widget());
}

// Built anew for each call; childCount, child and indexOfChild all use it, so their indexes agree.
// A deleted widget leaves a null QPointer and is skipped, which moves the later ones down: with
// the second of three gone, the third has index 1.
QWidgetList WindowAccessible::children() const {
    QWidgetList list;
    for (const QPointer<QWidget>& child : main_window()->readingOrder) {
        if (child) {
            list << child.data();
        }
    }
    return list;
}

int WindowAccessible::childCount() const {
    return children().size();
}

QAccessibleInterface* WindowAccessible::child(int index) const {
    const QWidgetList list = children();
    if (index < 0 || index >= list.size()) {
        return nullptr;
    }
    return QAccessible::queryAccessibleInterface(list.at(index));
}

int WindowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || !child->object()) {
        return -1;
    }
    // An object that is not a widget casts to null, which the list never holds, so the answer is
    // -1.
    return children().indexOf(qobject_cast<QWidget*>(child->object()));
}

// Takes screen coordinates. The search runs over the window's direct children, whose geometry is
// in the same coordinates as the mapped point, and readingOrder serves only as a filter: its order
// says nothing about which widget lies on top.
QAccessibleInterface* WindowAccessible::childAt(int x, int y) const {
    MainWindow* window = main_window();
    if (!window->isVisible()) {
        return nullptr;
    }
    const QPoint point = window->mapFromGlobal(QPoint(x, y));
    if (!window->rect().contains(point)) {
        return nullptr;
    }
    // Siblings made later lie above earlier ones.
    const QWidgetList readable = children();
    const QObjectList stack = window->children();
    // Backwards, so the topmost comes first: where two readable children overlap, the later one
    // answers unless it is invisible, and then the one beneath does.
    for (auto it = stack.crbegin(); it != stack.crend(); ++it) {
        QWidget* child = qobject_cast<QWidget*>(*it);
        if (!child || !readable.contains(child) || !child->geometry().contains(point)) {
            continue;
        }
        QAccessibleInterface* found = QAccessible::queryAccessibleInterface(child);
        if (found && !found->state().invisible) { // an empty notice is not there
            return found;
        }
    }
    return nullptr;
}

RoleLabelAccessible::RoleLabelAccessible(QLabel* label, QAccessible::Role role)
    : QAccessibleWidget(label, role) {}

QLabel* RoleLabelAccessible::label() const {
    return static_cast<QLabel*>(widget());
}

// A name set explicitly on the label wins over the text it shows.
QString RoleLabelAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name && label()->accessibleName().isEmpty()) {
        return shown_text(label());
    }
    return QAccessibleWidget::text(t);
}

QAccessible::State RoleLabelAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    // Set even if the widget itself is visible; WindowAccessible::childAt relies on this to look
    // past an empty label.
    if (label()->text().isEmpty()) {
        state.invisible = true; // an empty notice is no notice
    }
    return state;
}

ProgressBarAccessible::ProgressBarAccessible(QProgressBar* bar)
    : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

QProgressBar* ProgressBarAccessible::bar() const {
    return static_cast<QProgressBar*>(widget());
}

QString ProgressBarAccessible::text(QAccessible::Text t) const {
    // A hidden bar says nothing: what it held last is no longer shown.
    if ((t == QAccessible::Name || t == QAccessible::Value) && bar()->isHidden()) {
        return QString();
    }
    if ((t == QAccessible::Name && bar()->accessibleName().isEmpty()) || t == QAccessible::Value) {
        return bar()->text();
    }
    return QAccessibleWidget::text(t);
}

// The value interface is a second base class that QAccessibleWidget knows nothing of, so Qt finds
// it only through this. The cast moves the pointer to that base; a bare this would turn into a
// void pointer to the wrong part of the object.
void* ProgressBarAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::ValueInterface) {
        return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
}

QVariant ProgressBarAccessible::currentValue() const {
    return bar()->value();
}

QVariant ProgressBarAccessible::maximumValue() const {
    return bar()->maximum();
}

QVariant ProgressBarAccessible::minimumValue() const {
    return bar()->minimum();
}

QVariant ProgressBarAccessible::minimumStepSize() const {
    // A screen reader takes the digits it speaks from the step; a hundredth of the range.
    return (bar()->maximum() - bar()->minimum()) / 100.0;
}
