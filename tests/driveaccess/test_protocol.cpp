/*
 * Tests the wire format. A request is UTF-16LE text ending in a zero unit within the first
 * kMessageSize bytes, and a response is a fixed kMessageSize block of UTF-16 text padded with
 * zeros. Requests are parsed from exactly sized heap copies so that a sanitizer catches any
 * overread. Responses are checked for padding and for how long names are cut. The UTF-8/UTF-16
 * converters, printable and the pipe-name mapping are covered too.
 */
#include "driveaccess/protocol.h"

#include <gtest/gtest.h>
#include <memory>

using namespace cv::driveaccess;

namespace {

std::vector<std::uint8_t> utf16le(std::u16string_view s)
{
    std::vector<std::uint8_t> out;
    for (char16_t c : s) {
        // The low byte comes first, which is little-endian order.
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// Copies into a heap block of exactly the message's size, so that the
// sanitizer reports any read past it.
Request parseExact(const std::vector<std::uint8_t>& bytes, bool truncated = false)
{
    // At least one byte is allocated so even the empty case has a real block, but the parser is
    // still told size 0.
    auto block = std::make_unique<std::uint8_t[]>(bytes.size() ? bytes.size() : 1);
    std::copy(bytes.begin(), bytes.end(), block.get());
    return parseRequest(block.get(), bytes.size(), truncated);
}

} // namespace

TEST(driveaccess_protocol, requestParsing)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool truncated;
        bool wellFormed;
        std::u16string units;
    };
    auto terminated = [](std::u16string s) {
        auto b = utf16le(s);
        b.push_back(0);
        b.push_back(0);
        return b;
    };
    // 511 units plus the two-byte terminator fill exactly 1024 bytes.
    std::vector<std::uint8_t> fullWithZero = terminated(std::u16string(511, u'x'));
    // 512 units fill 1024 bytes with no room left for a terminator.
    std::vector<std::uint8_t> fullNoZero = utf16le(std::u16string(512, u'y'));
    std::vector<std::uint8_t> oddTail = utf16le(u"ab");
    // A lone trailing byte cannot form a unit; the case expects it to be dropped from units.
    oddTail.push_back('c');
    std::vector<std::uint8_t> trailing = terminated(u"/dev/sr0");
    for (auto b : utf16le(u"junk"))
        trailing.push_back(b);

    // units holds what the parser decoded even for malformed requests, which lets a refusal echo
    // the name. The truncated flag alone turns an otherwise complete request into a malformed one.
    const Case cases[] = {
        {"plain name", terminated(u"/dev/sr0"), false, true, u"/dev/sr0"},
        {"non-ASCII name", terminated(u"/tmp/\u00c4rger\U0001F4BF"), false, true,
         u"/tmp/\u00c4rger\U0001F4BF"},
        {"empty name", terminated(u""), false, true, u""},
        {"bytes after the terminator are ignored", trailing, false, true, u"/dev/sr0"},
        {"exactly 1024 bytes, zero at the end", fullWithZero, false, true, std::u16string(511, u'x')},
        {"1024 bytes without zero", fullNoZero, false, false, std::u16string(512, u'y')},
        {"no terminator", utf16le(u"/dev/sr0"), false, false, u"/dev/sr0"},
        {"odd byte count without terminator", oddTail, false, false, u"ab"},
        {"empty message", {}, false, false, u""},
        {"zero inside a longer, truncated message", fullWithZero, true, false, std::u16string(511, u'x')},
    };
    for (const auto& c : cases) {
        const Request r = parseExact(c.bytes, c.truncated);
        EXPECT_EQ(r.wellFormed, c.wellFormed) << c.what;
        EXPECT_EQ(r.units, c.units) << c.what;
    }
}

TEST(driveaccess_protocol, oversizeBufferIsReadOnlyUpToTheMessageSize)
{
    // A terminator beyond the first 1024 bytes does not count: the request is too long.
    std::u16string text(700, u'z');
    // Unit 600 starts at byte 1200, past the first 1024 bytes.
    text[600] = 0;
    std::vector<std::uint8_t> big = utf16le(text);
    const Request r = parseExact(big);
    EXPECT_FALSE(r.wellFormed);
    // Only the first kMessageSize bytes are decoded, so units holds exactly half as many code
    // units.
    EXPECT_EQ(r.units.size(), kMessageSize / 2);
}

