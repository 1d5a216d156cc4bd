/*
 * Builds the main menu page: three bold group headings and one tool button per menu command, each
 * placed in a grid by its command number. Clicks and letter keys both end in
 * Form().OpenMenuCommand. A command whose page is not available gets a disabled button, and
 * PageShown skips such buttons when it hands out the focus.
 */
#include "manager/pagemenu.h"

#include "manager/mainform.h"
#include "manager/menuartwork.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {
// Size of each command picture in device-independent pixels; the buttons are 16 pixels taller.
constexpr int kMenuPictureSize = 56;
} // namespace

TPageMenu::TPageMenu(TfCVUI5& form) : TManagerPage(form, TPageId::Menu)
{
    setAccessibleName(u"Hauptmenü"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(40, 24, 40, 24);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(28);
    grid->setVerticalSpacing(10);
    outer->addLayout(grid);
    outer->addStretch(1);

    for (int group = 1; group <= 3; ++group) {
        auto* heading = new QLabel(MenuGroupHeading(group));
        heading->setObjectName(u"lbGroup%1"_s.arg(group));
        QFont f = heading->font();
        // Headings are 1.35 times the normal font size.
        f.setPointSizeF(f.pointSizeF() * 1.35);
        f.setBold(true);
        heading->setFont(f);
        heading->setStyleSheet(u"color: #124a8c;"_s);
        grid->addWidget(heading, 0, group - 1);
    }
    // The pixel ratio lets the pictures render sharply on high-density screens.
    const qreal ratio = devicePixelRatioF();
    for (const TMenuCommand& command : MenuCommands()) {
        auto* button = new QToolButton;
        button->setObjectName(u"cmd%1"_s.arg(command.number));
        button->setText(command.text);
        button->setAccessibleName(command.text);
        button->setToolTip(u"Taste %1"_s.arg(command.keyText));
        button->setIcon(QIcon(MenuPicture(command.number, kMenuPictureSize, ratio)));
        button->setIconSize(QSize(kMenuPictureSize, kMenuPictureSize));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setMinimumHeight(kMenuPictureSize + 16);
        QFont f = button->font();
        f.setPointSizeF(f.pointSizeF() * 1.15);
        button->setFont(f);
        // Disabled buttons ignore clicks, but letter keys still reach OpenMenuCommand through
        // PageKey.
        const bool built = form.PageAvailable(command.page);
        button->setEnabled(built);
        const int number = command.number;
        connect(button, &QToolButton::clicked, this, [this, number] { Form().OpenMenuCommand(number); });
        // The row is number % 10 and the column is number / 10 - 1; command 23 lands in row 3,
        // column 1. Row 0 holds the headings.
        grid->addWidget(button, command.number % 10, command.number / 10 - 1);
    }
}

QString TPageMenu::Title() const
{
    return u"Corvane Backup v5"_s;
}

void TPageMenu::PageShown()
{
    // The first command that can be used takes the focus.
    for (const TMenuCommand& command : MenuCommands())
        if (auto* b = findChild<QToolButton*>(u"cmd%1"_s.arg(command.number)); b && b->isEnabled()) {
            b->setFocus(Qt::OtherFocusReason);
            return;
        }
}

int TPageMenu::CommandOfKey(const QKeyEvent& key)
{
    // Any Ctrl, Alt or Meta combination yields 0, so shortcuts pass through to other handlers.
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return 0;
    // The key code, the ";" in its place and the typed text "ü" or "Ü" all lead to command 12.
    if (key.key() == Qt::Key_Udiaeresis || key.key() == Qt::Key_Semicolon ||
        key.text().compare(u"ü"_s, Qt::CaseInsensitive) == 0)
        return 12;
    // Single ASCII letters map onto Qt's contiguous key codes: a keyText of "C" gives Qt::Key_A +
    // 2, which is Qt::Key_C. This relies on keyText holding an upper-case letter.
    for (const TMenuCommand& command : MenuCommands())
        if (command.keyText.size() == 1 && command.keyText.at(0).unicode() < 128 &&
            key.key() == Qt::Key_A + (command.keyText.at(0).unicode() - u'A'))
            return command.number;
    return 0;
}

bool TPageMenu::PageKey(QKeyEvent& key)
{
    const int number = CommandOfKey(key);
    // Returning false leaves keys that match no command to the caller.
    if (number == 0)
        return false;
    Form().OpenMenuCommand(number);
    return true;
}

} // namespace cv::manager
