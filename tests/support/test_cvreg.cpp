/*
 * Runs the cvreg command-line program as a separate process inside a sandbox and checks it against
 * the settings store the other programs use. Each test calls cvreg through runProgram and reads
 * its exit code, stdout and stderr. Where it matters, the test cross-checks the stored data
 * through TFoundation or SettingsDb. The tests expect these exit codes: 0 for success, 1 when a
 * value or key is absent or a batch line fails, 2 for refused arguments, and 3 when the store file
 * is not a settings database.
 */
#include "support/foundation.h"
#include "support/settingsdb.h"
#include "testsupport/programs.h"
#include "testsupport/sandbox.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using cv::SettingsDb;
using cv::SettingsValue;
using cvtest::ProgramResult;

namespace {

// Full path of the options key. TFoundation reads the same values under the section name
// "Options".
const QString kOptions = QStringLiteral("Software\\KAVRENT\\Corvane Backup v5\\Options");

// Starts the built cvreg with the arguments and optional stdin bytes. It returns whether the
// program finished, its exit code and both output streams.
ProgramResult cvreg(const QStringList& args, const QByteArray& input = {})
{
    return cvtest::runProgram(cvtest::programPath(QStringLiteral("cvreg")), args, input);
}

QString out(const ProgramResult& r)
{
    return QString::fromUtf8(r.out);
}

// Gives TFoundation the suite name, short name and app UID so it opens the same key tree cvreg
// writes into. The returned pointer is only a convenience.
cv::TFoundation* openCore(cv::TFoundation& core)
{
    core.SetAppSuiteName(QStringLiteral("Corvane Backup v5"));
    core.SetAppShortName(QStringLiteral("corvane"));
    core.SetAppUID(cv::kProductAppUID);
    core.Open();
    return &core;
}

} // namespace

// list prints one line per entry: name, type and data separated by tabs, with subkeys first as
// type "key". Ints and bools are stored as text, "true" as "1", and binary comes back as
// lower-case hex. In text, '%', tab and newline are written as %25, %09 and %0A, so each value
// stays on one line.
TEST(Cvreg, SetGetAndListEveryType)
{
    cvtest::Sandbox sb;
    const QList<QStringList> sets{
        {QStringLiteral("set"), kOptions, QStringLiteral("DataPath"), QStringLiteral("T:\\Corvane Backup\\")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("int"), kOptions,
         QStringLiteral("Priority"), QStringLiteral("-14")},
        {QStringLiteral("set"), QStringLiteral("--type=bool"), kOptions, QStringLiteral("Sounds"),
         QStringLiteral("true")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("multi"), kOptions,
         QStringLiteral("List"), QStringLiteral("a b"), QStringLiteral("c")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("multi"), kOptions,
         QStringLiteral("None")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("binary"), kOptions,
         QStringLiteral("Bin"), QStringLiteral("00FFa0")},
        {QStringLiteral("set"), kOptions, QStringLiteral("Odd"), QStringLiteral("50%\ttab\nline")},
        {QStringLiteral("set"), kOptions + QStringLiteral("\\Sub"), QStringLiteral("x"), QStringLiteral("1")},
    };
    for (const QStringList& a : sets) {
        const ProgramResult r = cvreg(a);
        ASSERT_TRUE(r.finished);
        ASSERT_EQ(r.exitCode, 0) << a.join(QLatin1Char(' ')).toStdString() << r.err.toStdString();
    }

    ProgramResult r = cvreg({QStringLiteral("list"), kOptions.toLower()});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(out(r), QStringLiteral("Sub\tkey\t\n"
                                     "DataPath\ttext\tT:\\Corvane Backup\\\n"
                                     "Priority\ttext\t-14\n"
                                     "Sounds\ttext\t1\n"
                                     "List\tmulti\ta b\tc\n"
                                     "None\tmulti\t\n"
                                     "Bin\tbinary\t00ffa0\n"
                                     "Odd\ttext\t50%25%09tab%0Aline\n"));

    // Key paths and value names are matched case-insensitively, both here and in the lower-cased
    // list call above.
    r = cvreg({QStringLiteral("get"), kOptions, QStringLiteral("DATAPATH")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(out(r), QStringLiteral("T:\\Corvane Backup\\\n"));

    // The programs read what cvreg wrote.
    cv::TFoundation core;
    openCore(core);
    EXPECT_EQ(core.ReadInteger(QStringLiteral("Options"), QStringLiteral("Priority"), 0), -14);
    EXPECT_TRUE(core.ReadBool(QStringLiteral("Options"), QStringLiteral("Sounds"), false));
    QStringList list;
    core.ReadStringList(QStringLiteral("Options"), QStringLiteral("List"), list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("a b"), QStringLiteral("c")}));

    // Deleting a value that is gone still exits 0, while get of it exits 1. delete-key removes the
    // whole tree, so listing the options key afterwards exits 1 with a message.
    r = cvreg({QStringLiteral("delete"), kOptions, QStringLiteral("datapath")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(cvreg({QStringLiteral("get"), kOptions, QStringLiteral("DataPath")}).exitCode, 1);
    EXPECT_EQ(cvreg({QStringLiteral("delete"), kOptions, QStringLiteral("DataPath")}).exitCode, 0);
    EXPECT_EQ(cvreg({QStringLiteral("delete-key"), QStringLiteral("Software\\KAVRENT")}).exitCode, 0);
    r = cvreg({QStringLiteral("list"), kOptions});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.isEmpty());
}

// Every refused call exits 2, writes a message starting with "cvreg: " to stderr and writes
// nothing to stdout. Refused cases include: an int that is not a number or exceeds 32 bits
// (4294967296 is 2^32), odd-length or non-hex binary, an empty multi entry, an unknown type, a
// 256-character secure value, deleting the root, and extra batch arguments.
TEST(Cvreg, BadArgumentsAreRefusedClearly)
{
    cvtest::Sandbox sb;
    const QList<QStringList> bad{
        {},
        {QStringLiteral("frobnicate")},
        {QStringLiteral("list")},
        {QStringLiteral("get"), kOptions},
        {QStringLiteral("set"), kOptions, QStringLiteral("A")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("int"), kOptions, QStringLiteral("A"),
         QStringLiteral("12x")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("int"), kOptions, QStringLiteral("A"),
         QStringLiteral("4294967296")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("bool"), kOptions, QStringLiteral("A"),
         QStringLiteral("ja")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("binary"), kOptions, QStringLiteral("A"),
         QStringLiteral("abc")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("binary"), kOptions, QStringLiteral("A"),
         QStringLiteral("zz")},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("multi"), kOptions, QStringLiteral("A"),
         QStringLiteral("x"), QString()},
        {QStringLiteral("set"), QStringLiteral("-t"), QStringLiteral("float"), kOptions, QStringLiteral("A"),
         QStringLiteral("1")},
        {QStringLiteral("set-secure"), kOptions, QStringLiteral("A"), QString(256, QLatin1Char('p'))},
        {QStringLiteral("delete-key"), QStringLiteral("\\")},
        {QStringLiteral("batch"), QStringLiteral("extra")},
    };
    for (const QStringList& a : bad) {
        SCOPED_TRACE(a.join(QLatin1Char(' ')).toStdString());
        const ProgramResult r = cvreg(a);
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.startsWith("cvreg: ")) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // Nothing of the refused writes arrived.
    EXPECT_FALSE(SettingsDb().keyExists(kOptions));
}

