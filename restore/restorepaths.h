#pragma once

#include "records/restoremetadata.h"

#include <QString>

namespace cv {

// A restore source is untrusted input (a medium may come from another
// computer): every path read from a header, a catalogue or a ZIP archive
// passes these checks before anything is read or written for it.

// "X:\a\b": a drive letter, then levels without ".", ".." or empty names.
bool IsSafeAbsolutePath(const QString& windowsPath);
// "a\b\c" ("/" allowed too): no drive, no leading separator, no ".", ".."
// or empty level.
bool IsSafeRelativePath(const QString& path);
// One name: not empty, no separator, not "." or "..".
bool IsPlainFileName(const QString& name);

// Placeholders "%USERPROFILE%\", "%APPDATA%\", "%LOCALAPPDATA%\" at the
// start become the given folders (each with its trailing "\").
QString ExpandPlaceholders(const QString& path, const TUserFolders& folders);
// A path below one of `from`'s folders moved below the same folder of `to`
// (application data folders before the profile).
QString MapUserFolders(const QString& path, const TUserFolders& from, const TUserFolders& to);

// The text after the drive: "C:\a\b.txt" -> "a\b.txt".
QString WithoutDrive(const QString& windowsPath);
// The last level of a path ("\" or "/").
QString FileNameOf(const QString& path);
// A folder or file given in Windows form or already native ("/..."), as a
// native path; empty when its drive has no root.
QString NativeOfEither(const QString& path);

// True when the native target lies below the native root, also after the
// symbolic links of the target's existing folders are resolved.
bool StaysBelow(const QString& targetNative, const QString& rootNative);

} // namespace cv
