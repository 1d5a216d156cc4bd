/*
 * Implements the settings component and its helpers: strict decimal parsing, detached program
 * launch, the administrator check, and scrambling of secure values through ScrambleText, with the
 * settings cipher key as key and the app UID as seed. TFoundation passes typed reads and writes to
 * SettingsDb under m_basePath plus the section name. Open builds m_basePath from m_firm and
 * m_suiteName, so those must be set before Open runs. The typed accessors depend on m_open, while
 * secure values, MoveKey and the registrations go through storeForCall. Every store failure passes
 * through note, so LastError keeps the most recent one.
 */
#include "support/foundation.h"

#include "platform/paths.h"
#include "support/codepage.h"
#include "support/crypts.h"
#include "support/secretconstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <QXmlStreamWriter>
#include <algorithm>
#include <grp.h>
#include <limits>
#include <optional>
#include <unistd.h>

namespace cv {

namespace {

QString reversed(QString s)
{
    std::reverse(s.begin(), s.end());
    return s;
}

// Decimal whole number in the range of int: optional sign, digits, nothing else.
std::optional<int> parseDecimal(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    // A sign is optional, but a bare sign or an empty string fails at the next check.
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        v = v * 10 + (c - u'0');
        // The bound INT_MAX+1 lets "-2147483648" through while keeping the running value far
        // inside qint64. "2147483648" passes this loop and is then rejected unless it was
        // negative.
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    v = negative ? -v : v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

bool startDetached(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    // All three streams go to the null device, so the detached child writes nothing to this
    // process's terminal and reads nothing from it.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached();
}

} // namespace

// ---------------------------------------------------------------------------

namespace secure {

QByteArray encodeSlot(const QString& value, const QString& seed, SlotStatus* status)
{
    // The limit applies to characters before scrambling. status is written on every path, so it
    // must not be null.
    if (value.size() > MaxPlainChars) {
        *status = SlotStatus::ValueTooLong;
        return {};
    }
    // The scrambled text is reversed and then narrowed to single bytes; decodeSlot undoes these
    // steps in the opposite order.
    const QByteArray text = toSingleByte(reversed(ScrambleText(value, seed, SettingsCipherKey(), false)));
    // A limit of 254 leaves at least one zero byte in the 255-byte slot, and decodeSlot stops at
    // that zero.
    if (text.size() > MaxSlotChars) {
        *status = SlotStatus::ScrambledTooLong;
        return {};
    }
    // The slot is always SlotSize bytes; the bytes after the text stay zero.
    QByteArray slot(SlotSize, '\0');
    std::copy(text.cbegin(), text.cend(), slot.begin());
    *status = SlotStatus::Ok;
    return slot;
}

QString decodeSlot(const QByteArray& slot, const QString& seed)
{
    // Never beyond the slot, even when a foreign value holds no zero.
    const QByteArray bounded = slot.left(SlotSize);
    const qsizetype zero = bounded.indexOf('\0');
    const QByteArray text = zero < 0 ? bounded : bounded.left(zero);
    // An empty or all-zero slot reads as empty text without calling UnscrambleText.
    if (text.isEmpty())
        return {};
    return UnscrambleText(reversed(fromSingleByte(text)), seed, SettingsCipherKey(), false);
}

QString encodeString(const QString& value, const QString& seed)
{
    return reversed(ScrambleText(value, seed, SettingsCipherKey(), false));
}

QString decodeString(const QString& stored, const QString& seed)
{
    if (stored.isEmpty())
        return {};
    return UnscrambleText(reversed(stored), seed, SettingsCipherKey(), false);
}

} // namespace secure

QString newRegistryGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

bool userIsAdministrator()
{
    if (::geteuid() == 0)
        return true;
    QList<gid_t> ids;
    // With a null buffer, getgroups returns only the count. The second call may return fewer
    // groups or -1, hence the resize to max(got, 0).
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        ids.resize(n);
        const int got = ::getgroups(n, ids.data());
        ids.resize(std::max(got, 0));
    }
    // The effective group is added because the supplementary list does not have to contain it.
    ids.append(::getegid());
    for (const char* name : {"sudo", "wheel", "admin"}) {
        // A group name that does not exist on the machine is skipped.
        if (const group* g = ::getgrnam(name); g && ids.contains(g->gr_gid))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------

TFoundation::TFoundation() : TFoundation(SettingsDb::defaultPath()) {}

// Administrator rights are checked once here and never refreshed.
TFoundation::TFoundation(const QString& storePath)
    : m_db(std::make_unique<SettingsDb>(storePath)), m_adminRights(userIsAdministrator()),
      m_launcher(startDetached)
{}

TFoundation::~TFoundation() = default;

void TFoundation::note(const StoreError& e)
{
    // Successful calls do not clear m_lastError; only a new failure replaces it.
    if (e.isError())
        m_lastError = e;
}

bool TFoundation::Open(StoreError* error)
{
    // The base path ends in a backslash, so sectionKey can append the section name directly.
    m_basePath = QStringLiteral("Software\\") + m_firm + QLatin1Char('\\') + m_suiteName + QLatin1Char('\\');
    return ReopenStore(error);
}

void TFoundation::CloseStore()
{
    m_db->close();
    m_open = false;
}

bool TFoundation::ReopenStore(StoreError* error)
{
    StoreError e;
    // createKey runs only when open succeeded. Both calls report into the same e, so e holds
    // whichever step failed.
    m_open = m_db->open(&e) && m_db->createKey(m_basePath, &e);
    // A store that opened but could not create the root key is closed again, so m_open and the
    // store's state agree.
    if (!m_open)
        m_db->close();
    note(e);
    if (error)
        *error = e;
    return m_open;
}

SettingsDb& TFoundation::storeForCall(std::unique_ptr<SettingsDb>& temp)
{
    if (m_open)
        return *m_db;
    // The temporary store uses the same path, and the caller's temp keeps it alive until the
    // caller returns.
    temp = std::make_unique<SettingsDb>(m_db->path());
    return *temp;
}

QString TFoundation::ReadString(const QString& section, const QString& ident, const QString& def)
{
    if (!m_open)
        return def;
    StoreError e;
    const auto v = m_db->value(sectionKey(section), ident, &e);
    note(e);
    // An empty stored text counts as absent and yields def.
    if (!v || v->type != ValueType::Text || v->data.isEmpty())
        return def;
    return v->text();
}

bool TFoundation::WriteString(const QString& section, const QString& ident, const QString& value)
{
    if (!m_open)
        return false;
    StoreError e;
    const bool ok = m_db->setValue(sectionKey(section), SettingsValue::fromText(ident, value), &e);
    note(e);
    return ok;
}

int TFoundation::ReadInteger(const QString& section, const QString& ident, int def)
{
    if (!m_open)
        return def;
    StoreError e;
    const auto v = m_db->value(sectionKey(section), ident, &e);
    note(e);
    if (!v || v->type != ValueType::Text)
        return def;
    // Text that is not a plain decimal within int range yields def, e.g. "12a", " 5" or
    // "3000000000".
    return parseDecimal(v->text()).value_or(def);
}

bool TFoundation::WriteInteger(const QString& section, const QString& ident, int value)
{
    return WriteString(section, ident, QString::number(value));
}

bool TFoundation::ReadBool(const QString& section, const QString& ident, bool def)
{
    // Any non-zero integer reads as true; text that does not parse falls back to def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

bool TFoundation::WriteBool(const QString& section, const QString& ident, bool value)
{
    return WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TFoundation::ReadSection(const QString& section, QStringList& list)
{
    if (!m_open)
        return;
    StoreError e;
    const auto vals = m_db->values(sectionKey(section), &e);
    note(e);
    // On failure the list is left untouched. It is cleared only once the values have been read,
    // unlike ReadStringList, which clears first.
    if (!vals)
        return;
    list.clear();
    for (const SettingsValue& v : *vals)
        list.append(v.name);
}

bool TFoundation::EraseSection(const QString& section)
{
    if (!m_open)
        return false;
    StoreError e;
    const bool ok = m_db->deleteKey(sectionKey(section), nullptr, &e);
    note(e);
    return ok;
}

bool TFoundation::DeleteValue(const QString& section, const QString& ident)
{
    if (!m_open)
        return false;
    StoreError e;
    const bool ok = m_db->deleteValue(sectionKey(section), ident, nullptr, &e);
    note(e);
    return ok;
}

void TFoundation::ReadStringList(const QString& section, const QString& ident, QStringList& list)
{
    list.clear();
    if (!m_open)
        return;
    StoreError e;
    // A missing section is created, so this read can write to the store. The key is not created
    // when the existence check itself failed.
    if (!m_db->keyExists(sectionKey(section), &e) && !e.isError())
        m_db->createKey(sectionKey(section), &e);
    const auto v = m_db->value(sectionKey(section), ident, &e);
    note(e);
    // A value of any other type leaves the list empty.
    if (v && v->type == ValueType::MultiText)
        list = v->items();
}

bool TFoundation::WriteStringList(const QString& section, const QString& ident, const QStringList& list)
{
    if (!m_open)
        return false;
    StoreError e;
    const bool ok = m_db->setValue(sectionKey(section), SettingsValue::fromItems(ident, list), &e);
    note(e);
    return ok;
}

bool TFoundation::WriteSecureValue(const QString& section, const QString& ident, const QString& value)
{
    secure::SlotStatus status;
    // m_uid is the seed, so a value written under one AppUID does not decode under another.
    const QByteArray slot = secure::encodeSlot(value, m_uid, &status);
    // Nothing is written when the slot is refused; the store error is left untouched.
    if (status != secure::SlotStatus::Ok)
        return false;
    std::unique_ptr<SettingsDb> temp;
    StoreError e;
    const bool ok =
        storeForCall(temp).setValue(sectionKey(section), SettingsValue::fromBytes(ident, slot), &e);
    note(e);
    return ok;
}

QString TFoundation::ReadSecureValue(const QString& section, const QString& ident)
{
    std::unique_ptr<SettingsDb> temp;
    StoreError e;
    const auto v = storeForCall(temp).value(sectionKey(section), ident, &e);
    note(e);
    if (!v || v->type != ValueType::Binary)
        return {};
    // Only binary values are decoded, which is the type WriteSecureValue stores.
    return secure::decodeSlot(v->data, m_uid);
}

bool TFoundation::WriteSecureString(const QString& section, const QString& ident, const QString& value)
{
    // This goes through WriteString, so unlike WriteSecureValue it writes nothing while the store
    // is closed, and it has no length limit.
    return WriteString(section, ident, secure::encodeString(value, m_uid));
}

QString TFoundation::ReadSecureString(const QString& section, const QString& ident)
{
    // A missing value comes back as empty text, and decodeString returns empty for it without
    // unscrambling.
    return secure::decodeString(ReadString(section, ident, QString()), m_uid);
}

bool TFoundation::MoveKey(const QString& oldPath, const QString& newPath)
{
    std::unique_ptr<SettingsDb> temp;
    StoreError e;
    const bool ok = storeForCall(temp).moveKey(oldPath, newPath, &e);
    note(e);
    return ok;
}

QString TFoundation::programPathForStore() const
{
    const QString native = QCoreApplication::applicationFilePath();
    const QString windows = platform::toWindowsPath(native);
    // When the path has no Windows form, the native path is stored instead.
    return windows.isEmpty() ? native : windows;
}

bool TFoundation::RegisterProgramPath()
{
    std::unique_ptr<SettingsDb> temp;
    StoreError e;
    // The key lies beside the suite's base key, not below it, so the firm's programs share it.
    const QString key = QStringLiteral("Software\\") + m_firm + QStringLiteral("\\Common");
    const bool ok =
        storeForCall(temp).setValue(key, SettingsValue::fromText(m_shortName, programPathForStore()), &e);
    note(e);
    return ok;
}

void TFoundation::RegisterFileType(const QString& extension, const QString& description,
                                   const QString& openCaption, bool withOpenCommand, int iconIndex)
{
    // A leading dot is dropped, so ".abc" and "abc" register the same type.
    QString ext = extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
    // The extension ends up in file names and a glob: only plain characters.
    const bool plain = !ext.isEmpty() && std::all_of(ext.cbegin(), ext.cend(), [](QChar c) {
        // Only ASCII letters and digits pass, so an extension with spaces, dots or non-ASCII
        // letters is silently ignored.
        return c.isLetterOrNumber() && c.unicode() < 128;
    });
    if (!plain)
        return;
    ext = ext.toLower();
    // The stem joins the lower-cased short name and extension; the MIME type and both file names
    // are built from it.
    const QString stem = QStringLiteral("kavrent-") + m_shortName.toLower() + QLatin1Char('-') + ext;
    const QString mimeType = QStringLiteral("application/x-") + stem;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return;

    const QString mimeRoot = dataHome + QStringLiteral("/mime");
    if (!QDir().mkpath(mimeRoot + QStringLiteral("/packages")))
        return;
    // QSaveFile replaces the package only on commit, so a failed write leaves any earlier package
    // as it was.
    QSaveFile xml(mimeRoot + QStringLiteral("/packages/") + stem + QStringLiteral(".xml"));
    if (!xml.open(QIODevice::WriteOnly))
        return;
    {
        // The writer lives in its own block, so the whole document is written before commit.
        QXmlStreamWriter w(&xml);
        w.setAutoFormatting(true);
        w.writeStartDocument();
        w.writeStartElement(QStringLiteral("mime-info"));
        w.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
        w.writeStartElement(QStringLiteral("mime-type"));
        w.writeAttribute(QStringLiteral("type"), mimeType);
        w.writeTextElement(QStringLiteral("comment"), description);
        // The icon index picks one of the program's icons; they are
        // installed under this name by the package.
        w.writeEmptyElement(QStringLiteral("icon"));
        // The icon name is the lower-cased short name, a hyphen and the index: an index of 2 gives
        // "<shortname>-2".
        w.writeAttribute(QStringLiteral("name"),
                         QStringLiteral("%1-%2").arg(m_shortName.toLower()).arg(iconIndex));
        w.writeEmptyElement(QStringLiteral("glob"));
        w.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.") + ext);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
    }
    // If the package cannot be committed, the .desktop entry and both database updates are
    // skipped.
    if (!xml.commit())
        return;

    if (withOpenCommand) {
        const QString appsDir = dataHome + QStringLiteral("/applications");
        QSaveFile desktop(appsDir + QLatin1Char('/') + stem + QStringLiteral(".desktop"));
        if (QDir().mkpath(appsDir) && desktop.open(QIODevice::WriteOnly)) {
            QString program = QCoreApplication::applicationFilePath();
            // Quotes in the program path are escaped because Exec wraps the path in quotes.
            program.replace(QLatin1Char('"'), QStringLiteral("\\\""));
            const QString name = openCaption.isEmpty() ? description : openCaption;
            // Newlines in the name become spaces so the name cannot add lines to the entry.
            const QString text =
                QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" %f\n"
                               "MimeType=%3;\nNoDisplay=true\n")
                    .arg(QString(name).replace(QLatin1Char('\n'), QLatin1Char(' ')), program, mimeType);
            desktop.write(text.toUtf8());
            // The desktop database is refreshed only after the entry was committed, through
            // m_launcher, without waiting.
            if (desktop.commit()) {
                const QString tool =
                    QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
                if (!tool.isEmpty())
                    m_launcher(tool, {appsDir});
            }
        }
    }

    // Rebuilding the cache is the counterpart of telling the shell that
    // associations changed; it runs on its own so start-up never waits.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    // The MIME cache rebuild runs even when the .desktop step was skipped or failed.
    if (!tool.isEmpty())
        m_launcher(tool, {mimeRoot});
}

QString TFoundation::UpdateClientKey() const
{
    return QStringLiteral("Software\\") + m_firm + QStringLiteral("\\Corvane Update");
}

QString TFoundation::UpdateWebPage()
{
    return QStringLiteral("https://www.kavrent.de/update/");
}

bool TFoundation::LaunchUpdateClient()
{
    std::unique_ptr<SettingsDb> temp;
    StoreError e;
    const auto v = storeForCall(temp).value(UpdateClientKey(), QStringLiteral("Client"), &e);
    note(e);
    QString client = v && v->type == ValueType::Text ? v->text() : QString();
    // The update product may record its path in either form.
    if (!client.isEmpty() && !client.startsWith(QLatin1Char('/')))
        client = platform::toNativePath(client);
    const QFileInfo info(client);
    if (!client.isEmpty() && info.isFile()) {
        // "open" on a program runs it; on any other file it opens the file.
        if (info.isExecutable())
            return m_launcher(info.absoluteFilePath(), {});
        return m_launcher(QStringLiteral("xdg-open"), {info.absoluteFilePath()});
    }
    // With no client value, or a value naming no existing file, the update web page is opened
    // instead.
    return m_launcher(QStringLiteral("xdg-open"), {UpdateWebPage()});
}

} // namespace cv
