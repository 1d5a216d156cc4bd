#pragma once

#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace cv {

// Number and size texts use the user's number format: QLocale(), Qt's
// default locale, which is the system locale (LC_ALL, LC_NUMERIC, LANG)
// unless the program installs another with QLocale::setDefault. Callers that
// need a fixed format (tests) pass a locale.

// value with thousands and decimal separators, `decimals` decimals, at least
// `width` characters, leading blanks stripped; empty text when it cannot be
// formatted (not a finite number, negative width or decimals, more than 18
// decimals).
QString FormatNumber(int width, int decimals, double value, const QLocale& locale = QLocale());

// "1.023 Byte", "1,50 KB", ...: the magnitude chooses the unit, the signed
// size is divided. Empty text unless highestUnit >= 3 and four unit names
// are given.
QString FormatSize(const QStringList& unitNames, int highestUnit, int decimals, qint64 size,
                   const QLocale& locale = QLocale());
// The product's size text: units "Byte", "KB", "MB", "GB", two decimals.
QString FormatSize(qint64 size, const QLocale& locale = QLocale());

// Waits while pending events keep running. Below 1000 ms the full time;
// from 1000 ms on only whole seconds count (3500 waits about 3 s).
void Delay(unsigned milliseconds);

// Windows-form paths.
void NormalizeFolder(QString& path);
void StripTrailingDelimiters(QString& path);
bool EnsureFolder(const QString& windowsPath);
bool EnsureFolderLong(const QString& windowsPath);

// The text between double quotes, as messages and protocol lines name things.
QString Quoted(const QString& text);
// The folder of a Windows-form path with its trailing backslash; empty when the
// path names no folder.
QString FolderOfPath(const QString& windowsPath);
// Extension from the last "." of the name (not of a folder), lower case,
// without the dot.
QString FileExtensionOf(const QString& fileName);
// Replaces " * . / : < > ? \ | by "-".
QString MakeNameSafe(const QString& text);

// The later of last-write and creation time (with Linux's change time, see
// platform/filetimes.h), local time; an invalid date-time (the product's
// "0") when nothing is at the path.
QDateTime FileChangeTime(const QString& windowsPath);
bool FileLocked(const QString& windowsPath);
bool FileNotWritable(const QString& windowsPath);
// Bytes available to the caller, -1 when the drive cannot be asked.
qint64 FreeDiskSpace(QChar driveLetter);
QString FileSystemName(QChar driveLetter);

} // namespace cv
