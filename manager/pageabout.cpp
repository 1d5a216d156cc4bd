/*
 * Builds the program information page. A fixed-size program picture sits at the top left, beside a
 * column with the product name in large bold type, the build text, the maker name and a button.
 * The button starts the update client through the form's core.
 */
#include "manager/pageabout.h"

#include "manager/mainform.h"
#include "manager/menuartwork.h"
#include "support/foundation.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

QString TPageAbout::BuildText()
{
    // CV_PRODUCT_VERSION is a macro that becomes a string literal at compile time. The function is
    // static, so callers need no page object.
    return u"Build: "_s + QStringLiteral(CV_PRODUCT_VERSION);
}

TPageAbout::TPageAbout(TfCVUI5& form) : TManagerPage(form, TPageId::About)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(40, 32, 40, 32);
    outer->setSpacing(32);
    auto* picture = new QLabel;
    picture->setObjectName(u"imProgram"_s);
    picture->setAccessibleName(u"Programmbild"_s);
    // The picture is made for the widget's device pixel ratio, so it stays sharp on scaled
    // screens.
    picture->setPixmap(ProgramPicture(160, devicePixelRatioF()));
    picture->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    outer->addWidget(picture, 0, Qt::AlignTop | Qt::AlignLeft);

    auto* column = new QVBoxLayout;
    auto* name = new QLabel(u"Corvane Backup v5"_s);
    name->setObjectName(u"lbProduct"_s);
    QFont f = name->font();
    // The name is 1.6 times the default point size, e.g. 9 pt becomes 14.4 pt.
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    name->setFont(f);
    auto* build = new QLabel(BuildText());
    build->setObjectName(u"lbBuild"_s);
    // The build text can be selected and copied with the mouse.
    build->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* maker = new QLabel(u"KAVRENT"_s);
    maker->setObjectName(u"lbMaker"_s);
    auto* update = new QPushButton(u"Nach &Aktualisierungen suchen"_s);
    update->setObjectName(u"lnUpdate"_s);
    update->setAccessibleName(u"Nach Aktualisierungen suchen"_s);
    update->setProperty("cvHotLabel", true);
    update->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The lambda captures this page, which owns the button, so the connection ends with the page.
    connect(update, &QPushButton::clicked, this, [this] { Form().Core().LaunchUpdateClient(); });
    column->addWidget(name);
    column->addWidget(build);
    column->addWidget(maker);
    column->addSpacing(16);
    column->addWidget(update, 0, Qt::AlignLeft);
    column->addStretch(1);
    outer->addLayout(column, 1);
}

} // namespace cv::manager
