/*
 * Loads and saves the advanced options: mirror cleanup and its delay, the email report switch and
 * level, and the email account fields. The five account fields are listed in secureFields as key,
 * message caption and member pointer, so reading, checking and writing all walk the same table.
 * Saving checks every secure field first and writes nothing when one of them fails.
 */
#include "manager/model/settingsadvanced.h"

#include "jobmodel/optiondefaults.h"
#include "support/foundation.h"

#include <QList>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace cv::manager {

namespace {

const QString kOptionsSection = u"Options"_s;
const QString kEmailSection = u"EmailReport"_s;

struct TSecureField
{
    QString ident;
    QString caption; // how the message names the field
    // A pointer to a QString member, so one loop can read or write each field of a
    // TAdvancedOptions.
    QString TAdvancedOptions::*value;
};

const QList<TSecureField>& secureFields()
{
    static const QList<TSecureField> fields = {
        {u"To"_s, u"E-Mail-Adresse des Empfängers"_s, &TAdvancedOptions::to},
        {u"From"_s, u"E-Mail-Adresse des E-Mail-Kontos"_s, &TAdvancedOptions::from},
        {u"Host"_s, u"Postausgangsserver (SMTP)"_s, &TAdvancedOptions::host},
        {u"Username"_s, u"Benutzername"_s, &TAdvancedOptions::username},
        {u"Password"_s, u"Kennwort"_s, &TAdvancedOptions::password},
    };
    return fields;
}

} // namespace

TAdvancedOptions ReadAdvancedOptions(TFoundation& core)
{
    TAdvancedOptions o;
    o.mirrorCleanup = core.ReadBool(kOptionsSection, u"MirrorCleanup"_s, DefaultMirrorCleanup);
    // A negative stored delay reads as 0; saving clamps it the same way.
    o.mirrorCleanupDelay =
        std::max(0, core.ReadInteger(kOptionsSection, u"MirrorCleanupDelay"_s, DefaultMirrorCleanupDelayDays));
    o.emailReport = core.ReadBool(kOptionsSection, u"EmailReport"_s, DefaultEmailReport);
    // Any level other than 1 reads as 0; a stored 2, for example, becomes 0.
    o.level = core.ReadInteger(kEmailSection, u"Level"_s, DefaultEmailReportLevel) == 1 ? 1 : 0;
    for (const TSecureField& f : secureFields())
        o.*f.value = core.ReadSecureValue(kEmailSection, f.ident);
    o.authType = core.ReadBool(kEmailSection, u"AuthType"_s, false);
    return o;
}

bool SaveAdvancedOptions(TFoundation& core, const TAdvancedOptions& o, QString* error)
{
    for (const TSecureField& f : secureFields()) {
        secure::SlotStatus status;
        // The field is encoded here only to learn its status; the encoded result is not kept, and
        // WriteSecureValue does the write.
        secure::encodeSlot(o.*f.value, core.AppUID(), &status);
        if (status != secure::SlotStatus::Ok) {
            // error is optional; with a null pointer the call still returns false, with no
            // message.
            if (error)
                *error = u"Die Angabe im Feld \"%1\" ist zu lang und kann nicht gespeichert werden. "
                         "Bitte kürzen Sie die Eingabe."_s.arg(f.caption);
            // Returns before any write, so the stored options stay as they were when any field is
            // too long.
            return false;
        }
    }
    core.WriteBool(kOptionsSection, u"MirrorCleanup"_s, o.mirrorCleanup);
    core.WriteInteger(kOptionsSection, u"MirrorCleanupDelay"_s, std::max(0, o.mirrorCleanupDelay));
    core.WriteBool(kOptionsSection, u"EmailReport"_s, o.emailReport);
    core.WriteInteger(kEmailSection, u"Level"_s, o.level);
    for (const TSecureField& f : secureFields())
        core.WriteSecureValue(kEmailSection, f.ident, o.*f.value);
    core.WriteBool(kEmailSection, u"AuthType"_s, o.authType);
    return true;
}

} // namespace cv::manager
