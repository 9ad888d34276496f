/*
 * Adds a condition to Qt's signal transition.
 */
#include "guarded_transition.h"

#include <utility>

GuardedTransition::GuardedTransition(const QObject* sender, const char* signal, Guard guard)
    : QSignalTransition(sender, signal), guard(std::move(guard)) {}

bool GuardedTransition::eventTest(QEvent* event) {
    // An empty guard blocks the transition; calling it would throw std::bad_function_call.
    return QSignalTransition::eventTest(event) && guard && guard();
}
