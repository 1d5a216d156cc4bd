#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace cv {

// One mailbox: an address with an optional display name.
struct TMailAddress
{
    QString name;
    QString address;

    bool operator==(const TMailAddress&) const = default;
};

// "a@x.de; Bea <b@y.de>, \"Cox, C.\" <c@z.de>" -> three mailboxes. Commas
// and semicolons separate entries outside quotes and angle brackets; empty
// entries are skipped. An entry without angle brackets is the address.
QList<TMailAddress> ParseMailAddressList(const QString& text);

// False (with a reason) for an address that cannot go into an envelope or
// a header unchanged: empty, blanks, control characters, "<", ">" or ",".
bool IsUsableMailAddress(const QString& address, QString* reason = nullptr);

enum class TMailPriority {
    Normal, // no priority headers: the receiver's default
    Highest,
};

// A plain-text message, sent as one MIME part with base64 transfer encoding.
struct TMailMessage
{
    QString mailer; // X-Mailer
    QString subject;
    TMailAddress from;
    QString replyTo; // empty: no Reply-To
    QList<TMailAddress> recipients;
    // Used for the body when every character fits it; otherwise the body
    // goes out as UTF-8, so no character of a report is lost.
    QByteArray charset = QByteArrayLiteral("iso-8859-1");
    QStringList bodyLines;
    TMailPriority priority = TMailPriority::Normal;
    QDateTime date; // invalid: the time of Compose()

    // The charset the body will be written in.
    QByteArray EffectiveCharset() const;
    // The whole message (headers and body, CR LF line ends), or empty with
    // a reason when a mailbox is unusable or there is no recipient.
    QByteArray Compose(QString* error = nullptr) const;
};

} // namespace cv
