/*
 * Implements a command-line editor for the settings store. run() opens a SettingsDb and either
 * hands the arguments to one Command, or, for "batch", reads tab-separated command lines and runs
 * each through that same Command until one fails. Command::exec picks the action by its first
 * word, checks the argument count and maps store errors to exit codes. Values are printed as
 * TAB-separated fields escaped by escapeField, and batch fields are read back with unescapeField,
 * so text holding tabs or line breaks stays on one line. Secure values are encoded and decoded
 * with cv::kProductAppUID as the seed.
 */
#include "apps/cvreg/cvregtool.h"

#include "support/foundation.h"
#include "support/settingsdb.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace cvreg {

namespace {

using cv::SettingsDb;
using cv::SettingsValue;
using cv::StoreError;
using cv::ValueType;

const char* const kUsage =
    "Aufruf: cvreg BEFEHL ...\n"
    "  list KEY                        Unterschlüssel und Werte eines Schlüssels\n"
    "  get KEY NAME                    Daten eines Werts\n"
    "  set [-t TYP] KEY NAME [DATEN...] Wert schreiben; TYP: text (Vorgabe), int, bool,\n"
    "                                  multi (jedes DATEN-Argument ein Eintrag), binary (hex)\n"
    "  get-secure KEY NAME             verschlüsselten Wert (255-Byte-Feld) lesen\n"
    "  set-secure KEY NAME TEXT        verschlüsselten Wert schreiben\n"
    "  get-secure-string KEY NAME      verschlüsselte Zeichenkette lesen\n"
    "  set-secure-string KEY NAME TEXT verschlüsselte Zeichenkette schreiben\n"
    "  delete KEY NAME                 Wert löschen\n"
    "  delete-key KEY                  Schlüssel mit allem darunter löschen\n"
    "  batch                           Befehle von der Standardeingabe, je Zeile einer,\n"
    "                                  Felder durch TAB getrennt\n"
    "KEY ist relativ zu HKEY_CURRENT_USER, z. B. 'Software\\KAVRENT\\Corvane Backup v5\\Options'.\n"
    "Einstellungsdatei: $CORVANE_HKCU, sonst $XDG_CONFIG_HOME/KAVRENT/hkcu.sqlite.\n";

// Gives the type word used in list output and accepted by set -t; an enum value outside the switch
// falls back to "text".
QString typeName(ValueType t)
{
    switch (t) {
    case ValueType::Text:
        return QStringLiteral("text");
    case ValueType::MultiText:
        return QStringLiteral("multi");
    case ValueType::Binary:
        return QStringLiteral("binary");
    }
    return QStringLiteral("text");
}

// Formats data as printed. Text is escaped. Multi-text items are escaped and joined by TAB;
// escaping turns any TAB inside an item into %09, so the separators stay unambiguous. Binary
// becomes lowercase hex, e.g. bytes 0x0A 0xFF give "0aff".
QString dataField(const SettingsValue& v)
{
    switch (v.type) {
    case ValueType::Text:
        return escapeField(v.text());
    case ValueType::MultiText: {
        QStringList items;
        for (const QString& item : v.items())
            items.append(escapeField(item));
        return items.join(QLatin1Char('\t'));
    }
    case ValueType::Binary:
        return QString::fromLatin1(v.data.toHex());
    }
    return {};
}

// Runs one parsed command against the store, with results going to m_out and diagnostics to m_err.
// It holds references only, so the store and both devices must outlive it. One instance serves
// every line of a batch.
class Command
{
public:
    Command(SettingsDb& db, QIODevice& out, QIODevice& err) : m_db(db), m_out(out), m_err(err) {}

    int exec(const QStringList& args);

private:
    SettingsDb& m_db;
    QIODevice& m_out;
    QIODevice& m_err;