// A file of text lines sits where the settings database belongs. Every command, reading or
// writing, must end with exit 3 and a message naming the file, and the file must keep every byte.
TEST(Cvreg, NotADatabaseIsReportedWithoutDamage)
{
    cvtest::Sandbox sb;
    const QByteArray junk = QByteArray("this is not a settings store\n").repeated(100);
    sb.writeFile(QStringLiteral("hkcu.sqlite"), junk);
    const QList<QStringList> commands{
        {QStringLiteral("list"), kOptions},
        {QStringLiteral("get"), kOptions, QStringLiteral("A")},
        {QStringLiteral("set"), kOptions, QStringLiteral("A"), QStringLiteral("1")},
        {QStringLiteral("set-secure"), kOptions, QStringLiteral("A"), QStringLiteral("1")},
        {QStringLiteral("delete-key"), kOptions},
    };
    for (const QStringList& a : commands) {
        SCOPED_TRACE(a.join(QLatin1Char(' ')).toStdString());
        const ProgramResult r = cvreg(a);
        ASSERT_TRUE(r.finished) << "crashed or hung";
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_TRUE(
            QString::fromUtf8(r.err).contains(QStringLiteral("keine Einstellungsdatenbank oder beschädigt")))
            << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.err).contains(sb.hkcuPath()));
    }
    QFile f(sb.hkcuPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
}

