#pragma once
// A small world of recorded backups for the report tests: an archive index
// and a version store in a sandbox's data folder.

#include "records/archiveindex.h"
#include "records/versionrecord.h"
#include "records/versionstore.h"
#include "support/quickdatabase.h"
#include "testsupport/sandbox.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace cvtest {

struct ReportArchive
{
    QString folder; // Windows form
    QString job;
    int mediaType = 1;
    QDateTime date;
    QDateTime fullDate; // invalid: the run was full
    int files = 0;
    qint64 bytes = 0;
    qint64 durationMs = 0;
};

class ReportWorld
{
public:
    explicit ReportWorld(Sandbox& box) : m_box(box)
    {
        box.setDrives(QStringLiteral("C=/;B=%R/b"));
        QDir().mkpath(archivesFolder());
    }
    QString archivesFolder() const { return m_box.dataDir() + QStringLiteral("/Log/Archives"); }
    QString indexPath() const { return archivesFolder() + QStringLiteral("/Index.dat"); }

    // Records the archive (a full run, then an update when `fullDate` is
    // set) and returns its id.
    QString addArchive(const ReportArchive& a)
    {
        // Fixed ids: GetArchiveId would wait for a new second per archive.
        cv::TArchiveStats s;
        s.archiveId = QString::number(0x60000000 + ++m_archives, 16).toUpper();
        EXPECT_TRUE(bool(cv::TIniFile::CreateFile(indexPath(), cv::ArchiveMapSection)));
        {
            cv::TIniFile index(indexPath());
            index.WriteString(cv::ArchiveMapSection, s.archiveId, a.folder);
            EXPECT_TRUE(bool(index.UpdateFile()));
        }
        s.jobName = a.job;
        s.mediaName = QStringLiteral("Medium %1").arg(a.mediaType);
        s.mediaType = a.mediaType;
        s.format = 2;
        s.fileCount = a.files;
        s.processedCount = a.files;
        s.processedSize = a.bytes;
        s.durationMs = a.durationMs;
        s.backupMode = 2;
        s.jobStart = a.fullDate.isValid() ? a.fullDate : a.date;
        EXPECT_TRUE(bool(cv::WriteArchiveIndexEntry(indexPath(), s)));
        if (a.fullDate.isValid()) {
            s.backupMode = 1;
            s.jobStart = a.date;
            s.processedCount = a.files / 2;
            s.processedSize = a.bytes / 2;
            EXPECT_TRUE(bool(cv::WriteArchiveIndexEntry(indexPath(), s)));
        }
        return s.archiveId;
    }

    // source path -> chain of (archive id, time, size)
    struct Version
    {
        QString archiveId;
        QDateTime time;
        qint64 size;
    };
    void writeStore(const QList<QPair<QString, QList<Version>>>& files)
    {
        const auto store = cv::NewVersionStore(archivesFolder());
        ASSERT_TRUE(store->Open());
        store->BeginUpdate();
        for (const auto& [path, versions] : files) {
            QString chain = store->Get(path);
            for (const Version& v : versions)
                chain = cv::SetVersionEntry(
                    chain, v.archiveId, cv::EncodeVersionRecord(cv::FileTimeFromDateTime(v.time), v.size));
            store->Put(path, chain);
        }
        ASSERT_TRUE(store->EndUpdate());
        store->Close();
    }

private:
    Sandbox& m_box;
    int m_archives = 0;
};

} // namespace cvtest
