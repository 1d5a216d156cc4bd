#pragma once

#include "disc/discengine.h"
#include "executor/media/mediumhandler.h"

#include <QChar>
#include <QElapsedTimer>
#include <QStringList>
#include <functional>
#include <memory>

namespace cv {

class TExecutor;

// Name of the pool index on every disc of a pooled copy or folder-archive
// backup, beside the restore header (docs/optical.md).
inline constexpr QLatin1StringView PoolIndexName{"Restore.idx"};

// Optical media (type 2): the run writes into a media pool that is burnt
// onto a disc whenever the next file or archive would not fit, and once
// more at the end. The disc engine is the drive table's optical letters
// over libburn; a "stdio:" letter writes image files.
class TOpticalMediumHandler final : public TMediumHandler
{
public:
    // engine: nullptr makes the libburn engine (or the test factory's).
    explicit TOpticalMediumHandler(TExecutor& executor, std::unique_ptr<disc::DiscEngine> engine = nullptr);
    ~TOpticalMediumHandler() override;

    // The device of the set's letter, its medium, the erase authorisation
    // and the erase of a rewritable disc; ready when blocks are free.
    bool PrepareMedium(TTargetContext& context) override;
    // Closes the tray, then 5 s (10 s before a retry) for the drive to load
    // the disc; a pseudo-drive has no tray and no pause.
    void BeforeFirstWait(TTargetContext& context) override;
    void PauseBeforeRetry(TTargetContext& context) override;
    // "Ermittelte Medienpool-Größe: ", the pool's capacity, the pool folder.
    bool SetUp(TTargetContext& context) override;
    // AdmitToPool: refusals, and the burn of a full pool before the next disc.
    bool Admit(TTargetContext& context, qint64 size) override;
    bool StagesArchives() const override { return true; }
    bool ShortNames() const override { return true; }
    // The last disc, when the pool holds anything.
    bool Deliver(TTargetContext& context) override;
    void Release(TTargetContext& context) override;

    // Erases the rewritable disc in the selected device; true when it ended well.
    bool EraseDisc();
    // Burns the pool onto the disc in the selected device; true when written.
    bool BurnPool(TTargetContext& context, bool lastDisc);

    qint64 PoolCapacity() const { return m_capacity; }
    qint64 PoolUsed() const { return m_used; }
    int DiscNumber() const { return m_discNumber; }

    // What one file or archive of `size` bytes takes on a disc: whole
    // blocks of 2048 bytes and one block for its directory records.
    static qint64 DiscSpaceOf(qint64 size);

private:
    enum class Wait { Write, Erase };
    bool waitForEngine(Wait what);
    void writePoolIndex(TTargetContext& context);
    void addPoolFolderIcons(TTargetContext& context);

    TExecutor& m_executor;
    std::unique_ptr<disc::DiscEngine> m_engine;
    disc::DiscDevice* m_device = nullptr;
    qint64 m_capacity = 0;
    qint64 m_used = 0;    // bytes admitted since the last burn
    qint64 m_charged = 0; // the same as space on the disc
    int m_discNumber = 1;
    bool m_busy = false;
    bool m_burnFailed = false;
    bool m_eraseFailed = false;
    QStringList m_writtenIndex; // pool index lines of the discs written so far
    QString m_jobName;
    QElapsedTimer m_lastEvent; // since the engine last reported
};

// CloseDriveTray: the drive command of the letter's drive; failures and
// letters without a drive are ignored.
void CloseDriveTray(QChar driveLetter);

// Test seam: makes the disc engine of every optical target run; empty: the
// libburn engine over the drive table.
using TDiscEngineFactory = std::function<std::unique_ptr<disc::DiscEngine>()>;
void SetDiscEngineFactory(TDiscEngineFactory factory);

} // namespace cv
