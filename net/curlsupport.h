#pragma once

#include <QByteArray>

struct curl_slist;

namespace cv::curl {

// curl_global_init once per process, before the first handle.
void GlobalInit();

// libcurl takes whole seconds; a timeout never rounds down to "no timeout".
long WholeSeconds(int ms);

// The first word of a protocol command line, upper case ("RETR", "AUTH").
QByteArray CommandVerb(const QByteArray& line);

// curl_slist owner for one request.
class TStringList
{
public:
    TStringList() = default;
    ~TStringList();
    TStringList(const TStringList&) = delete;
    TStringList& operator=(const TStringList&) = delete;

    void append(const QByteArray& line);
    curl_slist* get() const { return m_list; }

private:
    curl_slist* m_list = nullptr;
};

} // namespace cv::curl
