#pragma once

#include <QString>
#include <QStringList>

namespace cv {
class TFoundation;
struct TMediaSet;
} // namespace cv

namespace cv::manager {

// What the media type page edits.
struct TMediaTypeSetup
{
    int mediaType = 0; // 0: none
    int compression = 0;
    QString caption;
    QString folder;
};

inline constexpr int MediaCaptionMaxLength = 24;

// The five type names, then the other offers of the caption field.
QStringList MediaCaptionOffers();

TMediaTypeSetup ReadMediaTypeSetup(TFoundation& core, int number, const TMediaSet& set);
// "Standardkonfiguration": type n, compression 2, the n-th offer, "Backups".
TMediaTypeSetup DefaultMediaTypeSetup(int number);
QString MediaDefaultsQuestion();

// A name the backup folder may have: none of \ / : * ? " < > |, no control
// character, and not made of dots only ("." and ".." would lead out of the
// medium's folder).
bool IsValidFolderName(const QString& name);

enum class TMediaTypeSave {
    Saved,
    Cancelled,     // the LastUsage question was answered "Nein"
    FolderEmpty,   // message shown; the folder field takes the focus
    FolderInvalid, // message shown; the folder field takes the focus
};

// Checks the folder, asks before changing the type of a used set, then
// writes MediaType, Compression, Caption (only when not blank) and Folder.
// `openedType` is the type the page showed when it was opened.
TMediaTypeSave SaveMediaTypeSetup(TFoundation& core, int number, int openedType,
                                  const TMediaTypeSetup& setup);

} // namespace cv::manager
