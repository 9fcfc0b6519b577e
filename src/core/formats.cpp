/*
 * Makes the C locale, without digit grouping, the process default.
 */
#include "formats.h"

#include <QLocale>

void Formats::applyDisplayFormats()
{
    QLocale c(QLocale::C);
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(c);
}
