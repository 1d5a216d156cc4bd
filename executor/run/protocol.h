#pragma once

#include "records/protocolformat.h"

#include <QByteArray>
#include <QString>

namespace cv {

// The executor's protocol buffer. Lines collect in memory and reach the day
// file at FlushProtocol, one append per flush.
class TProtocol
{
public:
    // Native path of the day file, fixed at start-up (a run that crosses
    // midnight keeps its start day). Empty: flushes drop their lines.
    void SetDayFile(const QString& nativePath) { m_dayFile = nativePath; }
    QString DayFile() const { return m_dayFile; }

    // Time from the current clock; the text is sanitized (no line breaks).
    void AddProtocolLine(TProtocolLevel level, const QString& text);
    // "Systemfehler #<errno>: <message>" at level History when errno > 0.
    // errno is taken on entry, before anything can change it.
    void AddLastSystemError();
    void AddSystemError(int code);

    // Appends the buffer to the day file and empties it. After a failed
    // write the lines stay in the buffer for the next flush, and the first
    // failure is said on standard error; the result says whether they
    // reached the file.
    bool FlushProtocol();

    // Room for `bytes` more of lines (ProtocolLineSize), made at once: a
    // buffer grown line by line may end with up to twice its text.
    void Reserve(qsizetype bytes) { m_buffer.reserve(m_buffer.size() + bytes); }

    bool IsEmpty() const { return m_buffer.isEmpty(); }
    const QByteArray& Pending() const { return m_buffer; }

private:
    QString m_dayFile;
    QByteArray m_buffer;
    bool m_failureReported = false;
};

// The system's message for an errno value.
QString SystemErrorText(int code);

} // namespace cv
