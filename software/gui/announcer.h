#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

class AnnouncementAccessible;

// Tells a screen reader a text the moment it appears, without moving the focus. Qt 5 has
// no announcement event, and its AT-SPI bridge drops QAccessible::Alert; a screen reader
// does speak an object of the notification role that starts showing. So each widget that
// announces owns one such object (not on screen, not among the window's children), named
// with the text and shown again for every new text.
//
// Texts of one widget that follow each other in one pass of the event loop are one
// announcement: only the last is told (a unit is connected and its revision read at once).
class Announcer : public QObject {
    Q_OBJECT

public:
    // The announcer of the source's window, made on first use.
    static Announcer* of(QWidget* source);

    // Tells what source shows, its accessible name, once the current events are handled;
    // a source whose name is empty by then tells nothing.
    void announce(QWidget* source);

    // What source has announced last; empty when nothing.
    QString announced(const QWidget* source) const;

signals:
    // A text was told for source.
    void told(QWidget* source, const QString& text);

private:
    explicit Announcer(QWidget* window);
    ~Announcer() override;
    void tell_waiting();

    struct Channel {
        QPointer<QWidget> source;
        AnnouncementAccessible* notification = nullptr; // owned by Qt's registry
        bool waiting = false;
    };
    Channel& channel(QWidget* source);
    std::vector<Channel> channels;
    bool telling_scheduled = false;
};
