#pragma once

#include <QChar>
#include <QList>
#include <QObject>
#include <QString>

namespace cv::disc {

// What the executor learns about the medium in a device.
struct MediumInfo
{
    int mediumPresent = 0; // non-zero: a medium is loaded
    bool erasable = false; // a rewritable medium that holds data
};

// Progress of a write; status values the executor relies on:
// kWriteClosing, kWriteEndedFailed, kWriteEndedWell.
struct WriteProgress
{
    int imageId = 0;
    int imageProgress = 0; // percent
    qint64 blocksWritten = 0;
    qint64 totalBlocks = 0;
    int currentTrack = 0;
    int trackCount = 0;
    int trackProgress = 0;
    qint64 trackBlocksWritten = 0;
    qint64 trackTotalBlocks = 0;
    int status = 0;
};

constexpr int kWritePreparing = 1;
constexpr int kWriteWriting = 4;
constexpr int kWriteClosing = 6;
constexpr int kWriteEndedFailed = 9; // failed or cancelled
constexpr int kWriteEndedWell = 10;

constexpr int kEraseRunning = 1;
constexpr int kEraseEndedWell = 2;
constexpr int kEraseEndedFailed = 3;

// The error object of a failed write: the first code is the engine's message
// code, the second the system error number (0 when none).
struct WriteError
{
    QString text;
    int code = 0;
    int secondCode = 0;
};

// One writer. Owned by its engine; valid while the engine lives.
class DiscDevice
{
public:
    virtual ~DiscDevice();
    virtual QChar driveLetter() const = 0;
    // True when the device can be opened for writing now.
    virtual bool usable() = 0;
    // The address writes go to (for a pseudo-drive the current image file).
    virtual QString address() const = 0;
};

// The write project: its file layout and its volume description.
class WriteProject
{
public:
    struct Item
    {
        QString nativeFolder; // the folder whose entries are added
        QString mask;         // "*.*" or "*" for all; else a wildcard on names
        QString destination;  // Windows form inside the disc, "\" = root
    };

    // File layout.
    void clearLayout() { m_items.clear(); }
    // pattern: folder + wildcard, in Windows form ("C:\tmp\$42A2\*.*") or
    // native ("/tmp/$42A2/*.*"); false when the folder does not exist.
    bool addFolderContent(const QString& pattern, const QString& destination);
    const QList<Item>& items() const { return m_items; }

    // Volume description.
    void setVolumeLabel(const QString& label) { m_label = label; }
    QString volumeLabel() const { return m_label; }

    // Options set once per burn. The image is streamed, so the temporary
    // folder is only kept for engines that need one.
    void setTempFolder(const QString& nativeFolder) { m_tempFolder = nativeFolder; }
    QString tempFolder() const { return m_tempFolder; }

private:
    QList<Item> m_items;
    QString m_label;
    QString m_tempFolder;
};

// The disc-writing engine as the executor sees it. Operations return at once;
// erasing and writing report their course through the signals, which are
// emitted on the engine's thread while its event loop runs.
class DiscEngine : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DiscEngine() override;

    virtual void initialise(int flags) = 0;
    virtual int deviceCount() const = 0;
    virtual DiscDevice* device(int index) = 0;
    virtual WriteProject& writeProject() = 0;

    // index -1: the device itself (the only form the executor uses).
    virtual void readMedium(DiscDevice& device, int index) = 0;
    virtual MediumInfo mediumInformation(DiscDevice& device) = 0;
    // Free capacity in blocks of 2048 bytes; session 0 or -1 (whole medium).
    virtual qint64 freeBlocks(DiscDevice& device, int session) = 0;
    virtual int eraseMode(DiscDevice& device) = 0;
    // Starts erasing; the end comes as eraseStatus 2 or 3.
    virtual void erase(DiscDevice& device, int index, int mode) = 0;

    // True when writing has started; the end comes as writeStatus 9 or 10,
    // a failure also as writeError before it.
    virtual bool startWrite(WriteProject& project, DiscDevice& device) = 0;
    virtual void cancelWrite(WriteProject& project, DiscDevice& device) = 0;
    // After every finished burn: the device lets go of the medium.
    virtual void afterWrite(DiscDevice& device) = 0;
    // After the user was asked for the next disc.
    virtual void beforeNextDisc(DiscDevice& device) = 0;

Q_SIGNALS:
    void writeStatus(const cv::disc::WriteProgress& progress);
    void writeError(int imageId, const cv::disc::WriteError& error);
    void eraseStatus(int deviceIndex, int status, int progress);
    void itemAdded(int imageId, const QString& discPath);
};

} // namespace cv::disc