// Secure values written by TFoundation must read back through cvreg, and the other way round. The
// stored bytes of one secret must match whichever side wrote them, so the stored form does not
// vary between writes.
TEST(Cvreg, SecureValuesMatchThePrograms)
{
    cvtest::Sandbox sb;
    cv::TFoundation core;
    openCore(core);
    const QString set = QStringLiteral("MediaSet\\2");
    const QString key = QStringLiteral("Software\\KAVRENT\\Corvane Backup v5\\") + set;
    const QString secret = QStringLiteral("Geheim für €uro & Co.");

    // Program writes, cvreg reads.
    ASSERT_TRUE(core.WriteSecureValue(set, QStringLiteral("FtpPassword"), secret));
    ASSERT_TRUE(core.WriteSecureString(set, QStringLiteral("Str"), secret));
    ProgramResult r = cvreg({QStringLiteral("get-secure"), key, QStringLiteral("FtpPassword")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(out(r), secret + QLatin1Char('\n'));
    r = cvreg({QStringLiteral("get-secure-string"), key, QStringLiteral("Str")});
    EXPECT_EQ(out(r), secret + QLatin1Char('\n'));

    // cvreg writes, the program reads; the stored form is the very same.
    ASSERT_EQ(cvreg({QStringLiteral("set-secure"), key, QStringLiteral("Copy"), secret}).exitCode, 0);
    ASSERT_EQ(cvreg({QStringLiteral("set-secure-string"), key, QStringLiteral("CopyStr"), secret}).exitCode,
              0);
    EXPECT_EQ(core.ReadSecureValue(set, QStringLiteral("Copy")), secret);
    EXPECT_EQ(core.ReadSecureString(set, QStringLiteral("CopyStr")), secret);
    SettingsDb db;
    EXPECT_EQ(db.value(key, QStringLiteral("Copy"))->data,
              db.value(key, QStringLiteral("FtpPassword"))->data);
    EXPECT_EQ(db.value(key, QStringLiteral("CopyStr"))->data, db.value(key, QStringLiteral("Str"))->data);

    // Too long for the slot: refused, the old value stays.
    r = cvreg({QStringLiteral("set-secure"), key, QStringLiteral("Copy"), QString(200, QLatin1Char('x'))});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(core.ReadSecureValue(set, QStringLiteral("Copy")), secret);
    // A plain text value is not taken for a secure value.
    EXPECT_EQ(cvreg({QStringLiteral("get-secure"), key, QStringLiteral("Str")}).exitCode, 2);
}

TEST(Cvreg, BatchEscapesAndStopsAtFirstFailure)
{
    cvtest::Sandbox sb;
    const QByteArray input =
        (QStringLiteral("set\t") + kOptions + QStringLiteral("\tA\tx%09y%25\n\n") + QStringLiteral("get\t") +
         kOptions + QStringLiteral("\tA\n") + QStringLiteral("get\t") + kOptions +
         QStringLiteral("\tMissing\n") + QStringLiteral("set\t") + kOptions + QStringLiteral("\tB\tnever\n"))
            .toUtf8();
    const ProgramResult r = cvreg({QStringLiteral("batch")}, input);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(out(r), QStringLiteral("x%09y%25\n"));
    EXPECT_TRUE(r.err.contains("Zeile 4")) << r.err.toStdString();
    SettingsDb db;
    EXPECT_EQ(db.value(kOptions, QStringLiteral("A"))->text(), QStringLiteral("x\ty%"));
    EXPECT_FALSE(db.value(kOptions, QStringLiteral("B")));

    for (const char* broken : {"get\tK\t%zz\n", "get\tK\tabc%4\n", "batch\n"}) {
        SCOPED_TRACE(broken);
        const ProgramResult bad = cvreg({QStringLiteral("batch")}, QByteArray(broken));
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_TRUE(bad.err.contains("Zeile 1")) << bad.err.toStdString();
    }
}

// Two batch processes write 1000 values each under one key, named a0 to a999 and b0 to b999 with
// value i * 7. Each lists the key after every hundredth set (i % 100 == 99, ten times). All 2000
// names must end up present with the right value; for example, "b17" holds "119".
TEST(Cvreg, TwoWritersAtOnceLoseNothing)
{
    cvtest::Sandbox sb;
    constexpr int kPerWriter = 1000;
    const QString key = QStringLiteral("Software\\KAVRENT\\Stress");
    // Both writers share one key and interleave with reads of each other's values.
    auto script = [&](const QString& prefix) {
        QByteArray s;
        for (int i = 0; i < kPerWriter; ++i) {
            s += QStringLiteral("set\t%1\t%2%3\t%4\n").arg(key, prefix).arg(i).arg(i * 7).toUtf8();
            if (i % 100 == 99)
                s += QStringLiteral("list\t%1\n").arg(key).toUtf8();
        }
        return s;
    };
    // Both processes start before either receives input, so their writes overlap. Closing stdin
    // ends each batch.
    QProcess a;
    QProcess b;
    a.start(cvtest::programPath(QStringLiteral("cvreg")), {QStringLiteral("batch")});
    b.start(cvtest::programPath(QStringLiteral("cvreg")), {QStringLiteral("batch")});
    ASSERT_TRUE(a.waitForStarted());
    ASSERT_TRUE(b.waitForStarted());
    a.write(script(QStringLiteral("a")));
    b.write(script(QStringLiteral("b")));
    a.closeWriteChannel();
    b.closeWriteChannel();
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

    SettingsDb db;
    const auto values = db.values(key);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->size(), 2 * kPerWriter);
    QSet<QString> seen;
    for (const SettingsValue& v : *values) {
        // mid(1) drops the one-letter writer prefix to recover i.
        const int i = v.name.mid(1).toInt();
        EXPECT_EQ(v.text(), QString::number(i * 7)) << v.name.toStdString();
        seen.insert(v.name);
    }
    EXPECT_EQ(seen.size(), 2 * kPerWriter);
}
