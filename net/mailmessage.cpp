/*
 * Builds the wire text of a plain-text mail from a TMailMessage, and reads and checks address
 * lists. Compose first validates every mailbox. It then writes the headers, each flattened to one
 * line and turned into RFC 2047 encoded words when not plain ASCII. Last comes the body, in base64
 * lines of the charset EffectiveCharset picks. ParseMailAddressList walks the text once, tracking
 * quotes and angle brackets, and hands each finished entry to a helper that splits it into name
 * and address.
 */
#include "net/mailmessage.h"

#include <QLocale>
#include <QUuid>

namespace cv {

using namespace Qt::Literals::StringLiterals;

namespace {

bool isAscii(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() > 0x7e)
            return false;
    return true;
}

bool fitsLatin1(QStringView s)
{
    for (QChar c : s)
        if (c.unicode() > 0xff)
            return false;
    return true;
}

bool isLatin1Name(const QByteArray& charset)
{
    const QByteArray c = charset.toLower();
    return c == "iso-8859-1" || c == "latin1" || c == "latin-1" || c == "iso8859-1";
}

// Header text never carries a line break: that would start a header of its own.
QString flattened(QString s)
{
    for (QChar& c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u' ';
    return s;
}

// RFC 2047 encoded words ("=?utf-8?B?...?="), each within 75 characters and
// never splitting a character.
QByteArray encodedWords(const QString& text)
{
    const bool latin1 = fitsLatin1(text);
    const QByteArray prefix = latin1 ? QByteArrayLiteral("=?iso-8859-1?B?") : QByteArrayLiteral("=?utf-8?B?");
    // The payload of a word is the room left after the prefix and "?=", in whole base64 groups.
    // For utf-8, (75 - 10 - 2) / 4 * 3 = 45 bytes, which is 60 base64 characters and a
    // 72-character word. For iso-8859-1 it is 42 bytes.
    const qsizetype maxBytes = (75 - prefix.size() - 2) / 4 * 3;
    QByteArrayList words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        // One code point, surrogate pairs kept together.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString cp = text.mid(i, n);
        const QByteArray bytes = latin1 ? cp.toLatin1() : cp.toUtf8();
        // A character that would overflow the chunk starts a new word, so the bytes of one UTF-8
        // character never straddle two words.
        if (chunk.size() + bytes.size() > maxBytes) {
            words.append(prefix + chunk.toBase64() + "?=");
            chunk.clear();
        }
        chunk += bytes;
        i += n;
    }
    // When nothing was added, this still emits one word with an empty payload, so the result is
    // never empty.
    if (!chunk.isEmpty() || words.isEmpty())
        words.append(prefix + chunk.toBase64() + "?=");
    return words.join(' ');
}

QByteArray unstructured(const QString& text)
{
    const QString flat = flattened(text);
    return isAscii(flat) ? flat.toLatin1() : encodedWords(flat);
}

QByteArray displayName(const QString& name)
{
    const QString flat = flattened(name);
    if (!isAscii(flat))
        return encodedWords(flat);
    QString quoted = flat;
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again.
    quoted.replace(u"\\"_s, u"\\\\"_s).replace(u"\""_s, u"\\\""_s);
    return '"' + quoted.toLatin1() + '"';
}

QByteArray mailbox(const TMailAddress& a)
{
    const QByteArray address = a.address.toUtf8();
    if (a.name.trimmed().isEmpty())
        return address;
    return displayName(a.name.trimmed()) + " <" + address + '>';
}

QByteArray dateHeader(const QDateTime& when)
{
    const QLocale c = QLocale::c();
    // The offset is taken in minutes: -5400 seconds gives -90, written as -0130 from 90 / 60 = 1
    // and 90 % 60 = 30.
    const int offset = when.offsetFromUtc() / 60;
    const int absOffset = offset < 0 ? -offset : offset;
    const QString zone =
        QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
    return c.toString(when, u"ddd, dd MMM yyyy hh:mm:ss "_s).toLatin1() + zone.toLatin1();
}

QByteArray wrappedBase64(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // Each line holds 76 base64 characters and ends in CR LF, the last one included; empty data
    // gives no line.
    for (qsizetype i = 0; i < b64.size(); i += 76)
        out += b64.mid(i, 76) + "\r\n";
    return out;
}

} // namespace

