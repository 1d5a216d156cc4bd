#include "executor/run/protocol.h"

#include "platform/clock.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace cv {

void TProtocol::AddProtocolLine(TProtocolLevel level, const QString& text)
{
    m_buffer += FormatProtocolLine(platform::Clock::current().now(), level, text);
}

void TProtocol::AddLastSystemError()
{
    AddSystemError(errno);
}

void TProtocol::AddSystemError(int code)
{
    if (code <= 0)
        return;
    AddProtocolLine(TProtocolLevel::History,
                    u"Systemfehler #"_s + QString::number(code) + u": "_s + SystemErrorText(code));
}

bool TProtocol::FlushProtocol()
{
    if (m_buffer.isEmpty())
        return true;
    if (AppendProtocolFile(m_dayFile, m_buffer)) {
        m_buffer.clear();
        m_failureReported = false;
        return true;
    }
    // Kept for the next flush (a full data folder may get space again);
    // standard error is the one place left to say so.
    if (!m_failureReported && !m_dayFile.isEmpty()) {
        const int error = errno;
        std::fprintf(stderr, "cvexec: Protokoll konnte nicht geschrieben werden: %s: %s\n",
                     QFile::encodeName(m_dayFile).constData(), SystemErrorText(error).toLocal8Bit().constData());
        m_failureReported = true;
    }
    if (m_dayFile.isEmpty())
        m_buffer.clear();
    return false;
}

QString SystemErrorText(int code)
{
    char buf[256] = {};
    // GNU strerror_r returns the message, which may or may not be buf.
    const char* msg = ::strerror_r(code, buf, sizeof buf);
    return QString::fromLocal8Bit(msg ? msg : buf);
}

} // namespace cv
