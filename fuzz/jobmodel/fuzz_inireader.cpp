// libFuzzer target for the INI reader: any bytes must parse, and what the
// writer makes of them must parse to the same sections, keys and values.
#include "jobmodel/inifile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const cv::IniDocument doc = cv::IniDocument::parse(bytes);
    const cv::IniDocument again = cv::IniDocument::parse(doc.toBytes());

    const QStringList sections = doc.sections();
    if (sections != again.sections())
        std::abort();
    for (const QString& s : sections) {
        const auto entries = doc.entries(s);
        if (entries != again.entries(s))
            std::abort();
        for (const auto& [key, value] : entries) {
            if (doc.value(s, key) != value)
                std::abort();
        }
    }

    // Changing a parsed document must keep it readable.
    cv::IniDocument edited = doc;
    edited.setValue(u"Fuzz", u"Key=1", QStringLiteral("v"));
    if (!sections.isEmpty() && cv::IniDocument::isValidSectionName(sections.first()))
        edited.setValue(sections.first(), u"Added", QStringLiteral("x"));
    const cv::IniDocument third = cv::IniDocument::parse(edited.toBytes());
    if (third.value(u"Fuzz", u"Key=1") != QStringLiteral("v"))
        std::abort();
    return 0;
}
