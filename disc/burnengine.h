#pragma once

#include "disc/discengine.h"
#include "platform/drives.h"

#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <vector>

namespace cv::disc {

class BurnDevice;

// The disc engine over libburn (drives, erasing, writing) and libisofs (the
// ISO 9660 image with Rock Ridge and Joliet, built from the layout while it
// is written). Devices are the optical letters of the drive table; a
// "stdio:" address is a pseudo-drive whose disc is an image file with the
// drive's emulated capacity. libburn works in threads of its own; this class
// polls it from a timer, so every signal comes on the engine's thread while
// its event loop runs.
class BurnEngine : public DiscEngine
{
    Q_OBJECT
public:
    // Devices from DriveTable::current().
    explicit BurnEngine(QObject* parent = nullptr);
    // Devices from the given optical drives (tests).
    explicit BurnEngine(const QList<platform::Drive>& drives, QObject* parent = nullptr);
    ~BurnEngine() override;

    void initialise(int flags) override;
    int deviceCount() const override;
    DiscDevice* device(int index) override;
    WriteProject& writeProject() override { return m_project; }

    void readMedium(DiscDevice& device, int index) override;
    MediumInfo mediumInformation(DiscDevice& device) override;
    qint64 freeBlocks(DiscDevice& device, int session) override;
    int eraseMode(DiscDevice& device) override;
    void erase(DiscDevice& device, int index, int mode) override;

    bool startWrite(WriteProject& project, DiscDevice& device) override;
    void cancelWrite(WriteProject& project, DiscDevice& device) override;
    void afterWrite(DiscDevice& device) override;
    void beforeNextDisc(DiscDevice& device) override;

    // True while a write or an erase runs.
    bool busy() const;

    struct Job;

private:
    void poll();
    void finishJob();
    BurnDevice* own(DiscDevice& device) const;

    std::vector<std::unique_ptr<BurnDevice>> m_devices;
    WriteProject m_project;
    std::unique_ptr<Job> m_job;
    QTimer m_poll;
    int m_nextImageId = 1;
    bool m_initialised = false;
};

} // namespace cv::disc
