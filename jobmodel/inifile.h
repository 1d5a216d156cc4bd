#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>

namespace cv {

// The parsed text of one INI file. Lines that are not entries (blank lines,
// lines without "=", text before the first section) are kept as they are.
// Section and key names compare without regard to case; when a name occurs
// twice, the first occurrence is the one that counts, as with the
// platform's private-profile functions.
//
// Keys: "=" cannot be part of a key in the file, so a key's "=" is stored
// as ">" (no path of the product can hold ">") and turned back on reading.
// Keys and values are read with surrounding blanks and tabs trimmed.
class IniDocument
{
public:
    // Reads UTF-16 LE/BE with byte-order mark, UTF-8 with or without one,
    // UTF-16 LE without one (recognised by its zero bytes) and otherwise
    // Windows-1252. Line ends CR LF, LF or CR. Never fails.
    static IniDocument parse(const QByteArray& bytes);
    // UTF-16 LE with byte-order mark, every line ended by CR LF.
    QByteArray toBytes() const;

    bool isEmpty() const { return m_head.isEmpty() && m_sections.isEmpty(); }

    bool hasSection(QStringView section) const;
    bool hasKey(QStringView section, QStringView key) const;
    // Null QString when the key is missing.
    QString value(QStringView section, QStringView key) const;
    QStringList sections() const;
    QStringList keys(QStringView section) const;
    // Keys and values in file order.
    QList<std::pair<QString, QString>> entries(QStringView section) const;

    // These assume names accepted by isValidSectionName / isValidKey and a
    // value accepted by isValidValue (TIniFile checks before calling).
    void setValue(QStringView section, QStringView key, const QString& value);
    void addSection(QStringView section);
    bool removeKey(QStringView section, QStringView key);
    bool removeSection(QStringView section);
    void clear();

    // Names that survive a write and a read unchanged.
    static bool isValidSectionName(QStringView section);
    static bool isValidKey(QStringView key);
    static bool isValidValue(QStringView value);

    static QString encodeKey(QStringView key);
    static QString decodeKey(QStringView storedKey);

private:
    struct Line
    {
        QString text;
        QString foldedKey; // empty for lines that are no entry
        qsizetype eq = -1; // position of the first "=" in text
    };
    struct Section
    {
        QString name;
        QList<Line> lines;
        mutable QHash<QString, qsizetype> index; // folded key -> first line
        mutable bool indexValid = false;
        qsizetype find(const QString& foldedKey) const;
    };

    QList<Line> m_head;
    QList<Section> m_sections;
    mutable QHash<QString, qsizetype> m_sectionIndex; // folded name -> first section
    mutable bool m_sectionIndexValid = false;

    const Section* findSection(QStringView section) const;
    Section* findSection(QStringView section);
    static Line entryLine(const QString& text);
    static QString fold(QStringView name);
};

// Result of a write to disk.
struct IniStatus
{
    bool ok = true;
    QString message;
    explicit operator bool() const { return ok; }
};

// Access to one INI file with the semantics of the platform's
// private-profile functions (job files, the global exclusion list, the
// archive index, restore files, proxy.ini).
//
// Paths are in the product's Windows form (C:\dir\file.cvj) and converted
// to native once here; a path that begins with "/" is taken as native.
//
// Reads see the file as it is on disk now plus this object's own changes
// that are not written yet; the parsed file is kept only while the file on
// disk stays the same (device, inode, size, modification time).
// Writes are gathered and written at UpdateFile() or when the object goes
// away: under an advisory lock the file is read again, the gathered changes
// are applied to what is there now, and the result replaces the file through
// a complete temporary file. So another process's keys written meanwhile
// are kept, and a crash leaves the old or the new file, never a torn one.
class TIniFile
{
public:
    explicit TIniFile(const QString& path);
    ~TIniFile(); // writes gathered changes; failures only reach the log
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;
    TIniFile(TIniFile&&) noexcept;
    TIniFile& operator=(TIniFile&&) noexcept;

    // The path as given and the native path used for the file system.
    QString fileName() const;
    QString nativeFileName() const;
    // Why the file on disk could not be read (then it reads as empty): not a
    // regular file, too large, no permission. Empty when it was read or is
    // missing.
    QString ReadError() const;

    QString ReadString(QAnyStringView section, QAnyStringView key, const QString& def = QString()) const;
    // Decimal; missing or not a number gives the default.
    int ReadInteger(QAnyStringView section, QAnyStringView key, int def) const;
    // Read as an integer; non-zero is true.
    bool ReadBool(QAnyStringView section, QAnyStringView key, bool def) const;
    bool ValueExists(QAnyStringView section, QAnyStringView key) const;
    bool SectionExists(QAnyStringView section) const;
    QStringList ReadSection(QAnyStringView section) const;
    QList<std::pair<QString, QString>> ReadSectionValues(QAnyStringView section) const;
    QStringList ReadSections() const;

    // False (nothing changes) for a name or value that would not read back
    // unchanged: empty names, line breaks, keys starting with "[" or with
    // blanks around them, keys holding ">", section names holding "]".
    bool WriteString(QAnyStringView section, QAnyStringView key, const QString& value);
    bool WriteInteger(QAnyStringView section, QAnyStringView key, int value);
    bool WriteBool(QAnyStringView section, QAnyStringView key, bool value);
    // Writes the section header if the section is missing.
    bool AddSection(QAnyStringView section);
    void EraseSection(QAnyStringView section);
    void DeleteKey(QAnyStringView section, QAnyStringView key);
    // Drops every section: the file is rewritten from what follows.
    void Clear();

    bool HasPendingChanges() const;
    IniStatus UpdateFile();

    // Writes the single line "[section]" when no file exists at `path`; an
    // existing file is left untouched. False only when the write failed.
    static IniStatus CreateFile(const QString& path, QAnyStringView section);

    // Read-modify-write of a whole file under the lock. `change` receives
    // the current content (empty when the file is missing) and whether the
    // file exists; it returns false to leave the file as it is. Nothing is
    // written when the content stays byte for byte the same, nor is a
    // missing file created for an empty document.
    static IniStatus Transact(const QString& path, const std::function<bool(IniDocument&, bool exists)>& change);

    static QString toNative(const QString& path);

private:
    struct State;
    std::unique_ptr<State> d;
    const IniDocument& view() const;
};

} // namespace cv
