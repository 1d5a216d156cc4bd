#pragma once

#include <QString>
#include <QStringList>

namespace cv::manager {

// The foldable card in printer units, at the top left of the printable
// area: width W, height H, fold F, edge E, left text margin L, distance D.
struct TCardGeometry
{
    int width = 0;    // W = page width / 2.33
    int height = 0;   // H = page height / 2.66
    int fold = 0;     // F = H / 2
    int edge = 0;     // E = W / 8.6
    int left = 0;     // L = E * 0.85
    int distance = 0; // D = 2 * (H / 10.8)
};

// Quotients rounded to the nearest integer, halves to even.
TCardGeometry CardGeometry(int pageWidth, int pageHeight);

QString EmergencyCardTitle();
QString EmergencyCardPrintedText();
QString EmergencyCardPasswordLabel();
QString EmergencyCardAccessLabel();
QString EmergencyCardInstructionsHeading();
QStringList EmergencyCardInstructions();

} // namespace cv::manager
