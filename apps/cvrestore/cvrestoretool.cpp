/*
 * Implements a restore command line. run() parses the options, checks that a known command was
 * given, opens the settings through Setup and dispatches to one command: listing the archive
 * index, listing archives holding a file, searching a medium, listing an archive's files,
 * restoring or verifying. Results go to standard output as tab-separated lines, with names passed
 * through SanitizeProtocolText; notices, prompts and the progress line go to standard error.
 * Questions use terminal prompts when standard input is a terminal and CORVANE_ANSWERS is unset,
 * and the shared message display otherwise. SIGINT and SIGTERM cancel a restore through g_session
 * or stop a verify through g_interrupted.
 */
#include "apps/cvrestore/cvrestoretool.h"

#include "platform/paths.h"
#include "records/protocolformat.h"
#include "restore/archivelist.h"
#include "restore/discrestoremedium.h"
#include "restore/ftprestoremedium.h"
#include "restore/mediumsearch.h"
#include "restore/restoremedium.h"
#include "restore/restoresession.h"
#include "restore/restoreverify.h"
#include "support/foundation.h"
#include "support/installation.h"
#include "support/messagedisplay.h"
#include "support/regularfile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace cv;

namespace cvrestore {

namespace {

// One function-local stream per channel, so every function writes through the same buffer; callers
// flush where the order against the other channel matters.
QTextStream& out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream& err()
{
    static QTextStream s(stderr);
    return s;
}

// Checked on every call, unlike terminalErr.
bool terminalIn()
{
    return ::isatty(STDIN_FILENO) == 1;
}

// Asked once: the progress line asks per file.
bool terminalErr()
{
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    return terminal;
}

// Echo is switched off only when masked is set, standard input is a terminal and tcgetattr
// succeeds; the saved settings are put back after the read. The newline goes to standard error
// because the typed Enter was not echoed. If tcgetattr fails, the line is read with echo on.
QString readLine(bool masked)
{
    termios old{};
    const bool hide = masked && terminalIn() && ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (hide) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (hide) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
        err() << Qt::endl;
    }
    return line;
}

// Messages on a terminal: notices to standard error, questions answered on
// standard input. Without a terminal (or with CORVANE_ANSWERS) the
// product's answered message box takes over.
class TTerminalMessages final : public TMessageDisplay
{
public:
    void ShowMessageBox(const QString& text) override { err() << text << Qt::endl; }
    // Only j, ja or y in any case mean yes; an empty line means no.
    bool AskYesNo(const QString& text) override
    {
        err() << text << u" [j/N] "_s << Qt::flush;
        const QString a = readLine(false).trimmed().toLower();
        return a == u"j"_s || a == u"ja"_s || a == u"y"_s;
    }
    bool AskOkCancel(const QString& text) override
    {
        err() << text << u" [OK/abbrechen] "_s << Qt::flush;
        const QString a = readLine(false).trimmed().toLower();
        // Here an empty line means OK.
        return a.isEmpty() || a == u"ok"_s || a == u"o"_s;
    }
    // The timed variants ignore their timeout and wait for input.
    void ShowMessageTimed(const QString& text, int) override { ShowMessageBox(text); }
    bool AskYesNoTimed(const QString& text, int) override { return AskYesNo(text); }
    // Without a terminal nothing is read and false is returned, and an empty answer also counts as
    // none. The two unnamed string arguments are ignored.
    bool AskText(const QString& prompt, const QString&, const QString&, bool masked, QString& result) override
    {
        err() << prompt << u": "_s << Qt::flush;
        if (!terminalIn())
            return false;
        result = readLine(masked);
        return !result.isEmpty();
    }
};

TMessageDisplay& messages()
{
    static TTerminalMessages terminal;
    if (terminalIn() && !qEnvironmentVariableIsSet("CORVANE_ANSWERS"))
        return terminal;
    return MessageDisplay();
}

// Progress on a terminal: one line rewritten in place.
class TTerminalProgress final : public TRestoreProgress
{
public:
    // Paths over 60 characters keep their last 59 behind an ellipsis, so the name stays 60 wide.
    // "\r\x1b[K" returns to the line start and clears it before the rewrite. When standard error
    // is no terminal nothing is drawn and m_shown stays false.
    void Step(int done, int total, const QString& path) override
    {
        if (!terminalErr())
            return;
        QString name = path;
        if (name.size() > 60)
            name = u"…"_s + name.right(59);
        err() << u"\r\x1b[K["_s << done << u'/' << total << u"] "_s << name << Qt::flush;
        m_shown = true;
    }
    // Clears only a line that Step drew, so output that is not a terminal gets no control
    // sequences.
    void Finish()
    {
        if (m_shown)
            err() << u"\r\x1b[K"_s << Qt::flush;
        m_shown = false;
    }
    bool TakeResult(const TRestoreResult& result) override;

private:
    bool m_shown = false;
};

// Points at the restore session only while StartRestore runs, so a signal at another time cancels
// nothing; g_interrupted is read by the verify callback.
TRestoreSession* g_session = nullptr;
volatile std::sig_atomic_t g_interrupted = 0;

void onSignal(int)
{
    g_interrupted = 1;
    if (g_session)
        g_session->Cancel();
}

// An archive given as a folder or its "Restore.egg", in Windows form or
// native; the result is the archive folder in Windows form with "\".
QString archiveFolderOf(const QString& argument)
{
    QString a = argument;
    // Windows form starts with its drive letter (or "@:" for FTP); anything
    // else is a native path, a relative one taken from the working folder.
    const QChar drive = a.isEmpty() ? QChar() : a.at(0);
    // e.g. "T:\Backups\Job" and "@:\Job" are taken as they are; "/srv/b/Job/Restore.egg" loses its
    // file name and becomes the Windows form of its absolute folder.
    const bool windowsForm =
        a.size() >= 2 && a.at(1) == u':' && (drive == u'@' || (drive.isLetter() && drive.unicode() < 128));
    if (!windowsForm) {
        const QFileInfo info(a);
        if (info.isFile() && info.fileName() == RestoreHeaderName)
            a = info.absolutePath();
        a = platform::toWindowsPath(QFileInfo(a).absoluteFilePath());
        // An empty conversion gives an empty result, which openSession refuses as shorter than 4
        // characters.
        if (a.isEmpty())
            return {};
    }
    a.replace(u'/', u'\\');
    // e.g. "T:/B/Job/Restore.egg" becomes "T:\B\Job\Restore.egg" and then "T:\B\Job\"; only the
    // name is chopped, so the separator stays.
    if (a.endsWith(u'\\' + RestoreHeaderName))
        a.chop(RestoreHeaderName.size());
    if (!a.endsWith(u'\\'))
        a += u'\\';
    return a;
}

QString formatName(int format)
{
    static const char16_t* const names[] = {u"ZIP-Archiv",
                                            u"Dateiordner",
                                            u"ZIP-Tree-Archiv",
                                            u"ZIP-Archiv (verschlüsselt)",
                                            u"Dateiordner (verschlüsselt)",
                                            u"ZIP-Tree-Archiv (verschlüsselt)"};
    // Formats 1 to 6 have names, and 4 to 6 are the ones checkPassword asks a password for; any
    // other value prints as its number.
    return format >= 1 && format <= 6 ? QString::fromUtf16(names[format - 1]) : QString::number(format);
}

// Names come from archives and servers: a line break or tab in one must not
// tear or shift a result line. Controls are written as the protocol writes them.
QString field(const QString& text)
{
    return SanitizeProtocolText(text);
}

// Printed as they come: a restore of many files does not hold one line
// per file until the end.
bool TTerminalProgress::TakeResult(const TRestoreResult& r)
{
    // Each target gives one line: "ok\tTARGET" or "Fehler\tTARGET\tERROR". The progress line is
    // cleared first, and the line flushed, only when standard output is a terminal, since only
    // then do both share a screen.
    static const bool terminalOut = ::isatty(STDOUT_FILENO) == 1;
    if (terminalOut)
        Finish(); // the progress line on the same screen goes first
    if (r.error.isEmpty())
        out() << u"ok\t"_s << field(r.target) << u'\n';
    else
        out() << u"Fehler\t"_s << field(r.target) << u'\t' << field(r.error) << u'\n';
    if (terminalOut)
        out().flush();
    return true;
}

void printRows(const QList<TArchiveRow>& rows)
{
    // A "# GROUP" header is printed whenever a row's age group differs from the previous row's, so
    // rows of one group share a header only when adjacent. Rows with an invalid date print "-".
    const QDate today = QDate::currentDate();
    QString group;
    for (const TArchiveRow& r : rows) {
        const QString g = AgeGroupText(r.date.date(), today);
        if (g != group) {
            out() << u"# "_s << g << u'\n';
            group = g;
        }
        out() << (r.date.isValid() ? r.date.toString(u"yyyy-MM-dd hh:mm"_s) : u"-"_s) << u'\t'
              << field(r.jobName) << u'\t' << field(r.mediaName) << u'\t' << formatName(r.format) << u'\t'
              << field(r.displayFolder()) << u'\n';
    }
    out() << rows.size() << u" Element(e)"_s << Qt::endl;
}

// Never the command line only: a file, the environment or the terminal.
bool passwordFrom(const QCommandLineParser& p, QString* password)
{
    // Sources are tried in order: --password-file, CORVANE_PASSWORD, then --ask-password; trailing
    // CR/LF from the file are dropped. Returns false only for an unreadable file. With no source
    // the password is left as it was, which checkPassword treats as nothing given.
    if (p.isSet(u"password-file"_s)) {
        QByteArray bytes;
        const FileReadResult read = ReadRegularFile(p.value(u"password-file"_s), SmallTextFileLimit, bytes);
        if (!read) {
            err() << u"Kennwortdatei kann nicht gelesen werden: "_s << read.message << Qt::endl;
            return false;
        }
        QString text = QString::fromUtf8(bytes);
        while (text.endsWith(u'\n') || text.endsWith(u'\r'))
            text.chop(1);
        *password = text;
    } else if (qEnvironmentVariableIsSet("CORVANE_PASSWORD")) {
        *password = qEnvironmentVariable("CORVANE_PASSWORD");
    } else if (p.isSet(u"ask-password"_s)) {
        err() << u"Bitte geben Sie das Kennwort zur Entschlüsselung ein: "_s << Qt::flush;
        *password = readLine(true);
    }
    return true;
}

// The settings the commands read. A store that cannot be opened is
// reported, never replaced: the commands would otherwise work on defaults
// and, say, list an empty index.
struct Setup
{
    TFoundation settings;
    TRestoreEnvironment env;
    StoreError storeError;
    // env is filled only when the store opens; otherwise storeError holds the reason, ok() is
    // false and run() stops before any command.
    Setup()
    {
        ConfigureFoundation(settings);
        if (settings.Open(&storeError))
            env = TRestoreEnvironment::FromSettings(settings);
    }
    bool ok() const { return !storeError.isError(); }
};

int listIndex(Setup& s, const QCommandLineParser& p)
{
    // The job and media options are passed as name prefixes; unset ones are empty strings.
    printRows(ListIndexArchives(s.env.indexPath(), {p.value(u"job"_s), p.value(u"media"_s)}));
    return ExitOk;
}

int listFileArchives(Setup& s, const QCommandLineParser& p)
{
    QString path = p.value(u"file-archives"_s);
    // A native absolute path is turned into Windows form; anything else is passed as given. Any
    // status but Ok exits with ExitNoArchive and prints no rows.
    if (path.startsWith(u'/'))
        path = platform::toWindowsPath(path);
    QList<TArchiveRow> rows;
    const TFileArchivesStatus st =
        ListArchivesOfFile(s.env.archivesFolder(), s.env.indexPath(), path, messages(), &rows);
    if (st != TFileArchivesStatus::Ok)
        return ExitNoArchive;
    printRows(rows);
    return ExitOk;
}

// "@" searches every FTP set, "@2" set 2 only; a letter one drive.
int search(Setup& s, const QCommandLineParser& p)
{
    const QString medium = p.value(u"search"_s);
    // "@" alone gives 0, meaning any set; otherwise the rest must parse as an integer. At least
    // one configured FTP set must match, e.g. "@2" with only set 1 configured is a usage error.
    if (medium.startsWith(u'@')) {
        const QString number = medium.mid(1);
        bool numberOk = number.isEmpty();
        const int wanted = numberOk ? 0 : number.toInt(&numberOk);
        if (!numberOk) {
            err() << u"Nummer eines FTP-Mediums erwartet (@1 … @5)"_s << Qt::endl;
            return ExitUsage;
        }
        const bool any = std::any_of(s.env.ftpSets.cbegin(), s.env.ftpSets.cend(), [wanted](const auto& set) {
            return wanted == 0 || set.number == wanted;
        });
        if (!any) {
            err() << u"Kein FTP-Medium eingerichtet"_s << Qt::endl;
            return ExitUsage;
        }
    } else if (medium.isEmpty() || !medium.at(0).isLetter()) {
        err() << u"Laufwerksbuchstabe erwartet"_s << Qt::endl;
        return ExitUsage;
    }
    const TMediumSearch r = SearchMedium(medium, p.value(u"folder"_s), s.env, messages());
    for (const QString& link : r.deletedLinks)
        err() << u"Verwaister Wiederherstellungsverweis gelöscht: "_s << link << Qt::endl;
    for (const QString& name : r.refusedNames)
        err() << u"Unzulässiger Name in der Serverliste übergangen: "_s << name << Qt::endl;
    // An unreached drive ends without a listing. For FTP the rows found are still printed, but the
    // exit code still reports the medium as unreached.
    if (!r.reached && !medium.startsWith(u'@'))
        return ExitNoArchive;
    printRows(r.rows);
    return r.reached ? ExitOk : ExitNoArchive;
}

// "*" and "?" match any characters, "\" included; the whole path must match.
QRegularExpression wildcard(const QString& pattern)
{
    // Every character other than * and ? is escaped, and anchoredPattern makes the match cover the
    // whole path, e.g. "*.doc" matches "C:\Docs\a.doc" but not "C:\Docs\a.docx".
    QString re;
    for (QChar c : pattern) {
        if (c == u'*')
            re += u".*"_s;
        else if (c == u'?')
            re += u'.';
        else
            re += QRegularExpression::escape(QString(c));
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(re));
}

// Opens the archive of the first positional argument.
bool openSession(TRestoreSession& session, const QCommandLineParser& p, const QString& single = {})
{
    const QString folder = archiveFolderOf(p.positionalArguments().value(0));
    // A result under 4 characters, such as a bare "T:\", is refused before the session is touched;
    // any open status but Ok is a failure.
    if (folder.size() < 4) {
        err() << u"Archivordner oder Restore.egg erwartet"_s << Qt::endl;
        return false;
    }
    return session.OpenArchive(folder, single) == TOpenStatus::Ok;
}

int listFiles(Setup& s, const QCommandLineParser& p)
{
    TRestoreSession session(s.env, messages());
    if (!openSession(session, p))
        return ExitNoArchive;
    const TRestoreHeader& h = session.Header();
    // A title line, then one line per entry with its refusal reason after a TAB when it has one,
    // then the count.
    out() << session.Title() << u" auf Medium '"_s << h.mediaName << u"' ("_s << formatName(h.format)
          << u", "_s << h.date.toString(u"yyyy-MM-dd hh:mm:ss"_s) << u')' << Qt::endl;
    for (const TRestoreEntry& e : session.Entries())
        out() << field(e.displayPath) << (e.refusal.isEmpty() ? QString() : u"\t"_s + field(e.refusal))
              << u'\n';
    out() << session.Entries().size() << u" archivierte Datei(en)"_s << Qt::endl;
    return ExitOk;
}

bool checkPassword(TRestoreSession& session, const QCommandLineParser& p, const TRestoreEnvironment& env,
                   QString* password)
{
    const int format = session.Header().format;
    // Only formats 4 to 6 need a password; for the others it stays empty.
    if (format != 4 && format != 5 && format != 6)
        return true;
    if (!passwordFrom(p, password))
        return false;
    // An empty password falls back to the stored one, and the user is asked only if that does not
    // validate and standard input is a terminal. A mismatch after that shows the message and
    // fails, which callers turn into ExitNoArchive.
    if (password->isEmpty()) {
        *password = env.storedPassword;
        // Nothing given and the stored one does not fit: ask on a terminal.
        if (!TRestoreSession::PasswordMatches(*password, session.Header().validation) && terminalIn()) {
            err() << u"Bitte geben Sie das Kennwort zur Entschlüsselung ein: "_s << Qt::flush;
            *password = readLine(true);
        }
    }
    if (!TRestoreSession::PasswordMatches(*password, session.Header().validation)) {
        messages().ShowMessageBox(u"Das eingegebene Kennwort entspricht nicht dem Kennwort, das bei der "
                                  "Datenverschlüsselung verwendet wurde."_s);
        return false;
    }
    return true;
}

int restore(Setup& s, const QCommandLineParser& p)
{
    // A file named as the target folder would fail every file alone.
    if (p.isSet(u"to"_s)) {
        const QFileInfo to(p.value(u"to"_s));
        if (to.exists() && !to.isDir()) {
            err() << u"Das Ziel ist kein Ordner: "_s << field(to.absoluteFilePath()) << Qt::endl;
            return ExitUsage;
        }
    }
    // --single is passed to OpenArchive and turns off pattern selection.
    const QString single = p.value(u"single"_s);
    TRestoreSession session(s.env, messages());
    if (!openSession(session, p, single))
        return ExitNoArchive;
    QString password;
    if (!checkPassword(session, p, s.env, &password))
        return ExitNoArchive;

    // Patterns select by display path ("*" and "?" also across "\").
    const QStringList patterns = p.positionalArguments().mid(1);
    // Each entry is selected when any pattern matches its display path and deselected otherwise,
    // so patterns replace the initial selection.
    if (single.isEmpty() && !patterns.isEmpty()) {
        QList<QRegularExpression> res;
        for (const QString& pat : patterns)
            res.append(wildcard(pat));
        for (int i = 0; i < session.Entries().size(); ++i) {
            bool hit = false;
            for (const QRegularExpression& re : std::as_const(res))
                hit = hit || re.match(session.Entries().at(i).displayPath).hasMatch();
            session.SetSelected(i, hit);
        }
        if (session.SelectedCount() == 0) {
            err() << u"Keine Datei ausgewählt"_s << Qt::endl;
            return ExitUsage;
        }
    }

    TRestoreOptions o;
    o.password = password;
    o.quiet = true;
    // --to wins over --desktop and is made absolute from the working folder. --desktop puts a
    // single file on the desktop itself and a selection into a desktop folder; with neither, the
    // session's default place is used.
    if (p.isSet(u"to"_s)) {
        QString to = p.value(u"to"_s);
        if (!to.startsWith(u'/'))
            to = QFileInfo(to).absoluteFilePath();
        o.place = TRestorePlace::Folder;
        o.folder = to;
    } else if (!single.isEmpty() && p.isSet(u"desktop"_s)) {
        o.place = TRestorePlace::Desktop;
    } else if (p.isSet(u"desktop"_s)) {
        o.place = TRestorePlace::DesktopFolder;
    }
    o.onlyMissing = p.isSet(u"only-missing"_s);
    o.confirm = p.isSet(u"confirm"_s);

    TTerminalProgress progress;
    // Set only around StartRestore, so the handlers installed next reach the session only while it
    // runs.
    g_session = &session;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    const TRestoreRun run = session.StartRestore(o, &progress);
    g_session = nullptr;
    // Clears the progress line before the summary is printed.
    progress.Finish();

    out() << run.restored << u" Datei(en) wiederhergestellt, "_s << run.failed << u" fehlgeschlagen, "_s
          << run.skipped << u" übersprungen"_s << Qt::endl;
    if (run.status == TRestoreStatus::Cancelled)
        err() << u"Wiederherstellung abgebrochen"_s << Qt::endl;
    // Cancelled after files were handled: a partial restore, not a refusal.
    if (run.status != TRestoreStatus::Done)
        return run.status == TRestoreStatus::Cancelled && (run.failed > 0 || run.restored > 0)
                   ? ExitFaults
                   : ExitNoArchive;
    // A finished run with any failed file, e.g. 10 restored and 1 failed, gives ExitFaults.
    return run.failed > 0 ? ExitFaults : ExitOk;
}

int verify(Setup& s, const QCommandLineParser& p)
{
    TRestoreSession session(s.env, messages());
    if (!openSession(session, p))
        return ExitNoArchive;
    QString password;
    if (!checkPassword(session, p, s.env, &password))
        return ExitNoArchive;
    const bool tty = terminalErr();
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The callback prints each checked file as it comes and returns false once a signal has set
    // g_interrupted, asking VerifyArchive to stop; the counts reached are still printed.
    const TVerifySummary sum = VerifyArchive(
        session, password, p.isSet(u"compare"_s), [tty](const TVerifyLine& l, int done, int total) {
            if (tty)
                err() << u"\r\x1b[K["_s << done << u'/' << total << u']' << Qt::flush;
            out() << VerifyStateWord(l.state) << u'\t' << field(l.displayPath);
            if (!l.detail.isEmpty())
                out() << u'\t' << field(l.detail);
            out() << Qt::endl;
            return g_interrupted == 0;
        });
    if (tty)
        err() << u"\r\x1b[K"_s << Qt::flush;
    if (sum.cancelled)
        err() << u"Prüfung abgebrochen"_s << Qt::endl;
    out() << sum.ok << u" ok, "_s << sum.changed << u" geändert, "_s << sum.missing << u" fehlend, "_s
          << sum.damaged << u" beschädigt"_s << Qt::endl;
    return sum.passed() ? ExitOk : ExitFaults;
}

} // namespace

