#pragma once

#include <QPushButton>

// The push button that starts an upgrade; the main window gives it its text.
class InstallButton : public QPushButton {
    Q_OBJECT

public:
    explicit InstallButton(QWidget* parent = nullptr);
};
