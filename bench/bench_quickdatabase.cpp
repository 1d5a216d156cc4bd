// Key/value store timings at the size of a large file version store:
// open 100,000 keys, 100,000 lookups, 100,000 new keys with deferred writing
// and one save. Goals: open < 300 ms, lookup < 2 µs, adding + save < 1 s.
#include "support/quickdatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>

namespace {

constexpr int kKeys = 100000;

QString keyOf(int i)
{
    // The folder number is i % 997 and the file name carries i, so every key is distinct: i = 1000
    // gives "Projekt 3\Bericht_1000.docx".
    return QStringLiteral("C:\\Users\\anna\\Documents\\Projekt %1\\Bericht_%2.docx").arg(i % 997).arg(i);
}

QString valueOf(int i)
{
    // For example, i = 2 gives "2|000014|65F1A2B3".
    return QStringLiteral("%1|0000%2|65F1A2B3").arg(i).arg(i * 7);
}

std::unique_ptr<cv::TQuickDatabase> store(const QString& dir)
{
    // This always uses exact-case collation, so both subfolders are filled by an exact-case store
    // and then reopened with the loop's collation.
    auto db = std::make_unique<cv::TQuickDatabase>(cv::TQDBCollation::ExactCase);
    db->SetDatabaseDir(dir);
    db->SetDatabaseName(QStringLiteral("Storage"));
    db->SetKeysEncoding(cv::ecUTF8);
    db->SetDataEncoding(cv::ecASCII);
    return db;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    for (const auto collation : {cv::TQDBCollation::ExactCase, cv::TQDBCollation::CaseInsensitive}) {
        const QString sub = dir.filePath(
            collation == cv::TQDBCollation::ExactCase ? QStringLiteral("exact") : QStringLiteral("nocase"));
        {
            auto db = store(sub);
            if (!db->Open())
                return 2;
            db->BeginUpdate();
            for (int i = 0; i < kKeys; ++i)
                db->Put(keyOf(i), valueOf(i));
            if (!db->EndUpdate())
                return 3;
        }
        std::printf("%s collation\n",
                    collation == cv::TQDBCollation::ExactCase ? "exact-case" : "case-insensitive");

        // This reopens with the loop's collation and without the encoding settings. The timed part
        // is Open alone.
        auto db = std::make_unique<cv::TQuickDatabase>(collation);
        db->SetDatabaseDir(sub);
        db->SetDatabaseName(QStringLiteral("Storage"));
        QElapsedTimer t;
        t.start();
        if (!db->Open())
            return 4;
        std::printf("  open %d keys:                 %8.1f ms\n", db->Count(), t.nsecsElapsed() / 1e6);

        // The fixed seed gives the same probe keys on every run. Building the keys before starting
        // the clock keeps string formatting out of the lookup time.
        QRandomGenerator rng(42);
        QList<QString> probes;
        probes.reserve(kKeys);
        for (int i = 0; i < kKeys; ++i)
            probes.append(keyOf(int(rng.bounded(kKeys))));
        qsizetype found = 0;
        t.restart();
        for (const QString& k : std::as_const(probes))
            found += db->Get(k).size();
        const double lookupNs = double(t.nsecsElapsed()) / kKeys;
        std::printf("  lookup (mean of %d):         %8.3f us%s\n", kKeys, lookupNs / 1000,
                    found > 0 ? "" : " (nothing found!)");

        t.restart();
        db->BeginUpdate();
        // Keys kKeys to 2·kKeys−1 are all new. putMs is taken before EndUpdate, and totalMs adds
        // the single save, after which Count should be 200000.
        for (int i = kKeys; i < 2 * kKeys; ++i)
            db->Put(keyOf(i), valueOf(i));
        const double putMs = t.nsecsElapsed() / 1e6;
        if (!db->EndUpdate())
            return 5;
        const double totalMs = t.nsecsElapsed() / 1e6;
        std::printf("  %d new keys (deferred):      %8.1f ms\n", kKeys, putMs);
        std::printf("  ... plus one save:            %8.1f ms (count %d)\n", totalMs, db->Count());
    }
    return 0;
}
