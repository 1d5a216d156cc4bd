/*
 * Implements the manager's desktop services with Qt. Paths arrive in the program's Windows form
 * and are made native before any dialog or file call; native dialog results go back to Windows
 * form. Opening and editing refuse files that RunsWhenOpened reports as runnable. Showing an item
 * or its properties first asks a file manager on the session bus through callFileManager.
 */
#include "manager/desktopservices.h"

#include "platform/paths.h"
#include "ui/waveplayer.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

QString native(const QString& path)
{
    // A path that already starts with "/" counts as native and passes unchanged; anything else
    // goes through the platform conversion.
    if (path.startsWith(u'/'))
        return path;
    return platform::toNativePath(path);
}

QString windowsForm(const QString& nativePath)
{
    const QString w = platform::toWindowsPath(nativePath);
    // When the native path has no Windows form, the native path itself is returned, so a non-empty
    // input never comes back empty.
    return w.isEmpty() ? nativePath : w;
}

// org.freedesktop.FileManager1 with one URI; false when no file manager
// offers it. Sent without waiting for an answer.
bool callFileManager(const QString& method, const QString& nativePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = u"org.freedesktop.FileManager1"_s;
    // Without a connected bus or its interface there is nobody to ask, and the caller falls back
    // or fails.
    if (!bus.isConnected() || !bus.interface())
        return false;
    const auto registered = bus.interface()->isServiceRegistered(service);
    const auto activatable = bus.interface()->activatableServiceNames();
    // The call is sent only when the service is on the bus now or the bus can start it; a failed
    // query counts as not offered.
    if (!(registered.isValid() && registered.value()) &&
        !(activatable.isValid() && activatable.value().contains(service)))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, u"/org/freedesktop/FileManager1"_s, service, method);
    // The FileManager1 methods take a list of URIs and a startup id; the startup id is passed
    // empty.
    call << QStringList{QUrl::fromLocalFile(nativePath).toString()} << QString();
    // send only reports whether the message was queued, not whether a file manager acted on it.
    return bus.send(call);
}

} // namespace

bool RunsWhenOpened(const QString& nativePath)
{
    const QFileInfo info(nativePath);
    // A directory never counts as runnable.
    if (info.isDir())
        return false;
    // The executable bit or a ".desktop" suffix in any case settles it before the slower MIME
    // lookup.
    if (info.isExecutable() || nativePath.endsWith(u".desktop"_s, Qt::CaseInsensitive))
        return true;
    // The MIME check catches executables, launchers and shell scripts that lack the executable
    // bit.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    return type.inherits(u"application/x-executable"_s) || type.inherits(u"application/x-desktop"_s) ||
           type.inherits(u"application/x-shellscript"_s);
}

void TDesktopServices::PlaySound(const QString& resourceName)
{
    ui::DefaultWavePlayer().Play(resourceName);
}

void TDesktopServices::Beep()
{
    QApplication::beep();
}

QString TDesktopServices::PickFolder(QWidget* parent, const QString& caption, const QString& startFolder)
{
    const QString chosen = QFileDialog::getExistingDirectory(parent, caption, native(startFolder));
    if (chosen.isEmpty())
        return {};
    QString w = windowsForm(chosen);
    // A trailing backslash marks the result as a folder, so "C:\Daten" becomes "C:\Daten\". A
    // native "/home/x" without a Windows form gets nothing appended.
    if (!w.endsWith(u'\\') && !w.startsWith(u'/'))
        w += u'\\';
    return w;
}

QStringList TDesktopServices::PickFiles(QWidget* parent, const QString& caption, const QString& startFolder)
{
    QStringList result;
    for (const QString& file : QFileDialog::getOpenFileNames(parent, caption, native(startFolder)))
        result.append(windowsForm(file));
    return result;
}

bool TDesktopServices::OpenDocument(const QString& path)
{
    const QString file = native(path);
    // Runnable files are refused, so opening a document never starts a program.
    if (file.isEmpty() || !QFileInfo::exists(file) || RunsWhenOpened(file))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

bool TDesktopServices::ShowItem(const QString& path)
{
    const QString file = native(path);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    // Without ShowItems the fallback opens the folder itself, or the file's containing folder,
    // with no highlighting of the file.
    if (callFileManager(u"ShowItems"_s, file))
        return true;
    const QFileInfo info(file);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.isDir() ? file : info.absolutePath()));
}

bool TDesktopServices::ShowProperties(const QString& path)
{
    const QString file = native(path);
    if (file.isEmpty() || !QFileInfo::exists(file))
        return false;
    // There is no fallback here: without a file manager this returns false.
    return callFileManager(u"ShowItemProperties"_s, file);
}

bool TDesktopServices::EditText(const QString& path)
{
    // The user's program for the file's type; only text files, so that
    // nothing runs.
    const QString file = native(path);
    if (file.isEmpty() || !QFileInfo::exists(file) || RunsWhenOpened(file))
        return false;
    // Only text/plain and its subtypes pass, so a PDF is refused even though it would not run.
    if (!QMimeDatabase().mimeTypeForFile(file).inherits(u"text/plain"_s))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

bool TDesktopServices::MoveToTrash(const QString& path)
{
    const QString file = native(path);
    return !file.isEmpty() && QFile::moveToTrash(file);
}

QString TDesktopServices::PickSaveFile(QWidget* parent, const QString& caption, const QString& proposedPath,
                                      const QString& filter)
{
    QFileDialog dialog(parent, caption, native(proposedPath), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The suffix of the proposed name becomes the default, so typing "plan" for a proposed "x.pdf"
    // saves "plan.pdf".
    dialog.setDefaultSuffix(QFileInfo(proposedPath).suffix());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return windowsForm(dialog.selectedFiles().constFirst());
}

QString TDesktopServices::PickOpenFile(QWidget* parent, const TOpenFileOptions& options)
{
    QFileDialog dialog(parent, options.caption, native(options.startFolder), options.filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (!options.sidebar.isEmpty()) {
        // Only Qt's own dialog takes a sidebar.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        QList<QUrl> places;
        for (const QString& folder : options.sidebar)
            places.append(QUrl::fromLocalFile(native(folder)));
        dialog.setSidebarUrls(places);
    }
    if (!options.fileName.isEmpty())
        dialog.selectFile(options.fileName);
    // Cancelling, or accepting with no selection, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return windowsForm(dialog.selectedFiles().constFirst());
}

} // namespace cv::manager
