// libFuzzer target for the file version store's values: a decoded record
// encodes back to its text, a chain splits into pieces that rebuild it, and
// setting an entry in a well-formed chain replaces or appends exactly it.
#include "records/versionrecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace cv;

namespace {

bool isHex(QStringView s)
{
    for (QChar c : s) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const auto record = DecodeVersionRecord(text);
    if (record.has_value() != (text.size() == VersionRecordLength && isHex(text)))
        std::abort();
    if (record) {
        if (EncodeVersionRecord(record->fileTime, record->size) != text.toUpper())
            std::abort();
        // Callers show the time; any stored value must be safe to convert.
        const QDateTime when = record->lastWriteLocal();
        if (record->fileTime == 0 && when.isValid())
            std::abort();
    }

    const QList<TVersionEntry> chain = ParseVersionChain(text);
    if (chain.size() != text.count(u'#'))
        std::abort();
    QString rebuilt;
    bool wellFormed = true;
    for (const TVersionEntry& e : chain) {
        if (e.archiveId.size() > 8 || (!e.record.isEmpty() && e.archiveId.size() != 8))
            std::abort();
        rebuilt += u'#' + e.archiveId + e.record;
        wellFormed = wellFormed && e.archiveId.size() == 8 && isHex(e.archiveId) && DecodeVersionRecord(e.record);
    }
    if (rebuilt != (chain.isEmpty() ? QString() : text.mid(text.indexOf(u'#'))))
        std::abort();

    // Only the store's own chains (no text before the first entry) are edited.
    if (!wellFormed || !(text.isEmpty() || text.startsWith(u'#')) || chain.isEmpty())
        return 0;
    const QString id = chain.at(chain.size() / 2).archiveId;
    const QString fresh = EncodeVersionRecord(0x01D9ABCD12345678ULL, 4711);
    const QList<TVersionEntry> edited = ParseVersionChain(SetVersionEntry(text, id, fresh));
    if (edited.size() != chain.size())
        std::abort();
    bool replaced = false;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        if (edited.at(i).archiveId != chain.at(i).archiveId)
            std::abort();
        const bool first = !replaced && chain.at(i).archiveId == id;
        if (edited.at(i).record != (first ? fresh : chain.at(i).record))
            std::abort();
        replaced = replaced || first;
    }
    const QString newId = QStringLiteral("FFFFFFFF");
    bool known = false;
    for (const TVersionEntry& e : chain)
        known = known || e.archiveId == newId;
    if (!known) {
        const QList<TVersionEntry> appended = ParseVersionChain(SetVersionEntry(text, newId, fresh));
        if (appended.size() != chain.size() + 1 || appended.last().archiveId != newId
            || appended.last().record != fresh)
            std::abort();
    }
    return 0;
}
