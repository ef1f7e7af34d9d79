// The warnings and errors Qt reports through its message handler while a test runs, QML's own among them (a
// binding loop is told there, not through the engine's warnings).
#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

namespace vidav::testing {

/// Hears Qt's warnings from its making to its end, passing each on to the handler before it; one at a time.
class QtWarningLog {
public:
    QtWarningLog() {
        std::lock_guard lock(mutex());
        heard().clear();
        previous() = qInstallMessageHandler(&QtWarningLog::hear);
    }
    ~QtWarningLog() { qInstallMessageHandler(previous()); }
    QtWarningLog(const QtWarningLog&) = delete;
    QtWarningLog& operator=(const QtWarningLog&) = delete;

    /// What was heard, oldest first.
    std::vector<std::string> said() const {
        std::lock_guard lock(mutex());
        return heard();
    }

private:
    // Qt may report from its render thread too.
    static void hear(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
            std::lock_guard lock(mutex());
            heard().push_back(message.toStdString());
        }
        if (previous())
            previous()(type, context, message);
    }
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::vector<std::string>& heard() {
        static std::vector<std::string> instance;
        return instance;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler instance = nullptr;
        return instance;
    }
};

} // namespace vidav::testing
