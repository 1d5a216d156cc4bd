#pragma once

#include <QString>
#include <functional>

namespace cv {
class TFoundation;
class TMessageDisplay;
} // namespace cv

namespace cv::manager {

inline constexpr int ArchivePasswordMinChars = 8;
inline constexpr int ArchivePasswordMaxChars = 32;
inline constexpr int OldPasswordPauseMs = 300;

enum class TPasswordSave {
    Saved,
    TooShort,        // message shown
    Mismatch,        // message shown; the confirmation field takes the focus
    OldCancelled,    // the old-password question was cancelled
    OldWrong,        // message shown
};

// The archive password's save: at least 8 characters after trimming; the
// confirmation, trimmed as well, equal to it; a stored password that
// differs asks for itself first (masked), a right answer leads on after
// `wait(300)`; then Options\Encryption and EmergencyCard\EC2.
TPasswordSave SaveArchivePassword(TFoundation& core, const QString& password, const QString& confirmation,
                                  TMessageDisplay& messages, const std::function<void(int)>& wait);

QString StoredArchivePassword(TFoundation& core);

} // namespace cv::manager
