#pragma once

#include "manager/services.h"

namespace cv::manager {

// The real desktop: sounds through the product's player, the desktop's
// beep, Qt's file dialogs, xdg-open and the freedesktop FileManager1
// interface on the session bus, the freedesktop trash.
class TDesktopServices final : public TManagerServices
{
public:
    void PlaySound(const QString& resourceName) override;
    void Beep() override;
    QString PickFolder(QWidget* parent, const QString& caption, const QString& startFolder) override;
    QStringList PickFiles(QWidget* parent, const QString& caption, const QString& startFolder) override;
    bool OpenDocument(const QString& path) override;
    bool ShowItem(const QString& path) override;
    bool ShowProperties(const QString& path) override;
    bool EditText(const QString& path) override;
    bool MoveToTrash(const QString& path) override;
    QString PickSaveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                         const QString& filter) override;
    QString PickOpenFile(QWidget* parent, const TOpenFileOptions& options) override;
};

// True for files that would run rather than open: executables and
// desktop launchers (native path).
bool RunsWhenOpened(const QString& nativePath);

} // namespace cv::manager
