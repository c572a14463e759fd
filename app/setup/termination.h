// The operating system asking the program to end (kill, Ctrl+C, a session
// ending): the program then ends through its own path, so its log says why.
#pragma once

#include <QString>
#include <functional>

class QObject;

namespace app {

// `handler` runs on the thread of `context` (the user-interface thread), with
// the reason in words, each time such a request arrives.
void onTerminationRequest(QObject* context, std::function<void(const QString& why)> handler);

}  // namespace app
