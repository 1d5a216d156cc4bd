/*
 * Tests the hex text codes. Timestamps are written as hex seconds since 1970, time of day as hex
 * hour, minute and second pairs, and durations as those pairs plus three hex millisecond digits.
 * The tests also cover comma-separated extension lists and entry values of the form
 * extensions;flag. Each test opens a sandbox before converting, and each expects the failure value
 * for malformed text.
 */
#include "jobmodel/hexcodes.h"

#include "testsupport/sandbox.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace cv;

TEST(HexCodes, TimeStampsBothWays)
{
    cvtest::Sandbox box;
    const QDateTime jan13(QDate(2014, 1, 13), QTime(8, 0));
    EXPECT_EQ(EncodeHexTimeStamp(jan13), u"52D39D00"_s);
    EXPECT_EQ(DecodeHexTimeStamp(u"52D39D00"_s), jan13);
    // Decoding tolerates surrounding blanks and lower-case hex digits.
    EXPECT_EQ(DecodeHexTimeStamp(u" 52d39d00 "_s), jan13);

    // Rounded to the nearest second.
    EXPECT_EQ(EncodeHexTimeStamp(QDateTime(QDate(2014, 1, 13), QTime(8, 0, 0, 499))), u"52D39D00"_s);
    // 499 ms rounds down and 500 ms rounds up to the next second.
    EXPECT_EQ(EncodeHexTimeStamp(QDateTime(QDate(2014, 1, 13), QTime(8, 0, 0, 500))), u"52D39D01"_s);

    // Never.
    EXPECT_EQ(EncodeHexTimeStamp(QDateTime()), u"00000000"_s);
    // Rejected inputs: empty text, all zeros (the value for never), a single zero, non-hex text,
    // an inner blank, a 0x prefix, and 17 digits, which is one more than 16.
    for (const QString& text : {u""_s, u"00000000"_s, u"0"_s, u"XYZ"_s, u"12 34"_s, u"0x52D39D00"_s,
                                u"11112222333344445"_s})
        EXPECT_FALSE(DecodeHexTimeStamp(text).isValid()) << qPrintable(text);

    // Small values keep 8 digits; later dates need more, except in the 8-digit form.
    EXPECT_EQ(EncodeHexTimeStamp(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 16))), u"00000010"_s);
    const QDateTime late(QDate(2200, 1, 1), QTime(0, 0));
    // A time beyond eight hex digits gets a ninth digit. EncodeHexTimeStamp8 gives the never value
    // instead of cutting digits off.
    EXPECT_EQ(EncodeHexTimeStamp(late).size(), 9);
    EXPECT_EQ(DecodeHexTimeStamp(EncodeHexTimeStamp(late)), late);
    EXPECT_EQ(EncodeHexTimeStamp8(late), u"00000000"_s);
    EXPECT_EQ(EncodeHexTimeStamp8(jan13), u"52D39D00"_s);

    // Before 1970: the 64-bit pattern, which reads back to the same time.
    const QDateTime early(QDate(1969, 12, 31), QTime(23, 59, 59));
    // One second before 1970 is -1, which is written as the 64-bit two's-complement pattern.
    EXPECT_EQ(EncodeHexTimeStamp(early), u"FFFFFFFFFFFFFFFF"_s);
    EXPECT_EQ(DecodeHexTimeStamp(u"FFFFFFFFFFFFFFFF"_s), early);
    EXPECT_EQ(EncodeHexTimeStamp8(early), u"00000000"_s);
}

