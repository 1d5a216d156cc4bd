/*
 * Starts external programs detached. LaunchProgram converts a Windows-form path to a native one
 * and then picks one of three routes. A ".desktop" launcher is parsed by readDesktopEntry,
 * unescapeValue and splitExec and then run as its Exec line describes. An executable file is
 * started directly. Anything else that exists, or looks like a URL, is handed to xdg-open or "gio
 * open". ProgramFolder can be redirected through a mutex-guarded override, and the executor
 * helpers build their command lines on top of LaunchProgram.
 */
#include "jobmodel/launch.h"

#include "jobmodel/spooler.h"
#include "platform/paths.h"
#include "platform/specialfolders.h"
#include "support/foundation.h"
#include "support/regularfile.h"

#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

namespace cv {

namespace {

QMutex g_folderMutex;
QString g_folderOverride;

bool looksLikeWindowsPath(const QString& file)
{
    // A drive path needs an ASCII letter followed by a colon: "C:\x" qualifies, while "/tmp" and
    // "é:" do not.
    return file.size() >= 2 && file.at(1) == u':' && file.at(0).isLetter() && file.at(0).unicode() < 128;
}

// Unescapes a desktop-entry string value (\s, \n, \t, \r, \\).
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash as the last character has nothing to escape and is copied as it is.
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        // For example "\s" becomes a blank, "\\" a single backslash, and "\"" stays as "\"" so
        // that splitExec can still see the escaped quote.
        default: // "\\" and escapes the Exec rules handle later ("\"" etc.)
            if (n != u'\\')
                out += u'\\';
            out += n;
            break;
        }
    }
    return out;
}

struct ExecWord
{
    QString text;
    bool quoted = false; // field codes are not expanded inside quotes
};

// Splits an Exec line: words separated by blanks; double-quoted words may
// hold blanks, with \" \` \$ \\ as escapes inside.
bool splitExec(const QString& exec, QList<ExecWord>& words)
{
    words.clear();
    qsizetype i = 0;
    while (i < exec.size()) {
        while (i < exec.size() && exec.at(i).isSpace())
            ++i;
        if (i == exec.size())
            break;
        ExecWord w;
        // Only a quote at the start of a word opens a quoted word; a quote inside an unquoted word
        // is copied literally, backslashes included.
        if (exec.at(i) == u'"') {
            w.quoted = true;
            ++i;
            bool closed = false;
            while (i < exec.size()) {
                const QChar c = exec.at(i++);
                if (c == u'"') {
                    closed = true;
                    break;
                }
                // Inside quotes a backslash takes the next character literally, whatever it is, so
                // `"a\"b"` gives a"b.
                if (c == u'\\' && i < exec.size())
                    w.text += exec.at(i++);
                else
                    w.text += c;
            }
            // An unclosed quote rejects the whole line, as does a line of blanks only, through the
            // check for no words.
            if (!closed)
                return false;
        } else {
            while (i < exec.size() && !exec.at(i).isSpace())
                w.text += exec.at(i++);
        }
        words.append(w);
    }
    return !words.isEmpty();
}

struct DesktopEntry
{
    QString type;
    QString exec;
    QString path;
    QString url;
    QString name;
};

