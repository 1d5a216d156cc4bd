#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cv::driveaccess {

// Both sides exchange UTF-16LE text in messages of this size: a request of at
// most this many bytes, a response of exactly this many.
constexpr std::size_t kMessageSize = 1024;

using Response = std::array<std::uint8_t, kMessageSize>;

struct Request
{
    // The name as received, up to (not including) the terminating zero; when the
    // request was malformed, the units that were received.
    std::u16string units;
    // False when the request had no terminating zero or exceeded kMessageSize.
    bool wellFormed = false;
};

// Parses one received message. `truncated` says the message was longer than
// `size` bytes (only the first `size` were delivered). Never reads past `size`.
Request parseRequest(const std::uint8_t* data, std::size_t size, bool truncated);

// "SUCCESS - ..." or "FAILURE - ..." with the name, cut (never inside a
// surrogate pair) so that the text and its terminating zero fill at most
// kMessageSize bytes; the rest is zero.
Response makeResponse(bool success, std::u16string_view name);
// The text of a response up to its terminating zero.
std::u16string responseText(const Response& response);

// Strict conversions: unpaired surrogates or invalid UTF-8 give false.
bool utf16ToUtf8(std::u16string_view in, std::string& out);
bool utf8ToUtf16(std::string_view in, std::u16string& out);
// For log lines: invalid units become U+FFFD, control characters '?'.
std::string printable(std::u16string_view in);

// Encodes a name as a request message (UTF-16LE plus terminator); for clients and tests.
std::vector<std::uint8_t> encodeRequest(std::u16string_view name);

// The socket path for a pipe name: "\\.\pipe\NAME" (prefix without regard to
// case) lives in kSocketDir; anything else is taken as a socket path.
std::string socketPathForPipeName(std::string_view pipeName);

constexpr const char* kDefaultPipeName = R"(\\.\pipe\QKDAccessU)";
constexpr const char* kSocketDir = "/run/QKDAccess";

} // namespace cv::driveaccess
