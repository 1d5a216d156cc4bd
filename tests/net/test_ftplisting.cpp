/*
 * Table-driven checks of the parsers that turn single MLSD and LIST lines, and whole listings,
 * into entries with kind, name and size. Each LineCase holds one input line, whether it should
 * parse, and the expected fields. check() compares them, and the two parameterized suites run
 * every case through ParseMlsdLine or ParseListLine.
 */
#include "net/ftplisting.h"

#include <gtest/gtest.h>

using namespace cv;
using namespace Qt::Literals::StringLiterals;

namespace {

// A size of -1 marks a line that gives no size, such as MLSD folder lines and DOS <DIR> lines.
// kind, name and size are ignored when parsed is false.
struct LineCase
{
    const char16_t* line;
    bool parsed;
    TFtpEntryKind kind;
    const char16_t* name;
    qint64 size;
};

// gtest calls this to print a failing parameter, so the raw listing line is shown instead of the
// struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << QString::fromUtf16(c.line).toStdString();
}

class MlsdLine : public testing::TestWithParam<LineCase>
{};
class ListLine : public testing::TestWithParam<LineCase>
{};

// ASSERT stops this helper when presence differs, so an empty optional is never dereferenced.
// Unparsed cases compare nothing further.
void check(const std::optional<TFtpEntry>& e, const LineCase& c)
{
    ASSERT_EQ(e.has_value(), c.parsed);
    if (!c.parsed)
        return;
    EXPECT_EQ(e->kind, c.kind);
    EXPECT_EQ(e->name, QString::fromUtf16(c.name));
    EXPECT_EQ(e->size, c.size);
}

TEST_P(MlsdLine, Parses)
{
    check(ParseMlsdLine(QString::fromUtf16(GetParam().line)), GetParam());
}

TEST_P(ListLine, Parses)
{
    check(ParseListLine(QString::fromUtf16(GetParam().line)), GetParam());
}

// Short aliases keep each case on one line of the tables below.
constexpr auto F = TFtpEntryKind::File;
constexpr auto D = TFtpEntryKind::Folder;
constexpr auto L = TFtpEntryKind::Link;
constexpr auto O = TFtpEntryKind::Other;

// Covered cases: fact names match regardless of case ("Type=PDIR"); cdir and pdir count as
// folders; the name is everything after the facts, semicolons and blanks included. A line with no
// name, or an empty line, gives no entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, MlsdLine,
    testing::Values(LineCase{u"type=file;size=12;modify=20240101120000; Restore.egg", true, F, u"Restore.egg", 12},
                    LineCase{u"type=dir;modify=20240101120000; Backups", true, D, u"Backups", -1},
                    LineCase{u"type=cdir; .", true, D, u".", -1},
                    LineCase{u"Type=PDIR; ..", true, D, u"..", -1},
                    // name with blanks and semicolons stays whole
                    LineCase{u"type=file;size=3; a; b c.txt", true, F, u"a; b c.txt", 3},
                    // any type other than the folder ones is a file
                    LineCase{u"type=OS.unix=slink:/x;size=1; link", true, F, u"link", 1},
                    LineCase{u"type=file;size=1;", false, F, u"", -1}, LineCase{u"", false, F, u"", -1}));

// Covers Unix ls lines with and without a group column and DOS lines with two- or four-digit
// years. A link's name ends before " -> ", and an 's' type is Other. Taking the name by position
// keeps its double blank. A "total" line, an empty line, a line without a name and a server reply
// line give no entry.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListLine,
    testing::Values(
        LineCase{u"-rw-r--r--   1 anna     users        1234 Jan 15 10:30 Restore.egg", true, F, u"Restore.egg",
                 1234},
        LineCase{u"drwxr-xr-x   2 anna     users        4096 Dec  1  2023 Backups", true, D, u"Backups", 4096},
        LineCase{u"-rw-r--r-- 1 anna users 5 Jan 15 10:30 two  blanks.txt", true, F, u"two  blanks.txt", 5},
        // no group column
        LineCase{u"-rw-r--r-- 1 anna 77 Feb 3 2022 nogroup.zip", true, F, u"nogroup.zip", 77},
        LineCase{u"lrwxrwxrwx 1 anna users 7 Jan 15 10:30 latest -> 2024-01", true, L, u"latest", 7},
        LineCase{u"drwxr-xr-x 2 anna users 4096 Jan 15 10:30 .", true, D, u".", 4096},
        LineCase{u"srwxr-xr-x 1 anna users 0 Jan 15 10:30 sock", true, O, u"sock", 0},
        LineCase{u"01-15-24  10:30AM       <DIR>          Backups", true, D, u"Backups", -1},
        LineCase{u"01-15-2024  10:30PM                 1234 Restore.egg", true, F, u"Restore.egg", 1234},
        LineCase{u"01-15-24  10:30AM                    0 name with blanks.zip", true, F,
                 u"name with blanks.zip", 0},
        LineCase{u"total 12", false, F, u"", -1}, LineCase{u"", false, F, u"", -1},
        LineCase{u"-rw-r--r-- 1 anna users 5 Jan 15 10:30", false, F, u"", -1},
        LineCase{u"226 Transfer complete", false, F, u"", -1}));

// Lines are split at CRLF and the "total" line is dropped. The first listing holds a byte that is
// not valid UTF-8, so Latin-1 decoding is expected. The second argument selects MLSD parsing, and
// that listing is valid UTF-8.
TEST(FtpListing, WholeListingSplitsLinesAndFallsBackToLatin1)
{
    const QByteArray latin1 = "-rw-r--r-- 1 a b 1 Jan 1 2024 M\xfcller.txt\r\ntotal 1\r\n"
                              "drwxr-xr-x 1 a b 1 Jan 1 2024 sub\r\n";
    const QList<TFtpEntry> l = ParseFtpListing(latin1, false);
    ASSERT_EQ(l.size(), 2);
    EXPECT_EQ(l[0].name, u"Müller.txt"_s);
    EXPECT_EQ(l[1].kind, TFtpEntryKind::Folder);

    const QList<TFtpEntry> m = ParseFtpListing("type=file;size=2; Gr\xc3\xb6\xc3\x9f" "e.txt\r\n", true);
    ASSERT_EQ(m.size(), 1);
    EXPECT_EQ(m[0].name, u"Größe.txt"_s);
}

} // namespace