bool readDesktopEntry(const QString& nativeFile, DesktopEntry& entry)
{
    QByteArray bytes;
    if (!ReadRegularFile(nativeFile, SmallTextFileLimit, bytes))
        return false;
    const QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    bool inGroup = false;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Only keys inside the [Desktop Entry] group count; keys of other groups, such as
            // action groups, are ignored.
            inGroup = line == QLatin1StringView("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=", or with nothing before it, are skipped.
        if (!inGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = unescapeValue(line.mid(eq + 1).trimmed());
        // Keys are compared exactly, so a localized key like "Name[de]" is ignored, and a repeated
        // key keeps its last value.
        if (key == QLatin1StringView("Type"))
            entry.type = value;
        else if (key == QLatin1StringView("Exec"))
            entry.exec = value;
        else if (key == QLatin1StringView("Path"))
            entry.path = value;
        else if (key == QLatin1StringView("URL"))
            entry.url = value;
        else if (key == QLatin1StringView("Name"))
            entry.name = value;
    }
    return true;
}

bool openWithRegisteredProgram(const QString& target)
{
    // xdg-open is preferred and "gio open" is the fallback; with neither found, opening fails
    // without starting anything.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty())
        return QProcess::startDetached(xdgOpen, {target}, QString());
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (!gio.isEmpty())
        return QProcess::startDetached(gio, {QStringLiteral("open"), target}, QString());
    return false;
}

bool launchDesktopEntry(const QString& nativeFile, const QStringList& arguments)
{
    DesktopEntry entry;
    if (!readDesktopEntry(nativeFile, entry))
        return false;
    // A Link entry opens its URL; any type other than Link or Application is refused.
    if (entry.type == QLatin1StringView("Link"))
        return !entry.url.isEmpty() && openWithRegisteredProgram(entry.url);
    if (entry.type != QLatin1StringView("Application"))
        return false;
    QList<ExecWord> words;
    if (!splitExec(entry.exec, words))
        return false;

    QStringList argv;
    bool tookFiles = false;
    for (const ExecWord& w : std::as_const(words)) {
        if (w.quoted) {
            // No field codes inside quotes, but a literal "%" is still written "%%".
            argv.append(QString(w.text).replace(QLatin1StringView("%%"), QLatin1StringView("%")));
            continue;
        }
        // A field code standing alone is replaced by whole arguments.
        if (w.text == QLatin1StringView("%F") || w.text == QLatin1StringView("%U")) {
            argv.append(arguments);
            tookFiles = true;
            continue;
        }
        if (w.text == QLatin1StringView("%f") || w.text == QLatin1StringView("%u")) {
            // Only the first argument is used here, so "app %f" with a and b gives app a, and b is
            // dropped.
            if (!arguments.isEmpty())
                argv.append(arguments.first());
            tookFiles = true;
            continue;
        }
        QString word;
        for (qsizetype i = 0; i < w.text.size(); ++i) {
            const QChar c = w.text.at(i);
            if (c != u'%' || i + 1 == w.text.size()) {
                word += c;
                continue;
            }
            const QChar code = w.text.at(++i);
            if (code == u'%')
                word += u'%';
            else if (code == u'c')
                word += entry.name;
            else if (code == u'k')
                word += nativeFile;
            // other codes (%i, deprecated ones, files inside a word) drop out
        }
        if (!word.isEmpty())
            argv.append(word);
    }
    if (argv.isEmpty())
        return false;
    // When no file field code appears, the arguments go at the end, as they would for a plain
    // executable.
    if (!tookFiles)
        argv.append(arguments);
    const QString program = argv.takeFirst();
    // A bare program name is looked up on PATH; a name containing "/" is used as written.
    const QString resolved = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (resolved.isEmpty())
        return false;
    // The entry's Path key becomes the working folder; when it is empty, the current folder is
    // inherited.
    return QProcess::startDetached(resolved, argv, entry.path);
}

} // namespace

bool LaunchProgram(const QString& file, const QStringList& arguments)
{
    if (file.isEmpty())
        return false;
    const QString native = looksLikeWindowsPath(file) ? cv::platform::toNativePath(file) : file;
    const QFileInfo info(native);
    // The ".desktop" suffix is compared with exact case, and it must be a regular file.
    if (info.suffix() == QLatin1StringView("desktop") && info.isFile())
        return launchDesktopEntry(native, arguments);
    if (info.isFile() && info.isExecutable())
        return QProcess::startDetached(native, arguments, QString());
    // A path that does not exist is still opened when it contains "://"; otherwise the call fails
    // without starting anything.
    if (info.exists() || native.contains(QLatin1StringView("://")))
        return openWithRegisteredProgram(native);
    return false;
}

bool LaunchProgram(const QString& file, const QString& parameters)
{
    // The text is split with shell-like quoting, so "a \"b c\"" gives the two arguments a and b c.
    return LaunchProgram(file, QProcess::splitCommand(parameters));
}

QString ProgramFolder()
{
    {
        // The lock covers only the override, so the platform lookup runs outside the mutex.
        const QMutexLocker lock(&g_folderMutex);
        if (!g_folderOverride.isEmpty())
            return g_folderOverride;
    }
    return cv::platform::programFolderNative();
}

void SetProgramFolderOverride(const QString& nativeFolder)
{
    const QMutexLocker lock(&g_folderMutex);
    g_folderOverride = nativeFolder;
    // The trailing "/" lets callers append a program name directly, as ExecutorPath does.
    if (!g_folderOverride.isEmpty() && !g_folderOverride.endsWith(u'/'))
        g_folderOverride += u'/';
}

QString ExecutorPath()
{
    return ProgramFolder() + ExecutorProgramName;
}

bool LaunchExecutor(const QString& parameters)
{
    return LaunchProgram(ExecutorPath(), parameters);
}

bool StartSpooler(TFoundation& settings, int exitAction)
{
    // For example, 133 is greater than 5 and is stored as 5; values up to 5 are not stored at all.
    if (exitAction > 5)
        settings.WriteInteger(InfoSection, info::SpoolerExitAction, exitAction & 0x7F);
    return LaunchExecutor(execswitch::Spooler);
}

QString AdvisorQueryParameters(const QString& token, int category)
{
    return execswitch::AdvisorQuery + u' ' + token + u' ' + QString::number(category);
}

} // namespace cv
