#pragma once
// Answers modal dialogs from a timer, since exec() blocks the test's own code.
#include <QApplication>
#include <QTimer>

#include <functional>

namespace qvtest {

// Runs `answer` on the first modal widget of the given type that shows up.
template <typename Modal>
QTimer *answerModal(std::function<void(Modal *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto *modal = qobject_cast<Modal *>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
    return timer;
}

} // namespace qvtest