int run(const QStringList& arguments)
{
    QCommandLineParser p;
    p.setApplicationDescription(
        u"Wiederherstellung und Prüfung von Datensicherungen (Corvane Backup v5).\n"
        "Ein Archiv wird als Archivordner (T:\\Backups\\Job\\ oder nativer Pfad) oder als Pfad seiner "
        "Restore.egg angegeben."_s);
    p.addHelpOption();
    p.addOptions({
        {u"list"_s, u"Archivindex auflisten."_s},
        {u"job"_s, u"Nur Aufträge, deren Name so beginnt (mit --list)."_s, u"text"_s},
        {u"media"_s, u"Nur Medien, deren Name so beginnt (mit --list)."_s, u"text"_s},
        {u"file-archives"_s, u"Archive auflisten, die eine Version der Datei enthalten."_s, u"pfad"_s},
        {u"search"_s,
         u"Wiederherstellungsverweise auf einem Laufwerk suchen (@ oder @N: auf den FTP-Medien)."_s,
         u"laufwerk"_s},
        {u"folder"_s, u"Nur in diesem Ordner des Laufwerks suchen (mit --search)."_s, u"ordner"_s},
        {u"files"_s, u"Dateien eines Archivs auflisten: cvrestore --files ARCHIV"_s},
        {u"restore"_s, u"Dateien wiederherstellen: cvrestore --restore ARCHIV [MUSTER...]"_s},
        {u"single"_s, u"Nur diese eine Datei wiederherstellen (mit --restore)."_s, u"pfad"_s},
        {u"to"_s, u"In diesen Ordner wiederherstellen statt an den gesicherten Ort."_s, u"ordner"_s},
        {u"desktop"_s, u"Auf dem Desktop wiederherstellen."_s},
        {u"only-missing"_s, u"Nur gelöschte bzw. nicht vorhandene Dateien wiederherstellen."_s},
        {u"confirm"_s, u"Ersetzen vorhandener Dateien bestätigen."_s},
        {u"verify"_s, u"Archiv vollständig lesen und prüfen: cvrestore --verify ARCHIV"_s},
        {u"compare"_s, u"Beim Prüfen auch mit den aktuellen Quelldateien vergleichen."_s},
        {u"password-file"_s, u"Kennwort aus dieser Datei lesen."_s, u"datei"_s},
        {u"ask-password"_s, u"Kennwort am Terminal abfragen."_s},
    });
    p.addPositionalArgument(u"archiv"_s, u"Archivordner oder Restore.egg"_s, u"[archiv]"_s);
    p.addPositionalArgument(u"muster"_s, u"Auswahl der Dateien nach Pfad (* und ?)"_s, u"[muster...]"_s);

    // The program name goes in front because QCommandLineParser takes the first element as the
    // program name.
    if (!p.parse(QStringList{u"cvrestore"_s} + arguments)) {
        err() << p.errorText() << Qt::endl;
        return ExitUsage;
    }
    if (p.isSet(u"help"_s)) {
        out() << p.helpText() << Qt::flush;
        return ExitOk;
    }
    // Commands that read an archive need the first positional argument. With no command set, help
    // is printed but the exit code is ExitUsage.
    const bool needsArchive = p.isSet(u"files"_s) || p.isSet(u"restore"_s) || p.isSet(u"verify"_s);
    if (needsArchive && p.positionalArguments().isEmpty()) {
        err() << u"Archivordner oder Restore.egg erwartet"_s << Qt::endl;
        return ExitUsage;
    }
    const bool knownCommand =
        needsArchive || p.isSet(u"list"_s) || p.isSet(u"file-archives"_s) || p.isSet(u"search"_s);
    if (!knownCommand) {
        out() << p.helpText() << Qt::flush;
        return ExitUsage;
    }
    // The store is opened only after the arguments are checked, so --help and usage errors work
    // without a readable store.
    Setup s;
    if (!s.ok()) {
        err() << s.storeError.message << Qt::endl;
        return ExitStore;
    }
    // If several commands are given, the first in this order runs: list, file-archives, search,
    // files, restore, verify; verify is reached only because knownCommand left no other choice.
    if (p.isSet(u"list"_s))
        return listIndex(s, p);
    if (p.isSet(u"file-archives"_s))
        return listFileArchives(s, p);
    if (p.isSet(u"search"_s))
        return search(s, p);
    if (p.isSet(u"files"_s))
        return listFiles(s, p);
    if (p.isSet(u"restore"_s))
        return restore(s, p);
    return verify(s, p);
}

} // namespace cvrestore