    void line(const QString& s) { m_out.write((s + QLatin1Char('\n')).toUtf8()); }
    int usage(const QString& why)
    {
        m_err.write(QStringLiteral("cvreg: %1\n").arg(why).toUtf8());
        m_err.write(kUsage);
        return Usage;
    }
    int storeFailed(const StoreError& e)
    {
        m_err.write(QStringLiteral("cvreg: %1\n").arg(e.message).toUtf8());
        // A store error of kind Invalid counts as a wrong call (Usage); any other kind gives
        // StoreFailed.
        return e.code == StoreError::Invalid ? Usage : StoreFailed;
    }
    int notFound(const QString& what)
    {
        m_err.write(QStringLiteral("cvreg: nicht gefunden: %1\n").arg(what).toUtf8());
        return NotFound;
    }
    // The count includes the command word: list needs 2, get 3, set-secure 4. On a mismatch the
    // usage code goes into *rc for the caller to return.
    bool argCount(const QStringList& a, int n, int* rc)
    {
        if (a.size() == n)
            return true;
        *rc = usage(QStringLiteral("%1 erwartet %2 Argument(e)").arg(a.value(0)).arg(n - 1));
        return false;
    }

    int list(const QString& key);
    int get(const QString& key, const QString& name, bool secureValue, bool secureString);
    int set(QStringList args);
    int setSecure(const QString& key, const QString& name, const QString& text, bool asString);
    int write(const QString& key, const SettingsValue& v)
    {
        StoreError e;
        return m_db.setValue(key, v, &e) ? Ok : storeFailed(e);
    }
};

// rc starts as Usage and is set by argCount only on a wrong count. set checks its own arguments
// because its count depends on the type. An empty list or an unknown word reports usage.
int Command::exec(const QStringList& a)
{
    if (a.isEmpty())
        return usage(QStringLiteral("kein Befehl angegeben"));
    const QString cmd = a[0];
    int rc = Usage;
    if (cmd == QLatin1StringView("help") || cmd == QLatin1StringView("--help") ||
        cmd == QLatin1StringView("-h")) {
        m_out.write(kUsage);
        return Ok;
    }
    if (cmd == QLatin1StringView("list"))
        return argCount(a, 2, &rc) ? list(a[1]) : rc;
    if (cmd == QLatin1StringView("get"))
        return argCount(a, 3, &rc) ? get(a[1], a[2], false, false) : rc;
    if (cmd == QLatin1StringView("get-secure"))
        return argCount(a, 3, &rc) ? get(a[1], a[2], true, false) : rc;
    if (cmd == QLatin1StringView("get-secure-string"))
        return argCount(a, 3, &rc) ? get(a[1], a[2], false, true) : rc;
    if (cmd == QLatin1StringView("set"))
        return set(a.mid(1));
    if (cmd == QLatin1StringView("set-secure"))
        return argCount(a, 4, &rc) ? setSecure(a[1], a[2], a[3], false) : rc;
    if (cmd == QLatin1StringView("set-secure-string"))
        return argCount(a, 4, &rc) ? setSecure(a[1], a[2], a[3], true) : rc;
    if (cmd == QLatin1StringView("delete")) {
        if (!argCount(a, 3, &rc))
            return rc;
        StoreError e;
        return m_db.deleteValue(a[1], a[2], nullptr, &e) ? Ok : storeFailed(e);
    }
    if (cmd == QLatin1StringView("delete-key")) {
        if (!argCount(a, 2, &rc))
            return rc;
        StoreError e;
        return m_db.deleteKey(a[1], nullptr, &e) ? Ok : storeFailed(e);
    }
    return usage(QStringLiteral("unbekannter Befehl: %1").arg(cmd));
}

// Prints subkeys first as "NAME\tkey\t" with an empty data field, then values as
// "NAME\tTYPE\tDATA". A store error from either query is reported before existence is checked. If
// either result tests false, the key is reported as not found (exit NotFound).
int Command::list(const QString& key)
{
    StoreError e;
    const auto keys = m_db.subKeys(key, &e);
    if (e.isError())
        return storeFailed(e);
    const auto vals = m_db.values(key, &e);
    if (e.isError())
        return storeFailed(e);
    if (!keys || !vals)
        return notFound(key);
    for (const QString& k : *keys)
        line(escapeField(k) + QStringLiteral("\tkey\t"));
    for (const SettingsValue& v : *vals)
        line(escapeField(v.name) + QLatin1Char('\t') + typeName(v.type) + QLatin1Char('\t') + dataField(v));
    return Ok;
}

// Without a secure flag the data is printed as list prints it. get-secure needs a Binary value and
// get-secure-string a Text value. A type mismatch is a usage error (exit 2), not a store error.
int Command::get(const QString& key, const QString& name, bool secureValue, bool secureString)
{
    StoreError e;
    const auto v = m_db.value(key, name, &e);
    if (e.isError())
        return storeFailed(e);
    if (!v)
        return notFound(key + QLatin1Char('\\') + name);
    const QString seed = cv::kProductAppUID;
    if (secureValue) {
        if (v->type != ValueType::Binary)
            return usage(
                QStringLiteral("%1 ist kein verschlüsselter Wert (Typ %2)").arg(name, typeName(v->type)));
        line(escapeField(cv::secure::decodeSlot(v->data, seed)));
    } else if (secureString) {
        if (v->type != ValueType::Text)
            return usage(QStringLiteral("%1 ist keine verschlüsselte Zeichenkette (Typ %2)")
                             .arg(name, typeName(v->type)));
        line(escapeField(cv::secure::decodeString(v->text(), seed)));
    } else {
        line(dataField(*v));
    }
    return Ok;
}

// The type comes from "-t TYPE", "--type TYPE" or "--type=TYPE", where mid(7) cuts off "--type=".
// It is then removed from the arguments. Every type but multi needs exactly KEY NAME DATA.
int Command::set(QStringList a)
{
    QString type = QStringLiteral("text");
    if (!a.isEmpty() && (a[0] == QLatin1StringView("-t") || a[0] == QLatin1StringView("--type"))) {
        if (a.size() < 2)
            return usage(QStringLiteral("-t braucht einen Typ"));
        type = a[1];
        a = a.mid(2);
    } else if (!a.isEmpty() && a[0].startsWith(QLatin1StringView("--type="))) {
        type = a[0].mid(7);
        a = a.mid(1);
    }
    // multi takes any number of entries after KEY NAME; none at all writes an empty list. An empty
    // entry is refused because, as the message says, it would end the list.
    if (type == QLatin1StringView("multi")) {
        if (a.size() < 2)
            return usage(QStringLiteral("set -t multi erwartet KEY NAME [EINTRAG...]"));
        const QStringList items = a.mid(2);
        for (const QString& item : items) {
            if (item.isEmpty())
                return usage(
                    QStringLiteral("leere Einträge sind in einer Liste nicht möglich (sie beenden sie)"));
        }
        return write(a[0], SettingsValue::fromItems(a[1], items));
    }
    if (a.size() != 3)
        return usage(QStringLiteral("set erwartet KEY NAME DATEN"));
    const QString& key = a[0];
    const QString& name = a[1];
    const QString& data = a[2];
    if (type == QLatin1StringView("text"))
        return write(key, SettingsValue::fromText(name, data));
    // Stored as text. Surrounding whitespace is refused explicitly and the value must fit 32 bits,
    // e.g. 3000000000 is refused. The stored text is the parsed number reformatted, so "007" is
    // stored as "7".
    if (type == QLatin1StringView("int")) {
        bool ok = false;
        const qlonglong n = data.toLongLong(&ok, 10);
        if (!ok || data.trimmed() != data || n < std::numeric_limits<int>::min() ||
            n > std::numeric_limits<int>::max())
            return usage(QStringLiteral("keine ganze Zahl (32 Bit): %1").arg(data));
        return write(key, SettingsValue::fromText(name, QString::number(n)));
    }
    // Matched case-insensitively and stored as text "1" or "0", so "TRUE" becomes "1".
    if (type == QLatin1StringView("bool")) {
        const QString d = data.toLower();
        if (d == QLatin1StringView("1") || d == QLatin1StringView("true"))
            return write(key, SettingsValue::fromText(name, QStringLiteral("1")));
        if (d == QLatin1StringView("0") || d == QLatin1StringView("false"))
            return write(key, SettingsValue::fromText(name, QStringLiteral("0")));
        return usage(QStringLiteral("kein Wahrheitswert (1, 0, true, false): %1").arg(data));
    }
    // Needs an even number of hex digits in either case: "0aFF" gives bytes 0x0A 0xFF, and an
    // empty string gives an empty value.
    if (type == QLatin1StringView("binary")) {
        const QByteArray hex = data.toLatin1();
        const bool valid =
            data.size() % 2 == 0 && std::all_of(hex.cbegin(), hex.cend(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            });
        if (!valid)
            return usage(QStringLiteral("keine Hex-Daten (gerade Anzahl Ziffern 0-9, a-f): %1").arg(data));
        return write(key, SettingsValue::fromBytes(name, QByteArray::fromHex(hex)));
    }
    return usage(QStringLiteral("unbekannter Typ: %1").arg(type));
}

// set-secure-string stores the encoded text as a Text value. set-secure stores an encoded slot as
// Binary, refusing anything the encoder reports as too long before writing. These match the types
// get-secure-string and get-secure require.
int Command::setSecure(const QString& key, const QString& name, const QString& text, bool asString)
{
    const QString seed = cv::kProductAppUID;
    if (asString)
        return write(key, SettingsValue::fromText(name, cv::secure::encodeString(text, seed)));
    cv::secure::SlotStatus status;
    const QByteArray slot = cv::secure::encodeSlot(text, seed, &status);
    if (status == cv::secure::SlotStatus::ValueTooLong)
        return usage(QStringLiteral("Wert zu lang: höchstens 255 Zeichen"));
    if (status == cv::secure::SlotStatus::ScrambledTooLong)
        return usage(QStringLiteral("Wert zu lang: verschlüsselt mehr als 254 Zeichen"));
    return write(key, SettingsValue::fromBytes(name, slot));
}

// Every line is counted, blank ones included, so messages name the real line number. Trailing CR
// and LF are stripped, so CRLF input works, and blank lines are skipped. Fields are split on TAB
// before unescaping, so an escaped %09 stays inside its field. The first failing line ends the
// batch with its exit code; lines before it stay written.
int runBatch(Command& command, QIODevice& in, QIODevice& err)
{
    int number = 0;
    while (!in.atEnd()) {
        QByteArray raw = in.readLine();
        ++number;
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        if (raw.isEmpty())
            continue;
        QStringList fields;
        for (const QString& f : QString::fromUtf8(raw).split(QLatin1Char('\t'))) {
            QString value;
            if (!unescapeField(f, &value)) {
                err.write(QStringLiteral("cvreg: Zeile %1: ungültige %-Folge\n").arg(number).toUtf8());
                return Usage;
            }
            fields.append(value);
        }
        // exec has no batch command; this check names the problem instead of reporting an unknown
        // command.
        if (fields.value(0) == QLatin1StringView("batch")) {
            err.write(QStringLiteral("cvreg: Zeile %1: batch ist hier nicht erlaubt\n").arg(number).toUtf8());
            return Usage;
        }
        const int rc = command.exec(fields);
        if (rc != Ok) {
            err.write(QStringLiteral("cvreg: Zeile %1 fehlgeschlagen\n").arg(number).toUtf8());
            return rc;
        }
    }
    return Ok;
}

} // namespace

