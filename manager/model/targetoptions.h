#pragma once

#include "jobmodel/inifile.h"

#include <QString>

namespace cv {
struct TMediaSet;
}

namespace cv::manager {

// The target options page: format, mode and name suffix of target n.
struct TTargetFormat
{
    int format = 1;    // 1 ... 6
    int mode = 1;      // 1 ... 3
    int extension = 1; // 0 ... 14
};

// 7 cells (extensions 0 ... 6) on optical and FTP sets, else 15.
int ExtensionCellCount(int mediaType);
// Whether a suffix can be chosen: mode 3 takes only the counter (the
// executor forces it); optical and FTP in update mode take date and time or
// the counter.
bool ExtensionAllowed(int mediaType, int mode, int extension);
// The suffix after a format or mode change: kept when still allowed, else
// the counter for mode 3 and date and time otherwise.
int FittingExtension(int mediaType, int mode, int extension);
QString ExtensionDescription(int extension);

TTargetFormat ReadTargetFormat(const TIniFile& job, int target, const TMediaSet& set);
// Writes Format, Mode, Extension and ForceExecution in the target and in [General].
void WriteTargetFormat(TIniFile& job, int target, const TTargetFormat& format);
// An FTP set with an unencrypted format (1 ... 3) asks this first.
bool NeedsUnencryptedQuestion(const TMediaSet& set, int format);
QString UnencryptedFtpQuestion();

// The further options of target n.
struct TTargetExtras
{
    int compression = 2; // 1 ... 3
    bool ignoreAdvisor = false;
    bool userPrompt = false;
    bool forceAlternatePath = false;
    QString alternatePath; // below the media set's drive, without "X:\"
};
TTargetExtras ReadTargetExtras(const TIniFile& job, int target, const TMediaSet& set);
void WriteTargetExtras(TIniFile& job, int target, const TTargetExtras& extras);
// A folder path below the drive root: no empty, "." or ".." part, no
// control character and none of : * ? " < > |. Empty text is valid only
// while the alternate path is off.
bool IsValidAlternatePath(const QString& path);
QString InvalidAlternatePathText();

} // namespace cv::manager
