#pragma once

#include <QPushButton>

// The push button that starts an upgrade; the main window gives it its text. Return and
// keypad Enter press it as Space does, and it shows its focus with a ring that is easy to
// see: focus_ring_width pixels of focusRingColor(), inset so that the button's face lies
// on both sides of it.
class InstallButton : public QPushButton {
    Q_OBJECT

public:
    explicit InstallButton(QWidget* parent = nullptr);

    static constexpr int focus_ring_width = 3;
    static constexpr int focus_ring_inset = 3; // from the button's edge to the ring
    static const QColor focus_ring_color;      // the ring's colour on a light face
    // The ring's colour on this button's face in its palette: focus_ring_color where it
    // stands out from the face by 3:1 at least, else black or white, whichever stands out more.
    QColor focusRingColor() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
