#pragma once

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace cv::tray {
class TJobMonitor;
}

namespace cvtray {

// The icon in a status-notifier tray: next run, last result and commands.
class TTrayIcon final : public QObject
{
    Q_OBJECT
public:
    TTrayIcon(cv::tray::TJobMonitor& monitor, const QString& dataFolder, QObject* parent = nullptr);
    ~TTrayIcon() override;

private:
    void refresh();

    cv::tray::TJobMonitor& m_monitor;
    QString m_dataFolder;
    QMenu* m_menu = nullptr;
    QSystemTrayIcon* m_icon = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
};

} // namespace cvtray
