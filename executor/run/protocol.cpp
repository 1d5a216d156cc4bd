#include "executor/run/protocol.h"

#include "platform/clock.h"

#include <cerrno>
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
    const bool ok = AppendProtocolFile(m_dayFile, m_buffer);
    m_buffer.clear();
    return ok;
}

QString SystemErrorText(int code)
{
    char buf[256] = {};
    // GNU strerror_r returns the message, which may or may not be buf.
    const char* msg = ::strerror_r(code, buf, sizeof buf);
    return QString::fromLocal8Bit(msg ? msg : buf);
}

} // namespace cv
