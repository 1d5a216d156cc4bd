#pragma once

#include "driveaccess/protocol.h"

#include <optional>
#include <string>
#include <vector>

namespace cvtest {

// One connection to the service's socket, as the disc engine makes it.
class DriveAccessClient
{
public:
    DriveAccessClient() = default;
    ~DriveAccessClient();
    DriveAccessClient(const DriveAccessClient&) = delete;
    DriveAccessClient& operator=(const DriveAccessClient&) = delete;

    bool connect(const std::string& socketPath);
    bool send(const std::vector<std::uint8_t>& message);
    // The next message, or nothing when none came within the time; `size` gets its length.
    std::optional<cv::driveaccess::Response> receive(int timeoutMs, std::size_t* size = nullptr);
    // True when the server closed the connection (within the time).
    bool closedByPeer(int timeoutMs);

private:
    int m_fd = -1;
};

// Connect, send, receive: the text of the response, or "" on any failure.
std::u16string roundTrip(const std::string& socketPath, const std::vector<std::uint8_t>& message,
                         int timeoutMs = 5000);

} // namespace cvtest
