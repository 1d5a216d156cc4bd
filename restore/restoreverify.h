#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace cv {

class TRestoreSession;

// Reading a backup back without restoring it: every ZIP entry is read to
// its end (CRC, AES authentication), every ".pca" copy decrypted into a
// scratch file, every copy checked against the size and time the version
// store recorded when it was saved. With `compareSources` each file is also
// compared with the current source.
enum class TVerifyState { Ok, Changed, Missing, Damaged };

struct TVerifyLine
{
    TVerifyState state = TVerifyState::Ok;
    QString displayPath;
    QString detail; // why, for everything but Ok
};

struct TVerifySummary
{
    int ok = 0;
    int changed = 0;
    int missing = 0;
    int damaged = 0;
    bool cancelled = false;
    bool passed() const { return missing == 0 && damaged == 0 && !cancelled; }
};

// "ok", "changed", "missing", "damaged" (the stable words scripts read).
QString VerifyStateWord(TVerifyState state);

// The session must be open; `password` is the archive password (checked by
// the caller). `line` is called once per entry, in the medium's reading
// order (entry order, but disc by disc for a set of discs), and may return
// false to cancel; a cancelled disc question cancels as well.
TVerifySummary VerifyArchive(TRestoreSession& session, const QString& password, bool compareSources,
                             const std::function<bool(const TVerifyLine&, int done, int total)>& line);

} // namespace cv