TEST(HexCodes, TimeOfDay)
{
    cvtest::Sandbox box;
    struct Case
    {
        QString text;
        QTime time;
    };
    // Exactly six hex digits are read, case-insensitively. Anything else reads as midnight: 00C000
    // has minute 0xC0 = 192, 180000 has hour 0x18 = 24, and five or seven digits, non-hex text and
    // empty text also fail.
    const Case reads[] = {
        {u"0C0000"_s, QTime(12, 0)},  {u"121E00"_s, QTime(18, 30)},   {u"121E3B"_s, QTime(18, 30, 59)},
        {u"00C000"_s, QTime(0, 0)},   {u"180000"_s, QTime(0, 0)},     {u"0C000"_s, QTime(0, 0)},
        {u"0C00000"_s, QTime(0, 0)},  {u"GG0000"_s, QTime(0, 0)},     {u""_s, QTime(0, 0)},
        {u"0c1e00"_s, QTime(12, 30)},
    };
    for (const Case& c : reads)
        EXPECT_EQ(DecodeHexTimeOfDay(c.text), c.time) << qPrintable(c.text);
    EXPECT_EQ(EncodeHexTimeOfDay(QTime(18, 30)), u"121E00"_s);
    // Milliseconds are dropped rather than rounded, so 12:00:00.700 stays 0C0000.
    EXPECT_EQ(EncodeHexTimeOfDay(QTime(12, 0, 0, 700)), u"0C0000"_s);
}

TEST(HexCodes, Durations)
{
    cvtest::Sandbox box;
    const qint64 h = 3600000, m = 60000, s = 1000;
    // h + 2m + 3250 ms splits into 01 hours, 02 minutes, 03 seconds and 0FA = 250 ms.
    EXPECT_EQ(EncodeHexDuration(h + 2 * m + 3250), u"0102030FA"_s);
    EXPECT_EQ(EncodeHexDuration(h + 2 * m + 3004), u"010203004"_s);
    EXPECT_EQ(EncodeHexDuration(10 * m + 30500), u"000A1E1F4"_s);
    // 25 hours is written as 01, because whole days are dropped.
    EXPECT_EQ(EncodeHexDuration(25 * h + 5 * s), u"010005000"_s); // whole days dropped
    EXPECT_EQ(DecodeHexDuration(u"0102030FA"_s), h + 2 * m + 3250);
    // Rejected: wrong lengths of 8 or 10 digits, seconds 0x3C = 60, milliseconds 0x3E8 = 1000, and
    // a non-hex digit.
    for (const QString& bad : {u""_s, u"0102030F"_s, u"0102030FAA"_s, u"01023C000"_s, u"0102033E8"_s, u"01020300G"_s})
        EXPECT_FALSE(DecodeHexDuration(bad).has_value()) << qPrintable(bad);
}

TEST(HexCodes, ExtensionListsAndEntryValues)
{
    cvtest::Sandbox box;
    // Empty items between commas are dropped, and the spelling of each item is kept.
    const QStringList list = SplitExtensionList(u"JPG,png,,TIFF"_s);
    EXPECT_EQ(list, (QStringList{u"JPG"_s, u"png"_s, u"TIFF"_s}));
    // Matching compares whole items without regard to case, so PNG matches png while JP does not
    // match JPG.
    EXPECT_TRUE(ExtensionListContains(list, u"PNG"_s));
    EXPECT_FALSE(ExtensionListContains(list, u"JP"_s));

    struct Case
    {
        QString value;
        bool counts;
        QString extensions, flag;
    };
    // An entry value needs exactly one semicolon, and the extension part may be empty. Every
    // accepted value joins back to the same text.
    const Case cases[] = {
        {u"x;0"_s, true, u"x"_s, u"0"_s},
        {u";2"_s, true, u""_s, u"2"_s},
        {u"EXE,DLL;1"_s, true, u"EXE,DLL"_s, u"1"_s},
        {u"1"_s, false, {}, {}},
        {u"a;b;c"_s, false, {}, {}},
    };
    for (const Case& c : cases) {
        const auto v = SplitEntryValue(c.value);
        ASSERT_EQ(v.has_value(), c.counts) << qPrintable(c.value);
        if (v) {
            EXPECT_EQ(v->extensions, c.extensions);
            EXPECT_EQ(v->flag, c.flag);
            EXPECT_EQ(JoinEntryValue(*v), c.value);
        }
    }
}