QList<TMailAddress> ParseMailAddressList(const QString& text)
{
    QList<TMailAddress> out;
    const auto finish = [&out](const QString& entry) {
        const QString e = entry.trimmed();
        if (e.isEmpty())
            return;
        // The address lies between the last "<" and the last ">". An entry lacking either, or with
        // them reversed, is taken whole as the address.
        const qsizetype open = e.lastIndexOf(u'<');
        const qsizetype close = e.lastIndexOf(u'>');
        if (open >= 0 && close > open) {
            QString name = e.left(open).trimmed();
            if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
                name = name.mid(1, name.size() - 2).replace(u"\\\""_s, u"\""_s).replace(u"\\\\"_s, u"\\"_s);
            out.append({name, e.mid(open + 1, close - open - 1).trimmed()});
        } else {
            out.append({QString(), e});
        }
    };
    QString entry;
    bool quoted = false;
    bool angle = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, a backslash and the character after it are copied together, so an escaped
        // quote does not end the quoted part.
        if (quoted && c == u'\\' && i + 1 < text.size()) {
            entry += c;
            entry += text[++i];
            continue;
        }
        // Quotes, brackets and all other characters stay in the entry, since only separators are
        // dropped; finish splits the entry later. A "<" that is never closed keeps every later
        // separator inside the entry.
        if (c == u'"' && !angle)
            quoted = !quoted;
        else if (c == u'<' && !quoted)
            angle = true;
        else if (c == u'>' && !quoted)
            angle = false;
        else if ((c == u',' || c == u';') && !quoted && !angle) {
            finish(entry);
            entry.clear();
            continue;
        }
        entry += c;
    }
    finish(entry);
    return out;
}

bool IsUsableMailAddress(const QString& address, QString* reason)
{
    const auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (address.isEmpty())
        return fail(u"leere E-Mail-Adresse"_s);
    for (QChar c : address) {
        // Only single characters are checked: any other text, with or without "@", passes.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == u'<' || c == u'>' || c == u',')
            return fail(u"ungültige E-Mail-Adresse: "_s + flattened(address));
    }
    return true;
}

QByteArray TMailMessage::EffectiveCharset() const
{
    // The requested charset is kept only when it names Latin-1 and the whole body fits it. Every
    // other case, including any non-Latin-1 name, yields utf-8.
    if (isLatin1Name(charset) && fitsLatin1(bodyLines.join(QString())))
        return charset;
    return QByteArrayLiteral("utf-8");
}

QByteArray TMailMessage::Compose(QString* error) const
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    QString why;
    // Checks run before any output: sender, then Reply-To when set, then each recipient. The first
    // failure's reason is returned, prefixed with its field.
    if (!IsUsableMailAddress(from.address, &why))
        return fail(u"Absender: "_s + why);
    if (!replyTo.isEmpty() && !IsUsableMailAddress(replyTo, &why))
        return fail(u"Antwortadresse: "_s + why);
    if (recipients.isEmpty())
        return fail(u"kein Empfänger angegeben"_s);
    QByteArrayList to;
    for (const TMailAddress& r : recipients) {
        if (!IsUsableMailAddress(r.address, &why))
            return fail(u"Empfänger: "_s + why);
        to.append(mailbox(r));
    }

    const QDateTime when = date.isValid() ? date : QDateTime::currentDateTime();
    const qsizetype at = from.address.lastIndexOf(u'@');
    const QString domain =
        at >= 0 && at + 1 < from.address.size() ? from.address.mid(at + 1) : u"localhost"_s;

    QByteArray m;
    const auto header = [&m](const char* name, const QByteArray& value) {
        m += name + ": "_ba + value + "\r\n";
    };
    header("Date", dateHeader(when));
    header("From", mailbox(from));
    if (!replyTo.isEmpty())
        header("Reply-To", replyTo.toUtf8());
    header("To", to.join(", "));
    header("Subject", unstructured(subject));
    header("Message-ID",
           '<' + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' + domain.toUtf8() + '>');
    if (!mailer.isEmpty())
        header("X-Mailer", unstructured(mailer));
    if (priority == TMailPriority::Highest) {
        header("X-Priority", "1 (Highest)");
        header("X-MSMail-Priority", "High");
        header("Importance", "High");
    }
    header("MIME-Version", "1.0");
    // Only "utf-8" or a Latin-1 name comes back here, so the toLatin1 below never meets a
    // character outside Latin-1.
    const QByteArray cs = EffectiveCharset();
    header("Content-Type", "text/plain; charset=" + cs);
    header("Content-Transfer-Encoding", "base64");
    m += "\r\n";

    QString text;
    for (const QString& line : bodyLines)
        text += line + u"\r\n"_s;
    m += wrappedBase64(cs == "utf-8" ? text.toUtf8() : text.toLatin1());
    return m;
}

} // namespace cv
