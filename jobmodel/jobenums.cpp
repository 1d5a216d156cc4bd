/*
 * Maps the numbered values of job files to their German captions by indexing fixed tables, giving
 * an empty string for any number outside a table. ExtensionName relies on RotationGenerations to
 * tell the rotating suffixes from the plain ones.
 */
#include "jobmodel/jobenums.h"

#include <array>

using namespace Qt::StringLiterals;

namespace cv {

namespace {

// Checks the bounds before indexing, so a negative or too large number gives a null QString
// instead of reading past the array.
template <std::size_t N>
QString pick(const std::array<QStringView, N>& names, int i)
{
    return i >= 0 && std::size_t(i) < N ? names[std::size_t(i)].toString() : QString();
}

constexpr std::array<QStringView, CategoryCount> kCategories{
    u"Bilder",   u"Musik",    u"Videos",     u"Finanzen",    u"Dokumente", u"Office",
    u"Projekte", u"Quellcodes", u"Datenbanken", u"Laufwerke", u"Sonstige"};

constexpr std::array<QStringView, 7> kPlainExtensions{
    u"Ohne Namenszusatz", u"Datum und Uhrzeit", u"Fortlaufende Nummer", u"Name des Wochentags",
    u"Name des Monats",   u"Wochennummer",      u"Datum ohne Uhrzeit"};

constexpr std::array<int, 8> kRotations{2, 3, 4, 5, 10, 25, 50, 75};

constexpr std::array<QStringView, 11> kPresets{
    u"Manueller Start", u"Täglich",   u"Zum Wochenende", u"Zum Monatsende", u"Montag",  u"Dienstag",
    u"Mittwoch",        u"Donnerstag", u"Freitag",        u"Samstag",        u"Sonntag"};

} // namespace

QString CategoryName(int category)
{
    return pick(kCategories, category);
}

QStringList CategoryNames()
{
    QStringList out;
    for (QStringView n : kCategories)
        out.append(n.toString());
    return out;
}

int RotationGenerations(int extension)
{
    // Suffixes 7 ... 14 map onto the eight rotation counts: 9 gives index 2 and so 4 generations,
    // while 6 gives index -1 and 15 gives index 8, both 0.
    const int i = extension - 7;
    return i >= 0 && std::size_t(i) < kRotations.size() ? kRotations[std::size_t(i)] : 0;
}

QString ExtensionName(int extension)
{
    // Rotating suffixes are tried first because the plain table covers only 0 ... 6; for example
    // 11 yields "Index 10fach-Rotation".
    if (const int n = RotationGenerations(extension))
        return u"Index "_s + QString::number(n) + u"fach-Rotation"_s;
    return pick(kPlainExtensions, extension);
}

QString SchedulePresetName(int preset)
{
    return pick(kPresets, preset);
}

} // namespace cv
