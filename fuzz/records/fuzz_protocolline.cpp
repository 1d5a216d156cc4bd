// libFuzzer target for the protocol day files (shared by several programs,
// so any of them may leave odd lines). The file reader must return exactly
// the well-formed complete lines, and each parsed line formatted again must
// parse to the same time, level and (sanitized) text.
#include "records/protocolformat.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace cv;

namespace {

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool hasControl(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar(0x2028) || c == QChar(0x2029)
            || c == QChar(0x85))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    static const QString path = dir.filePath(QStringLiteral("2013-05-02.csl"));

    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!writeFile(path, bytes))
        std::abort();
    const QList<TProtocolLine> read = ReadProtocolFile(path);

    // The same by hand: complete lines only, one CR stripped.
    QList<TProtocolLine> expected;
    QList<QByteArray> raw = bytes.split('\n');
    raw.removeLast();
    for (QByteArray l : raw) {
        if (l.endsWith('\r'))
            l.chop(1);
        if (auto line = ParseProtocolLine(QString::fromUtf8(l)))
            expected.append(*line);
    }
    if (read.size() != expected.size())
        std::abort();

    for (qsizetype i = 0; i < read.size(); ++i) {
        const TProtocolLine& p = read.at(i);
        if (p.seconds != expected.at(i).seconds || p.level != expected.at(i).level
            || p.text != expected.at(i).text)
            std::abort();
        if (p.level < 1 || p.level > 9 || p.seconds < 0 || p.seconds > 0xFFFFFFFFLL)
            std::abort();

        const QString clean = SanitizeProtocolText(p.text);
        if (hasControl(clean) || SanitizeProtocolText(clean) != clean)
            std::abort();
        const QString escaped = EscapeNameForProtocol(p.fileName());
        if (hasControl(escaped) || escaped.contains(u'\\'))
            std::abort();

        QByteArray formatted =
            FormatProtocolLine(p.time(), static_cast<TProtocolLevel>(p.level), p.text);
        if (!formatted.endsWith("\r\n") || formatted.count('\n') != 1)
            std::abort();
        formatted.chop(2);
        const auto back = ParseProtocolLine(QString::fromUtf8(formatted));
        if (!back || back->level != p.level || back->text != clean)
            std::abort();
        // Time stamp 0 stands for a time that cannot be written.
        if (p.seconds != 0 && back->seconds != p.seconds)
            std::abort();
    }
    return 0;
}
