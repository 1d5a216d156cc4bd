// Adds entries to a key/value store and saves it, round after round, until
// it is killed. Each round i adds the keys k<i>_0 … k<i>_49, sets "gen" to i,
// saves and then prints "saved <i>". The first round also adds a filler of
// 20,000 keys so that every save takes a while.
//
// Usage: support_qdb_savehelper <folder>
#include "support/quickdatabase.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 1;
    cv::TQuickDatabase db;
    db.SetDatabaseDir(QString::fromLocal8Bit(argv[1]));
    db.SetDatabaseName(QStringLiteral("Storage"));
    db.SetKeysEncoding(cv::ecUTF8);
    db.SetDataEncoding(cv::ecASCII);
    if (!db.Open()) {
        std::printf("open failed %d\n", db.LastError());
        return 2;
    }
    const QString gen = db.Get(QStringLiteral("gen"));
    int round = gen.isEmpty() ? 0 : gen.toInt() + 1;
    for (int n = 0; n < 100000; ++n, ++round) {
        db.BeginUpdate();
        if (round == 0) {
            for (int f = 0; f < 20000; ++f)
                db.Put(QStringLiteral("C:\\filler\\file%1.txt").arg(f), QStringLiteral("0000000%1").arg(f));
        }
        for (int j = 0; j < 50; ++j)
            db.Put(QStringLiteral("k%1_%2").arg(round).arg(j), QStringLiteral("v%1_%2").arg(round).arg(j));
        db.Put(QStringLiteral("gen"), QString::number(round));
        if (!db.EndUpdate()) {
            std::printf("save failed %d\n", db.LastError());
            return 3;
        }
        std::printf("saved %d\n", round);
        std::fflush(stdout);
    }
    return 0;
}
