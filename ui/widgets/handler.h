#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <utility>

namespace tavel::ui {

// Runs an event handler; an exception that leaves it is shown in an error box
// and goes no further, so none crosses Qt's event loop.
void RunHandler(const std::function<void()>& handler);
void ShowException(const std::string& message);

// Connects a widget's signal to a handler run through RunHandler; the
// connection ends with `context`.
template <class Sender, class Signal>
void OnSignal(Sender* sender, Signal signal, QObject* context, std::function<void()> handler) {
  QObject::connect(sender, signal, context, [handler = std::move(handler)] { RunHandler(handler); });
}

}  // namespace tavel::ui
