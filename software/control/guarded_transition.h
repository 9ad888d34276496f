#pragma once

#include <QSignalTransition>
#include <functional>

// A signal transition that is taken only when its guard holds as well. The guard is asked
// only for events of the transition's own signal.
class GuardedTransition : public QSignalTransition {
public:
    using Guard = std::function<bool()>;

    GuardedTransition(const QObject* sender, const char* signal, Guard guard);

    Guard guard;

protected:
    bool eventTest(QEvent* event) override;
};
