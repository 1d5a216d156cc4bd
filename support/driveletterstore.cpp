/*
 * Converts drive-letter records to and from the settings store. load reads every value under
 * key(), keeps only text values named by one letter A-Z, and splits each into a type and data with
 * decode. save turns the records back into "<type>:<data>" text with encode and hands the whole
 * list to the store's replaceValues. Both methods reset m_lastError first, so it describes only
 * the latest call.
 */
#include "support/driveletterstore.h"

namespace cv {

using platform::DriveLetterRecord;
using platform::DriveType;

QString DriveLetterStore::key()
{
    return QStringLiteral("Software\\KAVRENT\\Common\\Drives");
}

DriveLetterStore::DriveLetterStore(const QString& storePath) : m_db(storePath) {}

QString DriveLetterStore::encode(const DriveLetterRecord& record)
{
    return platform::driveTypeName(record.type) + QLatin1Char(':') + record.data;
}

DriveLetterRecord DriveLetterStore::decode(QChar letter, const QString& text)
{
    DriveLetterRecord r;
    r.letter = letter.toUpper();
    // indexOf finds the first colon, so later colons stay in the data: "removable:uuid:1234-ABCD"
    // has its colon at 9, giving type removable and data "uuid:1234-ABCD".
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // colon > 0 demands a non-empty type name. Text without a colon, or one that begins with ':',
    // keeps the whole text as data with type Unknown.
    const auto type = colon > 0 ? platform::driveTypeFromName(text.left(colon)) : std::nullopt;
    if (type) {
        r.type = *type;
        r.data = text.mid(colon + 1);
    } else {
        r.type = DriveType::Unknown;
        r.data = text;
    }
    return r;
}

QList<DriveLetterRecord> DriveLetterStore::load()
{
    m_lastError = {};
    QList<DriveLetterRecord> out;
    const auto values = m_db.values(key(), &m_lastError);
    // When the store gives no value list, the result is empty and m_lastError keeps whatever the
    // store reported.
    if (!values)
        return out;
    for (const SettingsValue& v : *values) {
        if (v.type != ValueType::Text || v.name.size() != 1)
            continue;
        const QChar letter = v.name[0].toUpper();
        if (letter < QLatin1Char('A') || letter > QLatin1Char('Z'))
            continue;
        out.append(decode(letter, v.text()));
    }
    return out;
}

void DriveLetterStore::save(const QList<DriveLetterRecord>& records)
{
    m_lastError = {};
    QList<SettingsValue> values;
    for (const DriveLetterRecord& r : records) {
        const QChar letter = r.letter.toUpper();
        // Records whose letter is not A-Z after upper-casing are dropped, so save never writes a
        // value that load would skip.
        if (letter < QLatin1Char('A') || letter > QLatin1Char('Z'))
            continue;
        values.append(SettingsValue::fromText(QString(letter), encode(r)));
    }
    m_db.replaceValues(key(), values, &m_lastError);
}

} // namespace cv
