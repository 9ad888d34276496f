#pragma once

// The window's own accessible interfaces, made by the factory that
// install_accessible_interfaces() puts in place for Qt.

#include <QAccessible>
#include <QAccessibleWidget>

class MainWindow;
class QLabel;
class QProgressBar;

// Lets Qt make the interfaces below; once per process, before the first window is built.
void install_accessible_interfaces();

// Gives a label the role a screen reader sees, e.g. QAccessible::StatusBar; to be set before
// the label is shown, when Qt makes its interface.
void set_accessible_role(QLabel* label, QAccessible::Role role);

// The main window: its children in the order the window reads (MainWindow::readingOrder),
// without the empty central widget and the drawn circles; a point hits the topmost child
// that shows there.
class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(MainWindow* window);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QWidgetList children() const;
    MainWindow* main_window() const;
};

// A label with a role of its own: named with the text as it shows (markup taken out),
// and not showing while it has no text.
class RoleLabelAccessible : public QAccessibleWidget {
public:
    RoleLabelAccessible(QLabel* label, QAccessible::Role role);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;

private:
    QLabel* label() const;
};

// The progress bar: its name and its value text are the text the bar shows ("Writing 42%",
// "Done. Disconnect USB cable.").
class ProgressBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarAccessible(QProgressBar* bar);

    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {} // the bar is not set from outside
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    QProgressBar* bar() const;
};
