#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace cv::manager {

inline constexpr int WorstCaseLikelihoodMax = 10;

// One emergency scenario of the page and the printed plan. Tips and steps
// are one text each with CR LF after every line.
struct TWorstCase
{
    int number; // 1 ... 6, picture "WORSTCASE_" + number
    QString title;
    QString description;
    QString tips;
    QString steps;
    int likelihood; // 0 ... WorstCaseLikelihoodMax
};

const QList<TWorstCase>& WorstCases();

// The non-empty trimmed lines of a tips or steps text.
QStringList WorstCaseLines(const QString& text);

} // namespace cv::manager
