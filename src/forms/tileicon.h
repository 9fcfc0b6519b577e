#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The program's own pictures: a rounded tile in a colour with one
// character on it, drawn at the sizes toolbars and the home page use.
QIcon TileIcon(const QColor &colour, const QString &glyph);
