/*
 * Converts between the wire format and text. Requests and responses are little-endian UTF-16 units
 * in messages of kMessageSize bytes, ended by a zero unit. parseRequest reads what the server
 * received and makeResponse builds its fixed-size reply, while responseText and encodeRequest
 * serve clients and tests. The conversions between UTF-16 and UTF-8 are strict for file names,
 * while printable replaces bad units for log lines. socketPathForPipeName maps a pipe-style name
 * onto a socket file under kSocketDir.
 */
#include "driveaccess/protocol.h"

#include <algorithm>
#include <cctype>

namespace cv::driveaccess {

namespace {

constexpr std::u16string_view kSuccess = u"SUCCESS - ScsiAccess was able to modify ";
constexpr std::u16string_view kFailure = u"FAILURE - ScsiAccess was not able to modify ";

bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // Two bytes carry 11 bits. For example, U+00E9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes UTF-16; invalid units go to `replacement` (or fail when it is 0).
bool decodeUtf16(std::u16string_view in, std::string& out, char32_t replacement)
{
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const char16_t c = in[i];
        char32_t cp = c;
        if (isHighSurrogate(c) && i + 1 < in.size() && isLowSurrogate(in[i + 1])) {
            // Combines a valid pair. For example, 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            cp = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(in[i + 1]) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(c) || isLowSurrogate(c)) {
            if (!replacement)
                return false;
            cp = replacement;
        }
        appendUtf8(out, cp);
    }
    return true;
}

} // namespace

Request parseRequest(const std::uint8_t* data, std::size_t size, bool truncated)
{
    Request r;
    // At most 512 units are read and an odd trailing byte is dropped, so a size of 7 gives 3
    // units.
    const std::size_t units = std::min(size, kMessageSize) / 2;
    r.units.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t c = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        if (c == 0) {
            // Anything after the first zero is ignored. The message is well-formed only when it
            // was not cut and fit within kMessageSize.
            r.wellFormed = !truncated && size <= kMessageSize;
            return r;
        }
        r.units += c;
    }
    // No zero unit was found among those read, so wellFormed stays false and units holds all of
    // them.
    return r;
}

Response makeResponse(bool success, std::u16string_view name)
{
    std::u16string text(success ? kSuccess : kFailure);
    text += name;
    // One unit stays free for the terminating zero.
    constexpr std::size_t maxUnits = kMessageSize / 2 - 1;
    if (text.size() > maxUnits) {
        std::size_t cut = maxUnits;
        // A cut must not split a pair. With 511 units allowed and a pair at indexes 510 and 511,
        // the high half goes too and 510 units remain.
        if (isLowSurrogate(text[cut]) && isHighSurrogate(text[cut - 1]))
            --cut;
        text.resize(cut);
    }
    // Value-initialised, so the terminating zero and every byte after the text are zero.
    Response out{};
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return out;
}

std::u16string responseText(const Response& response)
{
    std::u16string text;
    // Stops at the first zero unit. A response without one yields all 512 units.
    for (std::size_t i = 0; i + 1 < response.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(response[i] | (response[i + 1] << 8));
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

bool utf16ToUtf8(std::u16string_view in, std::string& out)
{
    return decodeUtf16(in, out, 0);
}

bool utf8ToUtf16(std::string_view in, std::u16string& out)
{
    out.clear();
    std::size_t i = 0;
    while (i < in.size()) {
        const auto b = static_cast<unsigned char>(in[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (b < 0x80) {
            len = 1;
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + len > in.size())
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cb = static_cast<unsigned char>(in[i + k]);
            if ((cb & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cb & 0x3F);
        }
        constexpr char32_t minForLen[] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (0xC0 0x80 decodes to 0, below 0x80), values past U+10FFFF and
        // encoded surrogates.
        if (cp < minForLen[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
            // Splits into a pair. For example, U+1F600 minus 0x10000 is 0xF600, which gives 0xD800
            // + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return true;
}

std::string printable(std::u16string_view in)
{
    std::string out;
    decodeUtf16(in, out, 0xFFFD);
    for (char& c : out) {
        // Works on bytes, so only ASCII control characters are replaced. Every byte of a
        // multi-byte sequence is at least 0x80 and stays as it is.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return out;
}

std::vector<std::uint8_t> encodeRequest(std::u16string_view name)
{
    std::vector<std::uint8_t> out;
    out.reserve(2 * name.size() + 2);
    for (char16_t c : name) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::string socketPathForPipeName(std::string_view pipeName)
{
    constexpr std::string_view prefix = R"(\\.\pipe\)";
    // At least one character must follow the prefix. The bare prefix is returned unchanged as a
    // socket path.
    const bool isPipe =
        pipeName.size() > prefix.size() &&
        std::equal(prefix.begin(), prefix.end(), pipeName.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    if (!isPipe)
        return std::string(pipeName);
    std::string name(pipeName.substr(prefix.size()));
    // A pipe name may hold characters a file name cannot.
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    // Keeps the path from naming the socket directory itself or its parent.
    if (name == "." || name == "..")
        name.insert(0, "_");
    return std::string(kSocketDir) + "/" + name;
}

} // namespace cv::driveaccess