// Characters below 0x20, DEL and '%' become '%' plus two uppercase hex digits, e.g. TAB gives
// "%09", ESC "%1B", '%' "%25". Escaping '%' itself is what lets unescapeField invert this exactly.
QString escapeField(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == u'%')
            out += QStringLiteral("%%1").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// Each '%' must be followed by two ASCII hex digits giving one UTF-16 unit, e.g. "%41" gives 'A'.
// A short sequence such as "50%" or "%4" returns false and leaves *result untouched. The < 128
// test comes first because std::isxdigit is defined only for unsigned char values.
bool unescapeField(const QString& text, QString* result)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('%')) {
            out += text[i];
            continue;
        }
        const auto hex = [&](qsizetype at) {
            return at < text.size() && text[at].unicode() < 128 && std::isxdigit(text[at].unicode());
        };
        if (!hex(i + 1) || !hex(i + 2))
            return false;
        out += QChar(text.mid(i + 1, 2).toInt(nullptr, 16));
        i += 2;
    }
    *result = out;
    return true;
}

// batch must stand alone; any other first word, or none, goes to Command::exec on a SettingsDb
// created for this call.
int run(const QStringList& args, QIODevice& in, QIODevice& out, QIODevice& err)
{
    SettingsDb db;
    Command command(db, out, err);
    if (args.value(0) == QLatin1StringView("batch")) {
        if (args.size() != 1) {
            err.write("cvreg: batch erwartet keine Argumente\n");
            return Usage;
        }
        return runBatch(command, in, err);
    }
    return command.exec(args);
}

} // namespace cvreg
