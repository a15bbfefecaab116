#pragma once

#include <QObject>

namespace embedder {

// Base of every controller: views connect to changed() and re-read the getters. A disposed
// notifier stays silent so late asynchronous completions cannot reach torn-down views.
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit ChangeNotifier(QObject* parent = nullptr);

    void notifyListeners();
    virtual void dispose();
    [[nodiscard]] bool isDisposed() const { return m_disposed; }

signals:
    void changed();

private:
    bool m_disposed = false;
};

} // namespace embedder
