#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace cv::manager {

// What pages need from the desktop, behind one interface so that tests put
// recording fakes in its place. Paths are in Windows form.
class TManagerServices
{
public:
    virtual ~TManagerServices() = default;

    // A named sound of the product ("WAVE_RUN", ...); never blocks.
    virtual void PlaySound(const QString& resourceName) = 0;
    virtual void Beep() = 0;

    // Folder picker; empty when cancelled.
    virtual QString PickFolder(QWidget* parent, const QString& caption, const QString& startFolder) = 0;
    // Several files; empty when cancelled.
    virtual QStringList PickFiles(QWidget* parent, const QString& caption, const QString& startFolder) = 0;

    // Opens a document with the user's program; refuses executables and
    // desktop launchers, which would run instead of opening.
    virtual bool OpenDocument(const QString& path) = 0;
    // The file manager shows the item selected (its folder when the file
    // manager offers no selection).
    virtual bool ShowItem(const QString& path) = 0;
    // The file manager's properties of the item, where it offers them.
    virtual bool ShowProperties(const QString& path) = 0;
    // A plain-text file in the user's text editor.
    virtual bool EditText(const QString& path) = 0;
    // Into the desktop trash.
    virtual bool MoveToTrash(const QString& path) = 0;
    // Save dialog proposing `proposedPath` with a filter like "HTML-Dokumente
    // (*.html)"; the chosen path, empty when cancelled.
    virtual QString PickSaveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                                 const QString& filter) = 0;

    // Open dialog for one existing file: the folder it opens in, the name it
    // proposes, a filter like "Wiederherstellungsindex (*.egg)" and the
    // folders of its sidebar (all Windows form).
    struct TOpenFileOptions
    {
        QString caption;
        QString startFolder;
        QString fileName;
        QString filter;
        QStringList sidebar;
    };
    // The chosen file, empty when cancelled. Services without a dialog of
    // their own fall back to PickFiles.
    virtual QString PickOpenFile(QWidget* parent, const TOpenFileOptions& options)
    {
        return PickFiles(parent, options.caption, options.startFolder).value(0);
    }
};

} // namespace cv::manager
