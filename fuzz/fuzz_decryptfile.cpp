// Encrypted file copies come from backup media: a damaged or forged file must
// never make the decryption read or write beyond its buffers.
#include "support/codepage.h"
#include "support/crypts.h"
#include "support/secretconstants.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const QString source = dir.filePath(QStringLiteral("in.pca"));
    static const QString target = dir.filePath(QStringLiteral("out.bin"));
    static const QByteArray password("fuzz4");

    QByteArray content(reinterpret_cast<const char*>(data), qsizetype(size));
    cv::TCrypts c;
    c.SetKey(password);
    // Mostly behind a valid header, so that the body is reached.
    if (!content.isEmpty() && (content[0] & 1))
        content =
            c.EncryptString(cv::toSingleByte(cv::EncryptedFileHeaderText())).toLatin1() + content.mid(1);
    {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(content);
    }
    int code = 0;
    (void)c.DecryptFile(source, target, &code);
    QFile::remove(target);
    return 0;
}
