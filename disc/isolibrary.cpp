#include "disc/isolibrary.h"

#include <cstdint>
#include <libisofs/libisofs.h>

#include <mutex>

namespace cv::disc {

namespace {
std::mutex g_mutex;
int g_users = 0;
} // namespace

bool AcquireIsoLibrary()
{
    std::lock_guard lock(g_mutex);
    if (g_users == 0) {
        if (iso_init() < 0)
            return false;
        // Names are UTF-8 whatever the locale says.
        iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
        // Messages are queued and read after a failure, never printed.
        iso_set_msgs_severities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"),
                                const_cast<char*>("libisofs: "));
    }
    ++g_users;
    return true;
}

void ReleaseIsoLibrary()
{
    std::lock_guard lock(g_mutex);
    if (--g_users == 0)
        iso_finish();
}

} // namespace cv::disc