TEST(driveaccess_protocol, responseIsExactlyOneMessageWithTerminator)
{
    const Response ok = makeResponse(true, u"/dev/sr0");
    EXPECT_EQ(responseText(ok), u"SUCCESS - ScsiAccess was able to modify /dev/sr0");
    const Response bad = makeResponse(false, u"/dev/sr0");
    EXPECT_EQ(responseText(bad), u"FAILURE - ScsiAccess was not able to modify /dev/sr0");
    // Each unit takes two bytes, and every byte from the end of the text to the end of the block
    // must be zero.
    const std::size_t used = 2 * responseText(bad).size();
    for (std::size_t i = used; i < kMessageSize; ++i)
        ASSERT_EQ(bad[i], 0) << "byte " << i;
}

TEST(driveaccess_protocol, longNamesAreCutToFitWithoutSplittingAPair)
{
    const std::u16string prefix = u"FAILURE - ScsiAccess was not able to modify ";
    // These are the free units for the name: half the block, minus the terminator, minus the
    // prefix. With 1024 bytes and this 44-unit prefix that is 512 - 1 - 44 = 467.
    const std::size_t room = kMessageSize / 2 - 1 - prefix.size();
    // With room - 1 the high surrogate lands on the last free unit. With room the pair starts just
    // past it, so the cut falls exactly before the pair.
    for (std::size_t pad : {room - 1, room}) {
        // A surrogate pair that straddles the last free unit must go as a whole.
        std::u16string name(pad, u'n');
        name += u"\U0001F4BF";
        name += std::u16string(100, u'm');
        const Response r = makeResponse(false, name);
        const std::u16string text = responseText(r);
        ASSERT_LE(text.size(), kMessageSize / 2 - 1);
        // The last unit of the block is always the zero terminator.
        EXPECT_EQ(r[kMessageSize - 2], 0);
        EXPECT_EQ(r[kMessageSize - 1], 0);
        std::string utf8;
        // utf16ToUtf8 rejects a lone surrogate, so success shows that no half pair was left.
        EXPECT_TRUE(utf16ToUtf8(text, utf8)) << "pad " << pad << ": cut inside a surrogate pair";
    }
}

TEST(driveaccess_protocol, utf16ConversionRejectsBrokenText)
{
    std::string out;
    EXPECT_TRUE(utf16ToUtf8(u"/tmp/\u00e4\U0001F4BF", out));
    EXPECT_EQ(out, "/tmp/\xc3\xa4\xf0\x9f\x92\xbf");
    const std::u16string lonelyHigh(1, char16_t(0xD800));
    const std::u16string lonelyLow(1, char16_t(0xDC00));
    EXPECT_FALSE(utf16ToUtf8(u"/tmp/" + lonelyHigh, out));
    EXPECT_FALSE(utf16ToUtf8(lonelyLow + u"x", out));
    // printable replaces a lone surrogate with the replacement character and the newline with '?'.
    EXPECT_EQ(printable(u"a" + lonelyHigh + u"\n"), "a\xef\xbf\xbd?");

    std::u16string back;
    EXPECT_TRUE(utf8ToUtf16("/tmp/\xc3\xa4\xf0\x9f\x92\xbf", back));
    EXPECT_EQ(back, u"/tmp/\u00e4\U0001F4BF");
    // Each input is invalid UTF-8: a cut-off lead byte, an overlong form, an encoded surrogate and
    // a byte that never occurs.
    for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xff"})
        EXPECT_FALSE(utf8ToUtf16(bad, back)) << bad;
}

TEST(driveaccess_protocol, pipeNamesMapToSocketPaths)
{
    // The pipe prefix is matched without regard to case, and the rest becomes a file under
    // /run/QKDAccess. Slashes and backslashes become '_', and ".." gets a leading '_' so it cannot
    // name the parent. A name that starts with '/' is used unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {R"(\\.\pipe\QKDAccessU)", "/run/QKDAccess/QKDAccessU"},
        {R"(\\.\PIPE\Other)", "/run/QKDAccess/Other"},
        {R"(\\.\pipe\a/b\c)", "/run/QKDAccess/a_b_c"},
        {R"(\\.\pipe\..)", "/run/QKDAccess/_.."},
        {"/tmp/x/sock", "/tmp/x/sock"},
    };
    for (const auto& [name, path] : cases)
        EXPECT_EQ(socketPathForPipeName(name), path) << name;
}
