// The report search over a version store of 200,000 files with 3 versions
// each: loading the store (measured alone) and a search that stops at
// 10,000 rows. Usage: bench_report [files]
#include "bench/benchworld.h"
#include "manager/model/reportsearch.h"
#include "records/archiveindex.h"
#include "records/versionrecord.h"
#include "records/versionstore.h"
#include "support/quickdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

using namespace cv;
using namespace cv::manager;
using namespace Qt::StringLiterals;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 200000;
    QTemporaryDir dir;
    // Home, XDG folders and the settings store go below the temporary folder.
    UseBenchWorld(dir.path());
    const QString archives = dir.filePath(u"Archives"_s);
    const QString index = archives + u"/Index.dat"_s;
    QDir().mkpath(archives);
    QStringList ids;
    for (int a = 0; a < 3; ++a) {
        TArchiveStats s;
        // One id for each of three archive folders in this index; the ids are kept in order for
        // the version chains.
        s.archiveId = GetArchiveId(index, u"O:\\Backups\\Archiv%1\\"_s.arg(a));
        s.jobName = u"Auftrag %1"_s.arg(a);
        s.mediaType = 2;
        s.jobStart = QDateTime(QDate(2026, 5, 1 + a), QTime(9, 0));
        s.backupMode = 2;
        WriteArchiveIndexEntry(index, s);
        ids.append(s.archiveId);
    }
    {
        // Scoped, so the store is closed before TReportSearch reads the same folder.
        const auto store = NewVersionStore(archives);
        if (!store->Open())
            return 1;
        store->BeginUpdate();
        // One encoded record, built once and reused for every version of every file.
        const QString record = EncodeVersionRecord(FileTimeFromDateTime(QDateTime::currentDateTime()), 4096);
        for (int i = 0; i < files; ++i) {
            QString chain;
            // Each file's chain holds one '#'-prefixed entry per archive, three versions in all.
            for (const QString& id : ids)
                chain += u'#' + id + record;
            // Folders cycle through 500 names; e.g. file 1234 lands in Ordner 234.
            store->Put(u"C:\\home\\anna\\Dokumente\\Ordner %1\\datei %2.txt"_s.arg(i % 500).arg(i), chain);
        }
        store->EndUpdate();
        store->Close();
    }
    std::printf("store: %d files x 3 versions\n", files);
    TReportSearch search(archives, index);
    QElapsedTimer t;
    t.start();
    // A search with no match does the loading, so the later timings cover searching only; any row
    // found makes the exit status 1.
    TReportResult warm = search.Search(u"keine passende datei"_s);
    std::printf("load (open, read keys) and an empty search: %lld ms\n", t.elapsed());
    t.restart();
    const TReportResult r = search.Search(u"datei"_s);
    std::printf("search stopping at the limit: %lld ms, %lld rows, %s\n", t.elapsed(),
                qlonglong(r.rows.size()), r.status == TReportStatus::Limit ? "limit" : "no limit");
    t.restart();
    // The job-prefix search is timed apart from the plain text search.
    const TReportResult job = search.Search(u"job:auftrag 1"_s);
    std::printf("job prefix search: %lld ms, %lld rows\n", t.elapsed(), qlonglong(job.rows.size()));
    return warm.rows.isEmpty() ? 0 : 1;
}
