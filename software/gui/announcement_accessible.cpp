#include "announcement_accessible.h"

AnnouncementAccessible::AnnouncementAccessible(QWidget* source) : source(source) {}

bool AnnouncementAccessible::isValid() const {
    return !source.isNull();
}

// No object of its own: Qt would otherwise take it for the source widget's interface.
QObject* AnnouncementAccessible::object() const {
    return nullptr;
}

QWindow* AnnouncementAccessible::window() const {
    QAccessibleInterface* widget = parent();
    return widget ? widget->window() : nullptr;
}

// The widget it speaks for; the widget does not list it among its children.
QAccessibleInterface* AnnouncementAccessible::parent() const {
    return source ? QAccessible::queryAccessibleInterface(source.data()) : nullptr;
}

QAccessibleInterface* AnnouncementAccessible::child(int) const {
    return nullptr;
}

int AnnouncementAccessible::childCount() const {
    return 0;
}

int AnnouncementAccessible::indexOfChild(const QAccessibleInterface*) const {
    return -1;
}

QAccessibleInterface* AnnouncementAccessible::childAt(int, int) const {
    return nullptr;
}

QString AnnouncementAccessible::text(QAccessible::Text t) const {
    return t == QAccessible::Name ? announced : QString();
}

void AnnouncementAccessible::setText(QAccessible::Text, const QString&) {}

QRect AnnouncementAccessible::rect() const {
    QAccessibleInterface* widget = parent();
    return widget ? widget->rect() : QRect();
}

QAccessible::Role AnnouncementAccessible::role() const {
    return QAccessible::Notification;
}

QAccessible::State AnnouncementAccessible::state() const {
    QAccessible::State state;
    state.invisible = true; // it speaks; the widget is what the window shows
    state.readOnly = true;
    return state;
}
