#pragma once

#include <QString>

namespace cv {
class TFoundation;
}

namespace cv::manager {

inline constexpr int EmailPasswordMaxChars = 32;

// What the advanced options page edits: mirror clean-up in "Options",
// the e-mail report switch and its account in "EmailReport".
struct TAdvancedOptions
{
    bool mirrorCleanup = false;
    int mirrorCleanupDelay = 14; // whole days, 0 and more
    bool emailReport = false;
    int level = 0; // 0 "Immer", 1 "Nur bei Fehlern"
    QString to;
    QString from;
    QString host;
    QString username;
    QString password;
    bool authType = false; // a missing value shows unchecked
};

TAdvancedOptions ReadAdvancedOptions(TFoundation& core);

// Every secure value is tried in its slot first: when one does not fit, a
// German message naming its field is put in `error` and nothing is written.
bool SaveAdvancedOptions(TFoundation& core, const TAdvancedOptions& options, QString* error);

// The executor's switch that sends a test message with the stored values.
inline constexpr QLatin1StringView TestMailParameters{"/18"};

} // namespace cv::manager
