// Scrambled settings values and enciphered constants come from files and the
// settings store: decoding must stay within its buffers for any text.
#include "support/crypts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const auto* chars = reinterpret_cast<const char*>(data);
    // First byte: split between key and text; second: flags and offset.
    const size_t keyLength = std::min<size_t>(data[0] % 64, size - 2);
    const QByteArray key(chars + 2, qsizetype(keyLength));
    const QString text = QString::fromLatin1(chars + 2 + keyLength, qsizetype(size - 2 - keyLength));
    const bool utf8 = data[1] & 1;

    (void)cv::TCrypts::FromText(text);
    if (!key.isEmpty()) {
        cv::TCrypts c;
        c.SetKey(key);
        (void)c.DecryptString(text);
    }
    (void)cv::UnscrambleText(text, QString(), QString::fromLatin1(key), utf8);
    static const int offsets[] = {0, 22, 3840, 3841, 32768, 65281, 1048321};
    (void)cv::TCrypts::DecodeConstant(text, offsets[(data[1] >> 1) % 7], utf8);
    return 0;
}
