// Pictures of every built page and dialog for a person to look at, at
// 1024 x 768 and (run again with QT_SCALE_FACTOR=2) at 200 %. An index.html
// lists every picture in the folder, the executor's windows included.
#include "../ui/screenshots.h"
#include "manager/mainform.h"
#include "manager/standinpage.h"
#include "testsupport/managerharness.h"

#include <QDialog>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QSaveFile>
#include <QScreen>
#include <gtest/gtest.h>

using namespace cv::manager;
using namespace Qt::StringLiterals;

namespace {

// Lists every PNG in the screenshot folder, sorted by name, so pictures from other test programs
// appear as well. Names are HTML-escaped for the link, the image and the caption.
void writeIndex()
{
    const QDir dir(QStringLiteral(CV_SCREENSHOT_DIR));
    QString html =
        u"<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\">"
        "<title>Corvane Backup v5 – Bildschirmfotos</title>"
        "<style>body{font-family:sans-serif} figure{display:inline-block;margin:12px;vertical-align:top}"
        "img{max-width:520px;border:1px solid #999}</style></head><body>\n"
        "<h1>Corvane Backup v5 – Bildschirmfotos</h1>\n"_s;
    for (const QString& file : dir.entryList({u"*.png"_s}, QDir::Files, QDir::Name))
        html +=
            u"<figure><a href=\"%1\"><img src=\"%1\" alt=\"%1\"></a><figcaption>%1</figcaption></figure>\n"_s
                .arg(file.toHtmlEscaped());
    html += u"</body></html>\n"_s;
    // QSaveFile writes to a temporary file and replaces index.html only on commit, so a failed
    // write leaves the old index in place.
    QSaveFile out(dir.filePath(u"index.html"_s));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(html.toUtf8());
    EXPECT_TRUE(out.commit());
}

// The window fits 1024 x 768 on the open page.
void expectFits(TfCVUI5& form)
{
    // The current page's number is printed with a failure to show which page is too large.
    const QSize need = form.minimumSizeHint();
    EXPECT_LE(need.width(), 1024) << int(form.CurrentPage());
    EXPECT_LE(need.height(), 768) << int(form.CurrentPage());
}

TEST(Gallery, PagesAndDialogs)
{
    cvtest::ManagerHarness h;
    // The counter is static: the first box is saved as the welcome picture, and every later box
    // overwrites the dirty-question picture.
    h.onBox = [](QDialog& box) {
        static int n = 0;
        saveScreenshot(box, n++ == 0 ? u"welcome-first-run"_s : u"dirty-question"_s);
    };
    h.start();
    // The longer wait covers the welcome box, which is shown first.
    ASSERT_TRUE(h.awaitPage(TPageId::Options, 8000)); // after the welcome
    h.form().resize(1024, 768);
    saveScreenshot(h.form(), u"standin-options"_s);

    h.key(Qt::Key_Escape);
    ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    h.pump(50);
    expectFits(h.form());
    saveScreenshot(h.form(), u"menu-default"_s);

    h.key(Qt::Key_I, Qt::NoModifier, u"i"_s);
    ASSERT_TRUE(h.awaitPage(TPageId::About));
    h.pump(50);
    expectFits(h.form());
    saveScreenshot(h.form(), u"about-default"_s);

    // The question on a dirty editor page.
    h.key(Qt::Key_Escape);
    ASSERT_TRUE(h.awaitPage(TPageId::Menu));
    ASSERT_TRUE(h.form().OpenMenuCommand(12));
    h.form().OpenPage(TPageId::EditJob);
    h.form().OpenPage(TPageId::JobFileTypes);
    h.type(u"edStandIn"_s, u"*.odt"_s);
    h.answers = {u"nein"_s};
    h.key(Qt::Key_Escape);
    expectFits(h.form());
    saveScreenshot(h.form(), u"standin-dirty"_s);
    // Two boxes are expected: the welcome box and the dirty question.
    EXPECT_EQ(h.boxTexts.size(), 2);

    h.stop();
    // The index is written last, so it includes the pictures taken in this run.
    writeIndex();
}

} // namespace
