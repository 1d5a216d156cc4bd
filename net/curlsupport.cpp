/*
 * Small libcurl helpers shared by the network clients: one global initialisation per process,
 * rounding of millisecond timeouts, a command's verb, and a curl_slist owner.
 */
#include "net/curlsupport.h"

#include <algorithm>
#include <cmath>
#include <curl/curl.h>
#include <mutex>

namespace cv::curl {

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

long WholeSeconds(int ms)
{
    // Examples: 2500 ms gives 3 s; 0 or negative gives 1 s.
    return std::max(1L, static_cast<long>(std::ceil(ms / 1000.0)));
}

QByteArray CommandVerb(const QByteArray& line)
{
    const qsizetype space = line.indexOf(' ');
    return (space < 0 ? line : line.left(space)).toUpper();
}

TStringList::~TStringList()
{
    curl_slist_free_all(m_list);
}

void TStringList::append(const QByteArray& line)
{
    m_list = curl_slist_append(m_list, line.constData());
}

} // namespace cv::curl
