#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cv::driveaccess {

// Where the service is registered. Both can be replaced through the
// environment (CORVANE_UNIT_DIR, CORVANE_SYSTEMCTL), so that tests use a
// temporary folder and a fake systemctl.
struct ServiceManager
{
    std::string unitDir = "/etc/systemd/system";
    std::string systemctl = "systemctl";

    static ServiceManager fromEnvironment();
};

constexpr const char* kUnitName = "QKDAccess.service";

// The unit file for the service program at `programPath`.
std::string unitFileText(const std::string& programPath);

// "-install" and "-remove": print their results to `out`, return the exit code.
int installService(const ServiceManager& manager, std::FILE* out);
int removeService(const ServiceManager& manager, std::FILE* out);

struct CommandResult
{
    int spawnError = 0;  // errno when the command could not be started
    int exitStatus = -1; // exit code, or -1 when it did not exit normally
    std::string output;  // its standard output
    bool ok() const { return spawnError == 0 && exitStatus == 0; }
};

// Runs a command (found through PATH) with the given arguments and waits for it.
CommandResult runCommand(const std::string& program, const std::vector<std::string>& args);

} // namespace cv::driveaccess
