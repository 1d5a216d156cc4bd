/*
 * Computes the size and margins of the foldable emergency card from the page size and supplies the
 * card's fixed German texts. Each geometry value is derived from the ones before it, so the order
 * of the assignments in CardGeometry matters.
 */
#include "manager/model/emergencycard.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

// The default floating-point rounding mode rounds halves to even.
int roundEven(double value)
{
    // std::nearbyint follows the current rounding mode, which by default takes 2.5 to 2 and 3.5 to
    // 4.
    return int(std::nearbyint(value));
}

} // namespace

TCardGeometry CardGeometry(int pageWidth, int pageHeight)
{
    TCardGeometry card;
    // For a page 4800 wide: 4800 / 2.33 = 2060.09 gives width 2060, then edge 2060 / 8.6 = 239.53
    // gives 240, and left is 240 × 0.85 = 204.
    card.width = roundEven(pageWidth / 2.33);
    card.height = roundEven(pageHeight / 2.66);
    // Integer division truncates here: a height of 301 gives a fold of 150.
    card.fold = card.height / 2;
    card.edge = roundEven(card.width / 8.6);
    card.left = roundEven(card.edge * 0.85);
    // The tenth part is rounded before doubling, so the distance is always even: a height of 1000
    // gives 92.59, rounded to 93, doubled to 186.
    card.distance = 2 * roundEven(card.height / 10.8);
    return card;
}

QString EmergencyCardTitle()
{
    return u"Notfall-Datenkarte"_s;
}

QString EmergencyCardPrintedText()
{
    return u"Die Notfall-Datenkarte wurde ausgedruckt.\r\n\r\nBewahren Sie diese Karte bitte an einem "
           u"sicheren Ort "
           "auf, da sie sehr sensible und wichtige Daten enthält."_s;
}

QString EmergencyCardPasswordLabel()
{
    return u"Das Kennwort für verschlüsselte Archive lautet:"_s;
}

QString EmergencyCardAccessLabel()
{
    return u"Weitere Zugangsdaten für die Datenwiederherstellung:"_s;
}

QString EmergencyCardInstructionsHeading()
{
    return u"Anleitung für die Notfall-Datenkarte"_s;
}

QStringList EmergencyCardInstructions()
{
    return {u"1. Schneiden Sie die Karte am äußeren Druckrand aus."_s,
            u"2. Falten Sie die Karte in der Mitte zusammen."_s,
            u"3. Bewahren Sie die Karte an einem sicheren Ort auf."_s};
}

} // namespace cv::manager
