/*
 * Collects announcement requests and tells them together from a zero-delay timer. announce only
 * marks the widget's channel; tell_waiting later reads the accessible name, stores it in the
 * channel's notification and sends the events. The announcer is a direct child of its window and
 * goes with it.
 */
#include "announcer.h"

#include "announcement_accessible.h"

#include <QAccessible>
#include <QTimer>

Announcer* Announcer::of(QWidget* source) {
    QWidget* window = source->window();
    if (auto* existing = window->findChild<Announcer*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new Announcer(window);
}

Announcer::Announcer(QWidget* window) : QObject(window) {}

Announcer::~Announcer() {
    // Qt's registry owns the notifications, so they are deleted through their ids and not
    // directly.
    for (const Channel& c : channels) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(c.notification));
    }
}

// The reference holds only until the next new channel, which may move the vector's elements.
Announcer::Channel& Announcer::channel(QWidget* source) {
    for (Channel& c : channels) {
        if (c.source == source) {
            return c;
        }
    }
    Channel c;
    c.source = source;
    c.notification = new AnnouncementAccessible(source);
    QAccessible::registerAccessibleInterface(c.notification);
    channels.push_back(c);
    return channels.back();
}

void Announcer::announce(QWidget* source) {
    channel(source).waiting = true;
    if (!telling_scheduled) {
        telling_scheduled = true;
        QTimer::singleShot(0, this, &Announcer::tell_waiting);
    }
}

QString Announcer::announced(const QWidget* source) const {
    for (const Channel& c : channels) {
        if (c.source == source) {
            return c.notification->text(QAccessible::Name);
        }
    }
    return {};
}

void Announcer::tell_waiting() {
    telling_scheduled = false;
    for (Channel& c : channels) {
        if (!c.waiting || !c.source) {
            continue;
        }
        c.waiting = false;
        const QString text =
            QAccessible::queryAccessibleInterface(c.source)->text(QAccessible::Name);
        // The request is used up, yet announced() keeps the earlier text.
        if (text.isEmpty()) {
            continue;
        }
        c.notification->set_text(text);
        // The name first, so that a reader that keeps names hears the new one.
        QAccessibleEvent name(c.notification, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        QAccessibleEvent shown(c.notification, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
        emit told(c.source, text);
    }
}
